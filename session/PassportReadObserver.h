// What a layer after the read (document verification) sees of a passport
// cycle: every file read, by identifier, and the open session at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RFPassport;

class CPassportReadObserver {
public:
    virtual ~CPassportReadObserver() = default;

    // A passport cycle begins (before BAC).
    virtual void OnPassportCycle() = 0;
    // A file read whole, with the length its header announced.
    virtual void OnFileRead(unsigned short fileId, const unsigned char* data, std::uint32_t length) = 0;
    // True for a file the observer needs read even when EF.COM does not list it.
    virtual bool NeedsFile(unsigned short fileId) const = 0;
    // After the cycle's reads, the session still open: the lines to report
    // (none when nothing was read) and whether the document failed.
    virtual std::vector<std::string> OnPassportRead(RFPassport& session, const std::string& mrzKey,
                                                    bool* failed) = 0;
};
