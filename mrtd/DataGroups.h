// The elementary files of a travel document's data structure that this
// build knows: EF.COM, the data groups DG1 to DG16 and EF.SOD, each with
// its file ID and its tag. One table for every reader of them.
#pragma once

#include <array>

struct LdsFile {
    int number;               // 0 EF.COM, 1 to 16 the data groups, 17 EF.SOD
    unsigned short fileId;
    unsigned char tag;        // the outer tag of the file; in EF.COM's tag list
    const char* name;         // "COM", "DG1" .. "DG16", "SOD"
};

constexpr int LDS_FILE_SOD = 17;

inline constexpr std::array<LdsFile, 18> kLdsFiles = {{
    {0, 0x011E, 0x60, "COM"},   {1, 0x0101, 0x61, "DG1"},   {2, 0x0102, 0x75, "DG2"},
    {3, 0x0103, 0x63, "DG3"},   {4, 0x0104, 0x76, "DG4"},   {5, 0x0105, 0x65, "DG5"},
    {6, 0x0106, 0x66, "DG6"},   {7, 0x0107, 0x67, "DG7"},   {8, 0x0108, 0x68, "DG8"},
    {9, 0x0109, 0x69, "DG9"},   {10, 0x010A, 0x6A, "DG10"}, {11, 0x010B, 0x6B, "DG11"},
    {12, 0x010C, 0x6C, "DG12"}, {13, 0x010D, 0x6D, "DG13"}, {14, 0x010E, 0x6E, "DG14"},
    {15, 0x010F, 0x6F, "DG15"}, {16, 0x0110, 0x70, "DG16"}, {17, 0x011D, 0x77, "SOD"},
}};

// The file of a number (0 EF.COM, 1 to 16, 17 EF.SOD); the table is in
// number order.
constexpr const LdsFile& LdsFileNumber(int number)
{
    return kLdsFiles.at(static_cast<std::size_t>(number));
}

// The file ID of a number, for constants: LdsFileId(1) is DG1's 0101.
constexpr unsigned short LdsFileId(int number)
{
    return LdsFileNumber(number).fileId;
}

// The file whose tag this is; null for a tag of none of them.
constexpr const LdsFile* LdsFileOfTag(unsigned char tag)
{
    for (const LdsFile& file : kLdsFiles) {
        if (file.tag == tag)
            return &file;
    }
    return nullptr;
}

constexpr unsigned short FID_COM = LdsFileId(0);
constexpr unsigned short FID_DG1 = LdsFileId(1);
constexpr unsigned short FID_DG2 = LdsFileId(2);
constexpr unsigned short FID_DG3 = LdsFileId(3);
constexpr unsigned short FID_DG4 = LdsFileId(4);
constexpr unsigned short FID_DG11 = LdsFileId(11);
constexpr unsigned short FID_DG12 = LdsFileId(12);
constexpr unsigned short FID_DG14 = LdsFileId(14);
constexpr unsigned short FID_DG15 = LdsFileId(15);
constexpr unsigned short FID_DG16 = LdsFileId(16);
constexpr unsigned short FID_SOD = LdsFileId(LDS_FILE_SOD);
