#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include "notation/notation.h"
#include "shell/text_match.h"
#include "xboard/xboard.h"
#include "xboard/gui_support.h"

namespace {

// White has 17 moves here, Black 5 after e2e4: the status line shows which is analysed.
const char* const WHITE_TO_MOVE = "4k3/8/8/8/8/8/4P3/R3K3 w Q - 0 1";
const char* const AFTER_E4 = "4k3/8/8/8/4P3/8/8/R3K3 b Q e3 0 1";

int legal_count(const char* fen) {
    auto game = game_from_fen(fen);
    MoveList list;
    gen_moves(&game->board, &list);
    return list.count;
}

// Sends "." and checks the status line against the position being analysed.
void expect_status(GuiEngine* gui, const char* fen) {
    SCOPED_TRACE(fen);
    gui->engine.send(".\n");
    ASSERT_NE(gui->engine.read_until("stat01: "), "");
    const std::string line = gui->engine.read_until("\n");
    bool found = false;
    const std::string pattern = "^([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+) ([^ ]+)\n$";
    find_group(line, pattern, &found);
    ASSERT_TRUE(found) << line;
    int centis = 0, depth = 0, left = 0, total = 0;
    unsigned long long nodes = 0;
    char san[64] = "";
    ASSERT_EQ(sscanf(line.c_str(), "%d %llu %d %d %d %63s", &centis, &nodes, &depth, &left, &total, san), 6);
    EXPECT_EQ(total, legal_count(fen));
    EXPECT_GE(left, 1);
    EXPECT_LE(left, total);
    EXPECT_GE(depth, 1);
    auto game = game_from_fen(fen);
    EXPECT_NE(san_to_move(&game->board, san), NULLMOVE) << san;
}

TEST(AnalyzeMode, StatusMovesUndoAndExit) {
    ASSERT_EQ(legal_count(WHITE_TO_MOVE), 17);
    ASSERT_EQ(legal_count(AFTER_E4), 5);
    GuiEngine gui;
    gui.engine.send(std::string("setboard ") + WHITE_TO_MOVE + "\npost\nanalyze\n");
    ASSERT_NE(gui.engine.read_until("\n"), "") << "no thinking line";
    expect_status(&gui, WHITE_TO_MOVE);
    // Refused words are answered while the analysis goes on.
    EXPECT_NE(gui.sync(1), "");
    gui.engine.send("?\n");
    EXPECT_NE(gui.engine.read_until("Error (unknown command): ?\n"), "");
    // A move and a take-back restart the analysis on the new position.
    gui.engine.send("e2e4\n");
    expect_status(&gui, AFTER_E4);
    gui.engine.send("undo\n");
    expect_status(&gui, WHITE_TO_MOVE);
    gui.engine.send(std::string("setboard ") + AFTER_E4 + "\n");
    expect_status(&gui, AFTER_E4);
    // After exit the engine is at rest and plays neither side.
    gui.engine.send("exit\n.\n");
    EXPECT_NE(gui.engine.read_until("Error (unknown command): .\n"), "");
    gui.engine.send("nopost\n?\n");
    EXPECT_EQ(gui.sync(2).find("move "), std::string::npos);
    gui.engine.send("quit\n");
    EXPECT_EQ(gui.engine.wait(10000).status, 0);
}

// With a depth limit the analysis ends by itself and then waits; the next command restarts it.
TEST(AnalyzeMode, FinishedAnalysisWaitsForACommand) {
    GuiEngine gui;
    gui.engine.send("sd 2\npost\nanalyze\n");
    const std::string first = gui.sync(1);
    EXPECT_TRUE(full_match(first, "2 -?[0-9]+ [0-9]+ [0-9]+ [^\n]+\n(2 -?[0-9]+ [0-9]+ [0-9]+ [^\n]+\n)?pong 1\n")) << first;
    gui.engine.send(".\n");
    EXPECT_NE(gui.engine.read_until(" 2 1 20 "), "") << "the last search's status";
    gui.engine.send("exit\nping 2\n");
    const std::string rest = gui.engine.read_until("pong 2\n");
    EXPECT_NE(rest, "");
    gui.engine.send("quit\n");
    EXPECT_EQ(gui.engine.wait(10000).status, 0);
}

// A new game started inside analyze mode does not make the engine play Black after exit.
TEST(AnalyzeMode, ExitAfterNewLeavesTheEngineAtRest) {
    GuiEngine gui;
    gui.engine.send("sd 2\nanalyze\nnew\nexit\ne2e4\n");
    const std::string after = gui.sync(1);
    EXPECT_EQ(after.find("move "), std::string::npos) << after;
    gui.engine.send("quit\n");
    EXPECT_EQ(gui.engine.wait(10000).status, 0);
}

// The status line from the search data, and the checks on what may be run as an analyze command.
TEST(AnalyzeCommand, StatusLineAndArguments) {
    // The root move is shown in SAN on the game board.
    auto chess = game_from_fen("r3k3/8/8/8/8/8/4P3/R3K3 w Q - 0 1");
    chess->analyze = 1;
    SearchData* sd = &chess->search.sd;
    sd->start_time = get_ms() - 12345;
    sd->nodes = 4000000000u;
    sd->qnodes = 1000000000u;
    sd->depth = 7;
    sd->root_moves_left = 3;
    sd->root_moves = 17;
    sd->root_move = san_to_move(&chess->board, "Rxa8+");
    testing::internal::CaptureStdout();
    xboard_analyze_command(chess.get(), find_xboard_command("."));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(full_match(out, "stat01: 123[4-9] 5000000000 7 3 17 Rxa8\\+\n")) << out;

    xboard_analyze_command(chess.get(), find_xboard_command("exit"));
    EXPECT_EQ(chess->analyze, 0);
    EXPECT_DEATH(xboard_analyze_command(chess.get(), find_xboard_command("ping")),
                 "Assertion 'xbcmd->mode == XBMODE_ANALYZE' failed\\.");
    EXPECT_DEATH(xboard_analyze_command(chess.get(), nullptr), "Assertion 'xbcmd != NULL' failed\\.");
    EXPECT_DEATH(xboard_analyze_command(nullptr, find_xboard_command("exit")), "Assertion 'chess != NULL' failed\\.");
    EXPECT_DEATH(analyze_loop(nullptr), "Assertion 'chess != NULL' failed\\.");
}

}  // namespace
