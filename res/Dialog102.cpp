// Template 102: the main dialog, controls in tab order, then the labels and
// group boxes that have no ID.
#include "res/DialogTemplate.h"

#include <iterator>

namespace {

using K = ControlKind;

// Short names for the two styles, to keep each row of the table on one line.
constexpr unsigned kLimit = kStyleLimit2;
constexpr unsigned kHelp = kStyleNotify;

// A row gives the ID, kind, text, left, top, width, height and style flags. Group boxes are
// ordinary rows and hold their contents by position only: the box at 330, 50 of size 300 by 65
// reaches to 630, 115 and so surrounds edit 1026 at 420, 66. Moving a box means moving each
// control in it too. IDs do not follow the layout: under the label at 481, 132 stand edits 1037
// and 1014, in the rows of Type A and Type B. Captions repeat, so tell the two Read buttons apart
// by ID, 1023 and 1027.
const DialogControl kControls[] = {
    {1002, K::PushButton, "设备信息", 555, 21, 60, 14, kStyleDefault},
    {1051, K::PushButton, "测试", 425, 399, 50, 14, kStyleHidden},
    {1000, K::DropList, "", 340, 22, 200, 126, kStyleSorted | kStyleVScroll},
    {1001, K::Tab, "", 480, 400, 153, 13, kStyleHidden},
    {1015, K::MultiEdit, "", 120, 10, 200, 140, kStyleVScroll},
    {1016, K::MultiEdit, "", 10, 160, 310, 253, kStyleVScroll | kStyleHScroll},
    {1044, K::Picture, "", 15, 10, 95, 140, kStyleBorder | kStyleCentreImage},
    {1004, K::Static, "", 340, 10, 273, 8, kStyleNone},
    {1003, K::PushButton, "清除", 340, 380, 60, 14, kStyleNone},
    {1005, K::PushButton, "卡信息", 340, 355, 60, 14, kStyleHidden},
    {1020, K::DropDown, "", 340, 280, 280, 162, kStyleVScroll},
    {1006, K::PushButton, "读取", 556, 300, 60, 14, kStyleNone},
    {1032, K::CheckBox, "连续", 508, 303, 32, 10, kStyleNone},
    {1026, K::Edit, "", 420, 66, 35, 14, kLimit},
    {1025, K::Edit, "", 505, 66, 35, 14, kLimit},
    {1045, K::Static, "速度限制", 386, 93, 31, 8, kHelp},
    {1021, K::Edit, "", 420, 90, 35, 14, kLimit},
    {1022, K::Edit, "", 505, 90, 35, 14, kLimit},
    {1023, K::PushButton, "Read", 555, 66, 60, 14, kStyleNone},
    {1024, K::PushButton, "Write", 555, 90, 60, 14, kStyleNone},
    {1050, K::Static, "TxAmp 29", 380, 132, 33, 8, kHelp},
    {1033, K::Edit, "", 380, 145, 35, 14, kLimit},
    {1035, K::Edit, "", 430, 145, 35, 14, kLimit},
    {1037, K::Edit, "", 480, 145, 35, 14, kLimit},
    {1038, K::Edit, "", 530, 145, 35, 14, kLimit},
    {1040, K::Edit, "", 579, 145, 35, 14, kLimit},
    {1034, K::Edit, "", 380, 165, 35, 14, kLimit},
    {1036, K::Edit, "", 430, 165, 35, 14, kLimit},
    {1014, K::Edit, "", 480, 165, 35, 14, kLimit},
    {1039, K::Edit, "", 530, 165, 35, 14, kLimit},
    {1041, K::Edit, "", 579, 165, 35, 14, kLimit},
    {1049, K::Static, "TxCon 2A", 430, 132, 32, 8, kHelp},
    {1048, K::Static, "TxI 2B", 481, 132, 28, 8, kHelp},
    {1047, K::Static, "RxThreshold", 525, 132, 45, 8, kHelp},
    {1046, K::Static, "RxAna", 580, 132, 30, 8, kHelp},
    {1027, K::PushButton, "Read", 555, 187, 60, 14, kStyleNone},
    {1028, K::PushButton, "Write", 480, 187, 60, 14, kStyleNone},
    {1031, K::PushButton, "执行", 556, 228, 60, 14, kStyleNone},
    {1030, K::DropDown, "", 340, 228, 200, 183, kStyleVScroll},
    {1043, K::Static, "", 340, 303, 161, 8, kStyleNone},
    {1042, K::Static, "Chip", 375, 189, 71, 8, kStyleNone},

    {kNoControlId, K::GroupBox, "护照", 330, 255, 300, 70, kStyleNone},
    {kNoControlId, K::GroupBox, "系统参数", 330, 50, 300, 65, kStyleNone},
    {kNoControlId, K::GroupBox, "射频参数", 330, 120, 300, 90, kStyleNone},
    {kNoControlId, K::GroupBox, "CPU脚本", 330, 215, 300, 35, kStyleNone},
    {kNoControlId, K::Static, "机读码 MRZ \"卡号(10) + 生日(7) + 期限(7)\"", 340, 269, 225, 8, kStyleNone},
    {kNoControlId, K::Static, "SAM在线", 386, 69, 31, 8, kStyleNone},
    {kNoControlId, K::Static, "寻卡间隔", 471, 69, 31, 8, kStyleNone},
    {kNoControlId, K::Static, "支持类型", 471, 93, 31, 8, kStyleNone},
    {kNoControlId, K::Static, "Type A", 348, 147, 29, 8, kStyleNone},
    {kNoControlId, K::Static, "Type B", 348, 167, 29, 8, kStyleNone},
};

// The count is taken from the table itself, so adding or removing a row needs no change here. The
// size of 640 by 420 has to leave room for the rows: the group boxes end at 630, and widening them
// means widening the dialog.
const DialogTemplate kMainDialog = {
    102, "Kovalen", 640, 420, "宋体", 10, kControls, std::size(kControls),
};

} // namespace

// The table is local to this file, and this function gives other files their access to it. The
// reference is to a constant with static storage, so callers may keep it and need not free
// anything.
const DialogTemplate& MainDialogTemplate() { return kMainDialog; }
