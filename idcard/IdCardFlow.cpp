// The identity-card cycle of the read worker.
#include "idcard/IdCardFlow.h"

#include "idcard/IdCardPhoto.h"
#include "idcard/IdCardRead.h"
#include "idcard/IdCardText.h"

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr std::uint32_t IDCARD_RECORD_BUFFER = 2560;
static_assert(IDCARD_RECORD_BUFFER >= IDCARD_TEXT_RECORD_SIZE);

std::uint32_t HeaderLength(const unsigned char* record, std::size_t index)
{
    return (static_cast<std::uint32_t>(record[2 * index]) << 8) | record[2 * index + 1];
}

void ShowPhotoBlock(const unsigned char* record, std::uint32_t total, CKovalenView& view)
{
    // The block starts after the text block; it cannot reach past the bytes
    // that arrived, whatever the header says.
    const std::uint32_t start = IDCARD_HEADER_SIZE + HeaderLength(record, 0);
    std::uint32_t length = HeaderLength(record, 1);
    const std::uint32_t available = total > start ? total - start : 0;
    if (length > available)
        length = available;
    ShowIDCardPhoto(view, record + (start < total ? start : total), length);
}

} // namespace

int RunIdCardCycle(CCardExchange& session, CKovalenView& view)
{
    // Zeroed, so fields of a text block shorter than its layout read as empty.
    std::vector<unsigned char> record(IDCARD_RECORD_BUFFER, 0);
    std::uint32_t total = 0;
    const int status = RF_IDCard_ReadInfor(session, record.data(), IDCARD_RECORD_BUFFER, &total);
    if (status != IDCARD_OK)
        return status;
    char line[64];
    std::snprintf(line, sizeof line, "=> RF_IDCard_ReadInfor( ): return: 0x%04X;", status);
    view.AppendLog(line);
    ShowIDCardText(record.data(), view);
    // The picture belongs to the text beside it: it shows again only when
    // this card's photo is decoded.
    view.ShowItem(IDC_PICTURE, false);
    ShowPhotoBlock(record.data(), total, view);
    return status;
}
