// Control IDs of dialog 102. The dialog uses them as object names ("1002"),
// the logic uses them to address the controls through CKovalenView.
#pragma once

enum KovalenControl : int {
    IDC_READER_LIST = 1000,   // combo: readers
    IDC_TAB = 1001,           // hidden tab control
    IDC_DEVICE_INFO = 1002,   // default button "设备信息"
    IDC_CLEAR = 1003,         // "清除"
    IDC_READER_DESC = 1004,   // static: reader description
    IDC_CARD_INFO = 1005,     // hidden "卡信息"
    IDC_READ = 1006,          // "读取" / "停止"
    IDC_B_TXI = 1014,         // Type B TxI
    IDC_DOCUMENT = 1015,      // document text
    IDC_LOG = 1016,           // log pane
    IDC_MRZ = 1020,           // MRZ combo
    IDC_SPEED = 1021,         // speed limit
    IDC_TYPES = 1022,         // supported types
    IDC_PARAM_READ = 1023,
    IDC_PARAM_WRITE = 1024,
    IDC_POLL = 1025,          // polling interval
    IDC_SAM = 1026,           // SAM online
    IDC_RF_READ = 1027,
    IDC_RF_WRITE = 1028,
    IDC_SCRIPT = 1030,        // script combo
    IDC_EXECUTE = 1031,       // "执行"
    IDC_CONTINUOUS = 1032,    // "连续"
    IDC_A_TXAMP = 1033,
    IDC_B_TXAMP = 1034,
    IDC_A_TXCON = 1035,
    IDC_B_TXCON = 1036,
    IDC_A_TXI = 1037,
    IDC_A_RXTHRESHOLD = 1038,
    IDC_B_RXTHRESHOLD = 1039,
    IDC_A_RXANA = 1040,
    IDC_B_RXANA = 1041,
    IDC_CHIP = 1042,          // static "Chip"
    IDC_UNUSED_STATIC = 1043,
    IDC_PICTURE = 1044,       // face / identity photo
    IDC_HELP_SPEED = 1045,
    IDC_HELP_RXANA = 1046,
    IDC_HELP_RXTHRESHOLD = 1047,
    IDC_HELP_TXI = 1048,
    IDC_HELP_TXCON = 1049,
    IDC_HELP_TXAMP = 1050,
    IDC_TEST = 1051,          // hidden "测试"
};
