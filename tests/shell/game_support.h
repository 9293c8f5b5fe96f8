#pragma once
// An engine context on the heap (so a read below its record stack is caught by the sanitizer),
// set up from a FEN, and the game-move path with its printed output.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

#include "board/attacks.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "shell/chess.h"
#include "shell/game.h"
#include "core/settings.h"
#include "support/engine_process.h"

inline std::unique_ptr<Chess> game_from_fen(const char* fen, int protocol = PROTO_XBOARD) {
    auto chess = std::make_unique<Chess>();
    chess_init(chess.get());
    chess->protocol = protocol;
    EXPECT_EQ(new_game(chess.get(), fen, COLOR_NONE), 0) << fen;
    return chess;
}

// Plays a coordinate move through the game path; returns what it printed.
inline std::string play_game_move(Chess* chess, const char* text) {
    Move move = move_from_str(&chess->board, text);
    EXPECT_TRUE(move != NULLMOVE && move != MOVE_ERROR) << text;
    if (move == NULLMOVE || move == MOVE_ERROR) return "<not a legal move>";
    testing::internal::CaptureStdout();
    make_game_move(chess, move);
    return testing::internal::GetCapturedStdout();
}

// Runs a test inside a scratch directory with file logging set as asked; restores both after.
class InScratchDir {
public:
    explicit InScratchDir(int logfile) : saved_logfile_(settings.logfile) {
        old_cwd_ = getcwd(nullptr, 0);
        EXPECT_EQ(chdir(dir_.path().c_str()), 0);
        settings.logfile = logfile;
    }
    ~InScratchDir() {
        settings.logfile = saved_logfile_;
        if (old_cwd_ && chdir(old_cwd_) != 0) ADD_FAILURE() << "cannot return to " << old_cwd_;
        free(old_cwd_);
    }
    const ScratchDir& dir() const { return dir_; }

private:
    ScratchDir dir_;
    char* old_cwd_ = nullptr;
    int saved_logfile_;
};
