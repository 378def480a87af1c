// Group "系统参数": the reader's four system parameters (SAM online, polling
// interval, supported types, speed limit) in edits 1026, 1025, 1022, 1021.
#pragma once

#include "reader/ReaderResult.h"

class CKovalenView;

ReaderResult ReadSystemParams(CKovalenView& view);    // button 1023
ReaderResult WriteSystemParams(CKovalenView& view);   // button 1024
void LogSpeedLimitHelp(CKovalenView& view);           // click on label 1045
