// Identity records of the three card kinds: 3 big-endian lengths, a
// 256-byte text block of UCS-2LE fields, a photo block in the stand-in
// decoder's format ("KWL1", width, height, grey samples) and a fingerprint block.
#include "sim/datagen/Generators.h"

#include "sim/datagen/Tlv.h"

#include <QString>

namespace {

constexpr int kTextSize = 256;
// Photo writes each dimension as a single byte, so neither may pass 255. At 32 by 40 the block has
// 4 + 2 + 1280 = 1286 bytes.
constexpr int kPhotoWidth = 32;
constexpr int kPhotoHeight = 40;

// Puts text into a UCS-2LE field of `bytes` bytes, padded with spaces.
void PutField(ByteString* block, int offset, int bytes, const char* utf8)
{
    const QString text = QString::fromUtf8(utf8);
    // Text longer than the field is cut at its end: "05" fills a 4-byte field as 30 00 35 00, but
    // a 2-byte field would keep just 30 00. The caller must keep offset + bytes within the block.
    for (int i = 0; i < bytes / 2; ++i) {
        const char16_t c = i < text.size() ? text.at(i).unicode() : u' ';
        (*block)[offset + 2 * i] = static_cast<std::uint8_t>(c & 0xFF);
        (*block)[offset + 2 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    }
}

ByteString BlankText()
{
    // The block starts out as zero bytes, which are not spaces in UCS-2. Filling it first lets the
    // text builders skip a field and leave it blank.
    ByteString block(kTextSize);
    PutField(&block, 0, kTextSize, "");
    return block;
}

// Resident identity number check character (ISO 7064 MOD 11-2).
std::string WithCheck(const std::string& first17)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    // Needs 17 decimal digits. For 65010219920315002 the weighted sum is 237, 237 % 11 is 6 and
    // the table gives '6'; for 81000019880720001 it is 233, remainder 2, which gives 'X'.
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (first17[i] - '0') * weights[i];
    return first17 + "10X98765432"[sum % 11];
}

// A small grey portrait: oval face, darker hair, eyes and mouth.
ByteString Photo()
{
    ByteString block = Ascii("KWL1");
    block.push_back(kPhotoWidth);
    block.push_back(kPhotoHeight);
    for (int y = 0; y < kPhotoHeight; ++y) {
        for (int x = 0; x < kPhotoWidth; ++x) {
            const double dx = (x - 15.5) / 10.0, dy = (y - 18.0) / 14.0;
            // The tests run from back to front and a later one overwrites v, so their order
            // decides what shows. The background falls from 225 in the top row to 186 in the
            // bottom row.
            int v = 225 - y;                                       // background
            if (dx * dx + dy * dy < 1.0)
                v = y < 10 ? 70 : 190;                             // hair, face
            if (y == 16 && (x == 11 || x == 12 || x == 19 || x == 20))
                v = 40;                                            // eyes
            if (y == 26 && x >= 13 && x <= 18)
                v = 110;                                           // mouth
            if (y >= 34 && (x - 15.5) * (x - 15.5) < (y - 30) * 12.0)
                v = 60;                                            // shoulders
            block.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return block;
}

ByteString Fingerprints(std::size_t size)
{
    ByteString block;
    // The fixed seed and wrapping 32-bit arithmetic give the same bytes on each run. The top byte
    // is taken because the low bits of such a generator repeat after short periods.
    std::uint32_t seed = 0xF1u;
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        block.push_back(static_cast<std::uint8_t>(seed >> 24));
    }
    return block;
}

ByteString Record(const ByteString& text, std::size_t fingerprintSize)
{
    const ByteString photo = Photo();
    ByteString record;
    // Each length takes two bytes, so no block may exceed 65535 bytes. The resident record comes
    // to 6 + 256 + 1286 + 512 = 2060 bytes; a fingerprint size of 0 leaves the last block empty.
    AppendBigEndian(&record, static_cast<std::uint32_t>(text.size()), 2);
    AppendBigEndian(&record, static_cast<std::uint32_t>(photo.size()), 2);
    AppendBigEndian(&record, static_cast<std::uint32_t>(fingerprintSize), 2);
    return Join({record, text, photo, Fingerprints(fingerprintSize)});
}

ByteString ResidentText()
{
    ByteString t = BlankText();
    PutField(&t, 0, 30, "热依拉·阿不都热合曼·艾尔肯江");   // 15 characters: the whole field
    PutField(&t, 30, 2, "2");
    PutField(&t, 32, 4, "05");
    PutField(&t, 36, 16, "19920315");
    PutField(&t, 52, 70, "新疆维吾尔自治区乌鲁木齐市天山区解放南路幸福小区十三号楼二单元一零一室");
    PutField(&t, 122, 36, WithCheck("65010219920315002").c_str());
    PutField(&t, 158, 30, "乌鲁木齐市公安局天山区分局");
    PutField(&t, 188, 16, "20150601");
    PutField(&t, 204, 16, "20350601");
    return t;
}

ByteString PermitText()
{
    // Keeps the resident offsets below 220 but leaves bytes 32 to 35 blank, then fills fields that
    // stay spaces in the resident block.
    ByteString t = BlankText();
    PutField(&t, 0, 30, "陈家豪");
    PutField(&t, 30, 2, "1");
    PutField(&t, 36, 16, "19880720");
    PutField(&t, 52, 70, "广东省深圳市福田区福华一路一号");
    PutField(&t, 122, 36, WithCheck("81000019880720001").c_str());
    PutField(&t, 158, 30, "深圳市公安局");
    PutField(&t, 188, 16, "20230101");
    PutField(&t, 204, 16, "20280101");
    PutField(&t, 220, 18, "H12345678");
    PutField(&t, 238, 4, "01");
    PutField(&t, 248, 2, "J");
    return t;
}

ByteString ForeignText()
{
    // The 120-byte name moves the fields before offset 158, so the other builders' offsets do not
    // apply there.
    ByteString t = BlankText();
    PutField(&t, 0, 120, "SMITH, JOHN MICHAEL");
    PutField(&t, 120, 2, "1");
    PutField(&t, 122, 30, "USA310080010118");
    PutField(&t, 152, 6, "USA");
    PutField(&t, 158, 30, "约翰·迈克尔·史密斯");
    PutField(&t, 188, 16, "20200101");
    PutField(&t, 204, 16, "20300101");
    PutField(&t, 220, 16, "19800101");
    PutField(&t, 236, 4, "02");
    PutField(&t, 240, 8, "1500");
    PutField(&t, 248, 2, "I");
    return t;
}

}  // namespace

bool WriteIdentityRecords(const std::string& root)
{
    return WriteBytes(root + "/idcard-resident.bin", Record(ResidentText(), 512)) &&
           WriteBytes(root + "/idcard-permit-j.bin", Record(PermitText(), 0)) &&
           WriteBytes(root + "/idcard-foreign-i.bin", Record(ForeignText(), 0));
}
