#pragma once
// The texts that make XBoard give up on an engine: any line of its stdout or stderr holding one.
#include <sstream>
#include <string>

inline const char* const GUI_FATAL_TEXTS[] = {"unknown host", "No remote directory", "not found",
                                              "No such file", "can't alloc", "Permission denied"};

// The first line of `text` holding one of them, "" when none does.
inline std::string gui_fatal_line(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        for (const char* fatal : GUI_FATAL_TEXTS)
            if (line.find(fatal) != std::string::npos) return line;
    return "";
}
