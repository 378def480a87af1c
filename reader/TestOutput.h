// Hidden button 1051 "测试": three log lines that show the pane's line-end rule.
#pragma once

class CKovalenView;

void LogTestOutput(CKovalenView& view);
