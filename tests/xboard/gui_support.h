#pragma once
// The engine driven over pipes the way a GUI drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <unistd.h>
#include "board/movegen.h"
#include "notation/notation.h"
#include "shell/game_support.h"
#include "support/engine_process.h"

inline int64_t wall_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A fresh engine in its own directory, switched to xboard mode and past the feature line.
struct GuiEngine {
    ScratchDir dir;
    EngineProcess engine{dir.path()};

    GuiEngine() {
        engine.send("xboard\nprotover 2\n");
        EXPECT_NE(engine.read_until("done=1\n"), "") << "no feature line";
    }
    // Everything the engine prints up to the pong of this ping.
    std::string sync(int number) {
        const std::string pong = "pong " + std::to_string(number) + "\n";
        engine.send("ping " + std::to_string(number) + "\n");
        const std::string out = engine.read_until(pong);
        EXPECT_NE(out, "") << "no " << pong;
        return out;
    }
    // The move of the next "move" line, "" when none comes in time.
    std::string next_move(std::string* before = nullptr, int timeout_ms = 10000) {
        const std::string head = engine.read_until("move ", timeout_ms);
        if (head.empty()) return "";
        if (before) *before = head.substr(0, head.size() - 5);
        const std::string rest = engine.read_until("\n", 2000);
        return rest.empty() ? "" : rest.substr(0, rest.size() - 1);
    }
};

// True when `text` is a legal move in coordinate notation in the position `fen`.
inline bool legal_in(const char* fen, const std::string& text) {
    auto game = game_from_fen(fen);
    const Move move = move_from_str(&game->board, text.c_str());
    return move != NULLMOVE && move != MOVE_ERROR;
}

// The CPU count the engine finds at start-up without a threads setting.
inline int cpu_count() {
    return int(sysconf(_SC_NPROCESSORS_ONLN));
}

// What protover 2 sends ahead of the feature line under the default settings, with `threads`
// as the perft thread count.
inline std::string default_option_features(int threads) {
    return "feature done=0\n"
           "feature option=\"Book Mode -combo *mem /// disk /// off\"\n"
           "feature option=\"Book Learning -check 1\"\n"
           "feature option=\"Log File -check 0\"\n"
           "feature option=\"Egbb Load Type -combo 4men /// 5men /// smart /// none /// *off\"\n"
           "feature option=\"Egbb Five Men -check 0\"\n"
           "feature option=\"Egbb Cache -spin 4 1 2047\"\n"
           "feature option=\"Perft Threads -spin " + std::to_string(std::min(threads, 1024)) + " 1 1024\"\n"
           "feature option=\"Clear Hash -button\"\n";
}
