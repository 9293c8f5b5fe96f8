#pragma once
// POSIX extended regular expressions (std::regex trips GCC's uninitialised-use warnings under
// the sanitizers).
#include <gtest/gtest.h>
#include <regex.h>
#include <string>

// The first group of the first match of `pattern` in `text`, or "" with *found false.
inline std::string find_group(const std::string& text, const std::string& pattern, bool* found = nullptr) {
    regex_t re;
    std::string group;
    bool ok = regcomp(&re, pattern.c_str(), REG_EXTENDED) == 0;
    regmatch_t m[2];
    if (ok) {
        ok = regexec(&re, text.c_str(), 2, m, 0) == 0;
        if (ok && m[1].rm_so >= 0) group = text.substr(size_t(m[1].rm_so), size_t(m[1].rm_eo - m[1].rm_so));
        regfree(&re);
    }
    if (found) *found = ok;
    return group;
}

// Whole-text match with the text shown on failure.
inline testing::AssertionResult full_match(const std::string& text, const std::string& pattern) {
    bool found = false;
    find_group(text, "^(" + pattern + ")$", &found);
    if (found) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "text:\n" << text << "\ndoes not match:\n" << pattern;
}

// Time stamp of an event-log line.
inline const char* const STAMP = "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [01][0-9]/[0-3][0-9]/[0-9]{4}";
