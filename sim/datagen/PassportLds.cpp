#include "sim/datagen/PassportLds.h"

#include "sim/datagen/Tlv.h"


const char* const kSpecimenMrz =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<"
    "L898902C36UTO7408122F1204159ZE184226B<<<<<10";

std::string SpecimenMrzKey()
{
    // Document number + check, birth + check, expiry + check (line 2).
    const std::string line2 = std::string(kSpecimenMrz).substr(44);
    return line2.substr(0, 10) + line2.substr(13, 7) + line2.substr(21, 7);
}

ByteString EfCom()
{
    return Tlv({0x60}, Join({Tlv({0x5F, 0x01}, Ascii("0107")), Tlv({0x5F, 0x36}, Ascii("040000")),
                             Tlv({0x5C}, {0x61, 0x75, 0x6B, 0x6C, 0x6F, 0x77})}));
}

ByteString Dg1()
{
    return Tlv({0x61}, Tlv({0x5F, 0x1F}, Ascii(kSpecimenMrz)));
}

// ISO/IEC 19794-5 facial record: general header, facial information
// block, image information, then the image itself.
static ByteString FacialRecord(const ByteString& image, int width, int height, int imageType, bool grey)
{
    ByteString facial;
    AppendBigEndian(&facial, static_cast<std::uint32_t>(20 + 12 + image.size()), 4);
    Append(&facial, {0x00, 0x00,               // feature points
                     0x02, 0x00, 0x00,         // gender female, eye and hair colour unspecified
                     0x00, 0x00, 0x00,         // feature mask
                     0x00, 0x00,               // expression
                     0x00, 0x00, 0x00,         // pose angles
                     0x00, 0x00, 0x00});       // pose angle uncertainty
    facial.push_back(0x01);                    // full frontal
    facial.push_back(static_cast<std::uint8_t>(imageType));
    AppendBigEndian(&facial, static_cast<std::uint32_t>(width), 2);
    AppendBigEndian(&facial, static_cast<std::uint32_t>(height), 2);
    facial.push_back(grey ? 0x03 : 0x01);      // colour space: grey 8 bit / 24-bit RGB
    facial.push_back(0x02);                    // source: digital still camera
    Append(&facial, {0x00, 0x00, 0x00, 0x00}); // device type, quality
    Append(&facial, image);

    ByteString record = Ascii(std::string("FAC\0" "010\0", 8));
    AppendBigEndian(&record, static_cast<std::uint32_t>(14 + facial.size()), 4);
    Append(&record, {0x00, 0x01});             // one facial image
    Append(&record, facial);
    return record;
}

ByteString Dg2(const ByteString& image, int width, int height, int imageType, bool grey)
{
    const ByteString header = Join({Tlv({0x80}, {0x01, 0x01}),        // ICAO header version
                                    Tlv({0x81}, {0x02}),              // biometric type: face
                                    Tlv({0x87}, {0x01, 0x01}),        // format owner
                                    Tlv({0x88}, {0x00, 0x08})});      // format type
    const ByteString bit = Tlv({0x7F, 0x60}, Join({Tlv({0xA1}, header),
                                                   Tlv({0x5F, 0x2E}, FacialRecord(image, width, height, imageType, grey))}));
    return Tlv({0x75}, Tlv({0x7F, 0x61}, Join({Tlv({0x02}, {0x01}), bit})));
}

ByteString Dg11()
{
    return Tlv({0x6B}, Join({Tlv({0x5C}, {0x5F, 0x0E, 0x5F, 0x2B, 0x5F, 0x11}),
                             Tlv({0x5F, 0x0E}, Ascii("安娜·玛丽亚·埃里克松")),
                             Tlv({0x5F, 0x2B}, Ascii("19740812")),
                             Tlv({0x5F, 0x11}, Ascii("ZENITH<UTOPIA"))}));
}

ByteString Dg12()
{
    return Tlv({0x6C}, Join({Tlv({0x5C}, {0x5F, 0x19, 0x5F, 0x26}),
                             Tlv({0x5F, 0x19}, Ascii("UTOPIA PASSPORT OFFICE")),
                             Tlv({0x5F, 0x26}, Ascii("20020415"))}));
}

