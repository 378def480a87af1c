#include "reader/SystemParams.h"

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"
#include "reader/ParamFields.h"
#include "reader/ReaderSession.h"

#include <iterator>

namespace {

const unsigned char kReadCommand[] = {0xFF, 0x00, 0x05, 0x00, 0x00};
constexpr DWORD kHeaderLength = 5;
constexpr DWORD kBlockLength = 8;

// Byte offsets in the 8-byte parameter block; read and write take the edits
// in this order.
const ParamField kFields[] = {
    {IDC_SAM, 1, "SAM在线 Error!\n"},
    {IDC_POLL, 3, "寻卡间隔 Error!\n"},
    {IDC_TYPES, 5, "支持类型 Error!\n"},
    {IDC_SPEED, 6, "速度限制 Error!\n"},
};

} // namespace

ReaderResult ReadSystemParams(CKovalenView& view)
{
    unsigned char reply[kReplyCapacity];
    DWORD length = 0;
    return ReadParamBlock(view, kFields, std::size(kFields), kReadCommand, sizeof kReadCommand, reply, &length);
}

ReaderResult WriteSystemParams(CKovalenView& view, std::optional<unsigned>* statusWord)
{
    // Bytes the dialog does not show are always written as 00, and A8 last.
    unsigned char command[kHeaderLength + kBlockLength] = {
        0xFF, 0x00, 0x05, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA8};
    return WriteParamBlock(view, kFields, std::size(kFields), command, sizeof command, kHeaderLength, statusWord);
}

void LogSpeedLimitHelp(CKovalenView& view)
{
    view.AppendLog("\r\nbit7-4 Type B Rate, bit3-0 Type A Rate;\r\n"
                   "F = 848bps, A = 424bps, 5 = 212bps, 0 = 106bps;");
}
