// Names of parameterised cases: gtest takes only letters, digits and '_',
// so a row's name has every other character made '_'.
#pragma once

#include <cctype>
#include <string>

inline std::string CaseName(std::string text)
{
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return text;
}

// For INSTANTIATE_TEST_SUITE_P: each case named after its row's name field.
struct RowName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return CaseName(info.param.name);
    }
};
