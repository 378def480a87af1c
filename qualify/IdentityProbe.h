// Who the reader is and what card is on it: the PC/SC attributes its driver
// gives, its own description, system and RF parameters through its FF
// commands (as the dialog shows them), the ATR and ATS decoded.
#pragma once

#include "qualify/QualifyResult.h"

class CMemoryView;

// Fills result->identity and adds the checks "identity.reader-commands" and
// "identity.atr". The view's reader must be chosen; its connection is
// released at the end.
void ProbeIdentity(CMemoryView& view, QualifyResult* result);
