// JSON values of kovalen-cli's --json output. Every text is a JSON string
// when its bytes are valid UTF-8; a text that is not (card data, a file from
// elsewhere) becomes {"text": ..., "hex": ...}: the text with U+FFFD in
// place of each invalid byte, and every byte of the original in hex, so
// nothing is dropped.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// A text as a JSON value by the rule above.
nlohmann::json JsonText(const std::string& bytes);
// The log text split into its lines (LF), each by the rule above; a final
// line end makes no empty last line.
nlohmann::json JsonLines(const std::string& text);
// Prints the object on standard output, indented, with a final line end.
void PrintJson(const nlohmann::json& object);
