/*
 * Runs the real engine as a child process and checks the text it writes and the file it leaves.
 * The table test sends a complete script ending in quit, then compares the output after the
 * start-up report byte for byte, along with the exit status. The log test keeps one process alive
 * and alternates between sending lines and looking at gamelog.txt. It waits for a pong before each
 * look, because the engine works at its own pace on the other side of the pipe.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "xboard/gui_support.h"

namespace {

// Starts with a line break because the prompt before it has none: "White(1): " is followed
// directly by this text. The FEN gives e3 as the en passant square although no black pawn can
// capture there.
const std::string BOARD_AFTER_E4 =
    "\nr n b q k b n r"
    "\np p p p p p p p"
    "\n. . . . . . . ."
    "\n. . . . . . . ."
    "\n. . . . P . . ."
    "\n. . . . . . . ."
    "\nP P P P . P P P"
    "\nR N B Q K B N R"
    "\n\nFen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n";

const std::string FEATURES =
    "feature myname=\"Brindle-1.0\" ping=1 setboard=1 playother=1 san=0 usermove=0 time=1 draw=0 "
    "variants=\"normal,fischerandom\" colors=0 sigint=0 sigterm=0 reuse=1 analyze=1 ics=0 name=1 pause=0 nps=0 "
    "debug=0 memory=1 smp=0 egt=\"" + EGT_TYPES + "\" done=1\n";

struct SessionCase {
    const char* what;
    std::string input;   // "quit\n" is appended
    std::string output;  // after the start-up report
};

TEST(XboardSession, LinesOverPipes) {
    // The prompt is printed before its line is read, so the xboard cases still open with one
    // "White(1): ", and no prompt follows until the mode is left. In the last case the second
    // xboard leaves the mode, the third enters it again and protover 1 leaves it once more.
    const std::vector<SessionCase> cases = {
        {"xboard handshake and moves",
         "xboard\nprotover 2\naccepted ping\nforce\nping 1\ne2e4\ne2e5\nE2E4\nlevel 40\nvariant atomic\n",
         "White(1): \n" + default_option_features(cpu_count()) + FEATURES + "pong 1\nIllegal move: e2e5\nError (unknown command): E2E4\n"
         "TIME_PER_TC parameter is needed.\nError (unsupported variant): atomic\n"},
        {"a coordinate move with letters after it is no move",
         "xboard\nsetboard k7/4P3/8/8/8/8/8/4K3 w - - 0 1\nforce\ne7e8qq\ne7e8qxyz\ne7e8q\nping 2\n",
         "White(1): \nError (unknown command): e7e8qq\nError (unknown command): e7e8qxyz\npong 2\n"},
        {"xboard prints only the result line",
         "xboard\nforce\nf2f3\ne7e5\ng2g4\nd8h4\na2a3\nundo\nd8h4\n",
         "White(1): \n0-1 {Black mates}\nError (the game is over, move rejected)\n0-1 {Black mates}\n"},
        {"console move prints the board and FEN",
         "force\ne2e4\ne2e5\nfoo\n",
         "White(1): White(1): " + BOARD_AFTER_E4 + "Black(1): Illegal move: e2e5\nBlack(1): "
         "Error (unknown command): foo\nBlack(1): "},
        {"console result after the board",
         "force\nsetboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 40\na1a8\nh7h6\n",
         "White(1): White(1): White(40): "
         "\nR . . . . . k ."
         "\n. . . . . p p p"
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\n. . . . . . K ."
         "\n\nFen: R5k1/5ppp/8/8/8/8/8/6K1 b - - 1 40\n1-0 {White mates}\n"
         "Black(40): Error (the game is over, move rejected)\nBlack(40): "},
        {"a clock and a move number far into a game, and the fifty-move rule from it",
         "force\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - - 99 600\na1a2\n",
         "White(1): White(1): White(600): "
         "\n. . . . k . . ."
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\n. . . . . . . ."
         "\nR . . . . . . ."
         "\n. . . . K . . ."
         "\n\nFen: 4k3/8/8/8/8/8/R7/4K3 b - - 100 600\n1/2-1/2 {Draw by 50 move rule}\nBlack(600): "},
        {"xboard and protover 1 lead back to the console",
         "xboard\nxboard\nxboard\nprotover 1\n",
         "White(1): \nXboard mode disabled.\nWhite(1): \nXboard protocol 2 or newer is needed.\nWhite(1): "},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.what);
        EngineResult r = run_engine(c.input + "quit\n");
        EXPECT_EQ(after_startup(r.out), c.output);
        EXPECT_EQ(r.status, 0);
    }
}

TEST(XboardSession, GameLogFollowsTheGame) {
    ScratchDir dir;
    dir.write("brindle.conf", "logfile = on\n");
    // Old content that must be gone once the first move is logged.
    dir.write("gamelog.txt", "stale");
    EngineProcess engine(dir.path());
    engine.send("xboard\nforce\ne2e4\ne7e5\ng1f3\nping 1\n");
    // The pong comes after the moves sent ahead of it have been handled; reading the file sooner
    // would race with the engine.
    ASSERT_NE(engine.read_until("pong 1\n"), "");
    EXPECT_EQ(dir.read("gamelog.txt"), "\n1. e4 e5\n2. Nf3");
    engine.send("new\nforce\nping 2\n");
    ASSERT_NE(engine.read_until("pong 2\n"), "");
    // new removes the log, and no file appears until a move is played.
    EXPECT_FALSE(dir.exists("gamelog.txt"));
    engine.send("quit\n");
    EXPECT_EQ(engine.wait().status, 0);
}

}  // namespace
