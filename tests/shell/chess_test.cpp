/*
 * Checks how new_game sets up a game in a Chess context, and that it and chess_init stop on a null
 * pointer. The fixture initialises one shared context and enters a scratch directory before its
 * tests, because the game log is found by its bare name in the working directory. A rejected FEN
 * must leave both context and log alone, while a log that can't be deleted costs a report but not
 * the game.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "board/attacks.h"
#include "notation/notation.h"
#include "shell/chess.h"
#include "support/engine_process.h"

namespace {

static Chess chess;

class NewGame : public testing::Test {
protected:
    void SetUp() override {
        chess_init(&chess);
        // The old directory is saved first, so that TearDown can leave dir_ before that member is
        // destroyed.
        ASSERT_NE(getcwd(old_dir_, sizeof old_dir_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(old_dir_), 0); }
    ScratchDir dir_;
    char old_dir_[4096];
};

TEST_F(NewGame, SetsThePositionAndClearsTheGameState) {
    dir_.write("gamelog.txt", "1. e4 e5\n");
    chess.game_over = 1;
    chess.in_book = 1;
    EXPECT_EQ(new_game(&chess, INITIAL_FEN, BLACK), 0);
    EXPECT_EQ(chess.engine_color, BLACK);
    EXPECT_EQ(chess.game_over, 0);
    EXPECT_EQ(chess.in_book, 0);
    EXPECT_EQ(chess.board.color, WHITE);
    EXPECT_FALSE(dir_.exists("gamelog.txt"));
}

TEST_F(NewGame, InvalidFenChangesNothing) {
    ASSERT_EQ(new_game(&chess, INITIAL_FEN, BLACK), 0);
    dir_.write("gamelog.txt", "1. e4 e5\n");
    // Set by hand, so that a reset made before the FEN check would show.
    chess.game_over = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(new_game(&chess, "8/8/8 w - - 0 1", WHITE), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid FEN string: 8/8/8 w - - 0 1\n");
    EXPECT_EQ(chess.engine_color, BLACK);
    EXPECT_EQ(chess.game_over, 1);
    EXPECT_TRUE(dir_.exists("gamelog.txt"));
}

TEST_F(NewGame, UndeletableGameLogIsReportedAndTheGameStarts) {
    // A directory under the log's name makes the deletion fail without relying on file
    // permissions.
    ASSERT_EQ(mkdir("gamelog.txt", 0755), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(new_game(&chess, INITIAL_FEN, COLOR_UNSET), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't delete file gamelog.txt: Is a directory\n");
    EXPECT_EQ(chess.engine_color, COLOR_UNSET);
}

TEST(ChessContext, NullPointersAreAssertionFailures) {
    EXPECT_EXIT(chess_init(nullptr), testing::ExitedWithCode(1), "Assertion 'chess != NULL' failed\\.\nAborted\\.\n$");
    EXPECT_EXIT(new_game(&chess, nullptr, BLACK), testing::ExitedWithCode(1),
                "Assertion 'fen != NULL' failed\\.\nAborted\\.\n$");
}

}  // namespace
