/*
 * Sets up positions from FEN, prints each with print_board and compares the captured output
 * exactly: a newline before each of the eight rows, a blank line, then the FEN.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include "board/attacks.h"
#include "notation/notation.h"
#include "shell/debug.h"

namespace {

TEST(PrintBoard, RowsFromRankEightThenTheFen) {
    const struct { const char* fen; const char* rows; } cases[] = {
        {"rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
         "\nr n b q k b n r"
         "\np p . p p p p p"
         "\n. . . . . . . ."
         "\n. . p . . . . ."
         "\n. . . . P . . ."
         "\n. . . . . N . ."
         "\nP P P P . P P P"
         "\nR N B Q K B . R"},
        {"1k6/8/2nb4/8/8/5R2/8/6K1 b - - 0 1",
         "\n. k . . . . . ."
         "\n. . . . . . . ."
         "\n. . n b . . . ."
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\n. . . . . R . ."
         "\n. . . . . . . ."
         "\n. . . . . . K ."},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
         "\n. . . . k . . ."
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\n. . . p P . . ."
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\n. . . . K . . ."},
    };
    auto board = std::make_unique<Board>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_EQ(fen_to_board(board.get(), c.fen), 0);
        testing::internal::CaptureStdout();
        print_board(board.get());
        // The input FEN is also the expected last line, so a case passes only if side to move,
        // castling rights, en passant square and both counters survive the round trip. The third
        // case, for example, must give back "w - d6 0 2".
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.rows) + "\n\nFen: " + c.fen + "\n");
    }
}

}  // namespace
