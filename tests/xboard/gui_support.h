#pragma once
// The engine driven over pipes the way a GUI drives it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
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
