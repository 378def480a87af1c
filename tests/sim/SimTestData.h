// Paths and file contents of the virtual reader's generated sample data.
#pragma once

#include "tests/support/PcscClient.h"
#include "tests/support/VReader.h"

#include <fstream>
#include <iterator>

inline ByteVec SampleFile(const std::string& relative)
{
    std::ifstream in(CVirtualReader::DataDir() + "/" + relative, std::ios::binary);
    return ByteVec(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string SpecimenKey()
{
    const ByteVec text = SampleFile("passport/MRZ.txt");
    return std::string(text.begin(), text.begin() + std::min<std::size_t>(24, text.size()));
}

inline std::string SpecimenDir() { return CVirtualReader::DataDir() + "/passport"; }

inline unsigned StatusWord(const ByteVec& r)
{
    return r.size() < 2 ? 0u : unsigned(r[r.size() - 2]) << 8 | r.back();
}

// Terminal randoms: any fixed values serve; the chip's are random.
inline ByteVec TestRndIfd() { return Hex("0102030405060708"); }
inline ByteVec TestKIfd() { return Hex("1112131415161718191A1B1C1D1E1F20"); }
