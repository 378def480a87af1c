// What a layer after the read (document verification) sees of a passport
// cycle: every file read, by identifier, the further reads and the exchange
// it asks for, and at the end whether the read was whole.
#pragma once

#include "verify/VerifyReport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RFPassport;

class CPassportReadObserver {
public:
    virtual ~CPassportReadObserver() = default;

    // A passport cycle begins (before the access step).
    virtual void OnPassportCycle() = 0;
    // A file read whole, with the length its header announced.
    virtual void OnFileRead(unsigned short fileId, const unsigned char* data, std::uint32_t length) = 0;
    // True for a file of the fixed reading order that the observer needs
    // read even when EF.COM does not list it.
    virtual bool NeedsFile(unsigned short fileId) const = 0;
    // After the fixed order: the next file it needs that has not been read
    // (EF.COM is not signed, so it cannot say what a document holds).
    virtual std::optional<unsigned short> NextFile() const = 0;
    // After the reads: whether it has an exchange of its own (active
    // authentication), and that exchange on the open session: 0 when the
    // card answered, else the status that broke it.
    virtual bool HasExchange() const = 0;
    virtual int RunExchange(RFPassport& session) = 0;
    // Chip and terminal authentication, run by the read as access steps
    // once DG14 is in: their outcomes for the verdict lines.
    virtual void OnChipAuthentication(CaResult result) = 0;
    virtual void OnTerminalAuthentication(TaResult result) = 0;
    // True when the security object lists data group n (EF.COM is not signed).
    virtual bool SecurityObjectLists(int dataGroup) const = 0;
    // After the cycle: the report (none when nothing was read). complete:
    // the read was not broken by the card or the link; mrzKey: the key that
    // opened the document, empty when a Card Access Number did.
    virtual std::optional<VerifyReport> OnPassportRead(const std::string& mrzKey, bool complete) = 0;
};
