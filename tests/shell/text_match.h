#pragma once
#include <gtest/gtest.h>
#include <regex>
#include <string>

// Whole-text regular-expression match with the text shown on failure.
inline testing::AssertionResult full_match(const std::string& text, const std::string& pattern) {
    if (std::regex_match(text, std::regex(pattern))) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "text:\n" << text << "\ndoes not match:\n" << pattern;
}

// Time stamp of an event-log line.
inline const char* const STAMP = "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [01][0-9]/[0-3][0-9]/[0-9]{4}";
