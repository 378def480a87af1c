// Hex text <-> bytes, and the string tokenizer the script statements use.
#pragma once

#include <string>

// Upper-case digit pairs, no separators; empty for null or zero bytes.
std::string BytesToHex(const unsigned char* bytes, unsigned count);

// 0 with *count set, or 1 with *count = 0 (see Hex.cpp for the exact rules).
int HexToBytes(std::string text, unsigned char* out, int capacity, int* count);

// Next token of text at pos, separators in seps; pos becomes -1 at the end.
// A negative pos is an invalid argument: returns empty and leaves pos at -1.
std::string Tokenize(const std::string& text, const std::string& seps, int& pos);
