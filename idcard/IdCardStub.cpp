// Placeholder until the identity-card flow is built; its owner replaces this file.
#include "IdCardFlow.h"

int RunIdCardCycle(RFPassport&, CKovalenView&) { return 1; }
