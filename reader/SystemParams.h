// Group "系统参数": the reader's four system parameters (SAM online, polling
// interval, supported types, speed limit) in edits 1026, 1025, 1022, 1021.
#pragma once

#include "reader/ReaderResult.h"

#include <optional>

class CKovalenView;

ReaderResult ReadSystemParams(CKovalenView& view);    // button 1023
// Button 1024; statusWord as WriteParamBlock gives it.
ReaderResult WriteSystemParams(CKovalenView& view, std::optional<unsigned>* statusWord = nullptr);
void LogSpeedLimitHelp(CKovalenView& view);           // click on label 1045
