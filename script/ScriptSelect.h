// Script choice (combo 1030, config.ini section ScriptPath) and the run button.
#pragma once

class CKovalenView;

void OnCbnDropdownScript(CKovalenView& view);
void OnCbnSelchangeScript(CKovalenView& view);
void OnBnClickedExecute(CKovalenView& view);
