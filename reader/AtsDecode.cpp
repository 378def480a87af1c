/*
 * Turns an ATS into text lines, field by field. One position moves through the bytes in their
 * fixed order: TL, T0, then those of TA, TB and TC that T0 announces; what is left counts as
 * historical bytes. Each optional byte is checked against the end before it is read, and the first
 * one missing ends the decode with the lines gathered so far.
 */
#include "reader/AtsDecode.h"

#include "platform/FormatText.h"

namespace {

// Frame sizes by FSCI (ISO/IEC 14443-4; 9 to C since its 2016 amendment).
constexpr int kFrameSize[16] = {16, 24, 32, 40, 48, 64, 96, 128, 256, 512, 1024, 2048, 4096, 0, 0, 0};

// Each of the three low bits adds one rate to 106, which is listed even when none is set.
std::string Rates(unsigned bits, const char* direction)
{
    std::string text = FormatText("%s: 106", direction);
    if (bits & 1)
        text += ", 212";
    if (bits & 2)
        text += ", 424";
    if (bits & 4)
        text += ", 848";
    return text + " kbit/s";
}

} // namespace

std::vector<std::string> DecodeAts(const unsigned char* ats, std::size_t length)
{
    std::vector<std::string> lines;
    std::string all = "ATS:";
    for (std::size_t i = 0; i < length; ++i)
        all += FormatText(" %02X", ats[i]);
    lines.push_back(all);
    if (length == 0) {
        lines.push_back("empty");
        return lines;
    }
    const std::size_t tl = ats[0];
    lines.push_back(FormatText("TL = %02X: %zu bytes%s", ats[0], tl,
                               tl == length ? "" : FormatText(" (%zu received)", length).c_str()));
    // The shorter length wins: TL = 5 with 8 bytes received stops after 5, and so does TL = 8 with
    // 5 received.
    const std::size_t end = tl < length ? tl : length;
    if (end < 2)
        return lines;
    const unsigned t0 = ats[1];
    // A zero from the table marks a reserved FSCI and is printed as RFU.
    const int fsc = kFrameSize[t0 & 0x0F];
    lines.push_back(FormatText("T0 = %02X: FSCI %u, frames up to %s bytes; TA %s, TB %s, TC %s", t0, t0 & 0x0F,
                               fsc ? FormatText("%d", fsc).c_str() : "RFU", t0 & 0x10 ? "present" : "absent",
                               t0 & 0x20 ? "present" : "absent", t0 & 0x40 ? "present" : "absent"));
    std::size_t pos = 2;
    if (t0 & 0x10) {
        if (pos >= end)
            return lines.push_back("TA missing"), lines;
        const unsigned ta = ats[pos++];
        // TA = 91: bits 4 to 6 and bits 0 to 2 both give 1, so 106 and 212 each way, and the top
        // bit asks for equal rates.
        lines.push_back(FormatText("TA = %02X: %s; %s; %s", ta,
                                   Rates(ta >> 4 & 7, "card to reader").c_str(), Rates(ta & 7, "reader to card").c_str(),
                                   ta & 0x80 ? "the same rate both ways only" : "different rates allowed"));
    }
    if (t0 & 0x20) {
        if (pos >= end)
            return lines.push_back("TB missing"), lines;
        const unsigned tb = ats[pos++];
        const unsigned fwi = tb >> 4, sfgi = tb & 0x0F;
        // FWT = 256 x 16 / fc x 2^FWI, fc = 13.56 MHz: 302.1 us x 2^FWI.
        const double fwtMs = 4096.0 / 13560.0 * (1u << (fwi > 14 ? 4 : fwi));
        lines.push_back(FormatText("TB = %02X: FWI %u (frame waiting time %.1f ms%s), SFGI %u", tb, fwi, fwtMs,
                                   fwi > 14 ? ", FWI 15 is RFU: 4.8 ms taken" : "", sfgi));
    }
    if (t0 & 0x40) {
        if (pos >= end)
            return lines.push_back("TC missing"), lines;
        const unsigned tc = ats[pos++];
        lines.push_back(FormatText("TC = %02X: CID %s, NAD %s", tc, tc & 0x02 ? "supported" : "not supported",
                                   tc & 0x01 ? "supported" : "not supported"));
    }
    std::string historical = "historical bytes:";
    std::string text;
    for (std::size_t i = pos; i < end; ++i) {
        historical += FormatText(" %02X", ats[i]);
        // Bytes outside printable ASCII become a dot, so control characters from the card stay out
        // of the line.
        text += ats[i] >= 0x20 && ats[i] < 0x7F ? static_cast<char>(ats[i]) : '.';
    }
    lines.push_back(pos < end ? historical + " \"" + text + "\"" : "no historical bytes");
    return lines;
}
