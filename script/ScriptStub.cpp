// Placeholder until the script runner is built; its owner replaces this file.
#include "ScriptSelect.h"

void OnCbnDropdownScript(CKovalenView&) {}
void OnCbnSelchangeScript(CKovalenView&) {}
void OnBnClickedExecute(CKovalenView&) {}
