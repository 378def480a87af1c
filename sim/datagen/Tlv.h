// BER-TLV building for the LDS files of the sample data.
#pragma once

#include "sim/datagen/DataWriter.h"

#include <initializer_list>

// Tag (one or two bytes as given), BER length, value.
ByteString Tlv(std::initializer_list<std::uint8_t> tag, const ByteString& value);
ByteString Ascii(const std::string& text);
ByteString Join(std::initializer_list<ByteString> parts);
void Append(ByteString* out, const ByteString& more);
void AppendBigEndian(ByteString* out, std::uint32_t value, int bytes);
