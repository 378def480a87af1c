/*
 * Sorts a command APDU into its case by its total size and its fifth byte. A non-zero fifth byte
 * followed by more is a short Lc, a zero one opens the extended forms. Each form must match the
 * size exactly, so the data range of a returned form lies inside the command.
 */
#include "sim/ApduForm.h"

std::optional<ApduForm> ParseApduForm(const Bytes& c)
{
    ApduForm form;
    const std::size_t size = c.size();
    if (size < 4)
        return std::nullopt;
    if (size == 4)
        return form;
    // A lone fifth byte is Le even when it is zero, so this test must come before c[4] is taken as
    // Lc.
    if (size == 5) {
        form.isoCase = 2;
        form.hasLe = true;
        form.ne = c[4] == 0 ? 256 : c[4];
        return form;
    }
    if (c[4] != 0) {
        form.dataOffset = 5;
        form.dataLength = c[4];
        if (size == 5 + form.dataLength) {
            form.isoCase = 3;
            return form;
        }
        if (size == 6 + form.dataLength) {
            form.isoCase = 4;
            form.hasLe = true;
            form.ne = c[size - 1] == 0 ? 256 : c[size - 1];
            return form;
        }
        return std::nullopt;
    }
    // c[4] == 00 and more bytes follow: the extended forms.
    form.extended = true;
    if (size == 7) {
        form.isoCase = 2;
        form.hasLe = true;
        const std::size_t le = std::size_t(c[5]) << 8 | c[6];
        form.ne = le == 0 ? 65536 : le;
        return form;
    }
    if (size < 8)
        return std::nullopt;
    form.dataOffset = 7;
    form.dataLength = std::size_t(c[5]) << 8 | c[6];
    if (form.dataLength == 0)
        return std::nullopt;
    if (size == 7 + form.dataLength) {
        form.isoCase = 3;
        return form;
    }
    // Lc 00 01 00 means 256 data bytes, so this case needs 4 + 3 + 256 + 2 = 265 bytes.
    if (size == 9 + form.dataLength) {
        form.isoCase = 4;
        form.hasLe = true;
        const std::size_t le = std::size_t(c[size - 2]) << 8 | c[size - 1];
        form.ne = le == 0 ? 65536 : le;
        return form;
    }
    return std::nullopt;
}
