// One identity-card cycle of the read worker: fetch the record from the
// reader's identity module, log the result line, show the text and photo.
#pragma once

class CCardExchange;
class CKovalenView;

// Returns the read's status: 0x9000 when the record arrived and was shown.
int RunIdCardCycle(CCardExchange& session, CKovalenView& view);
