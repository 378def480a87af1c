// The specimen travel document's elementary files.
#pragma once

#include "sim/datagen/DataWriter.h"

#include <map>

// The ICAO Doc 9303 specimen holder's MRZ (TD3) and the BAC key taken from it.
extern const char* const kSpecimenMrz;
std::string SpecimenMrzKey();

ByteString EfCom();
ByteString Dg1();
// imageType: 0 JPEG, 1 JPEG 2000 (ISO/IEC 19794-5 image data type).
ByteString Dg2(const ByteString& image, int width, int height, int imageType, bool grey);
ByteString Dg11();
ByteString Dg12();
