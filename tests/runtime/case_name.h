// Test-case names made from table data: letters and digits kept, the rest "_".
#pragma once

#include <cctype>
#include <string>

inline std::string case_name(const std::string& text) {
    std::string name;
    for (unsigned char c : text) name.push_back(std::isalnum(c) ? static_cast<char>(c) : '_');
    return name.empty() ? "empty" : name;
}
