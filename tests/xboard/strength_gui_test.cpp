#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include "xboard/gui_support.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const AFTER_REPLY_TO_NC3 = "rnbqkbnr/pppp1ppp/8/4p3/8/2N5/PPPPPPPP/R1BQKBNR w KQkq e6 0 2";

// A level plays its moves on the clock and, asked to ponder, does not: the opponent's time would
// lift its budget. After its move the engine is silent until the next command.
TEST(GuiStrength, LevelPlaysOnTheClockWithoutPondering) {
    for (const char* elo : {"1350", "2000"}) {
        SCOPED_TRACE(elo);
        GuiEngine gui;
        gui.engine.send(std::string("option UCI_LimitStrength=1\noption UCI_Elo=") + elo +
                        "\nnew\nhard\nlevel 0 1 0\npost\nforce\nb1c3\ne7e5\ngo\n");
        const std::string move = gui.next_move();
        EXPECT_TRUE(legal_in(AFTER_REPLY_TO_NC3, move)) << move;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(gui.sync(2), "pong 2\n");
    }
    // At full strength the same commands ponder.
    GuiEngine full;
    full.engine.send("new\nhard\nlevel 0 1 0\npost\ngo\n");
    EXPECT_TRUE(legal_in(START, full.next_move()));
    EXPECT_NE(full.engine.read_until("\n2 ", 10000), "");
}

}  // namespace
