/*
 * Checks when a played move ends the game, which result line it prints and what goes into the game
 * log. Most tests call the engine's functions directly: game_from_fen builds a fresh context,
 * play_game_move plays a move and returns the captured output, and the test compares that text and
 * the game_over flag. One test goes through a GUI session over pipes instead. The log tests work
 * in a scratch directory, because gamelog.txt is written to the current directory.
 */
#include <string>
#include <vector>
#include "shell/game_support.h"
#include "xboard/gui_support.h"

namespace {

struct GameEndCase {
    const char* what;
    const char* fen;
    // Coordinate moves, at least one: the test takes the last element without checking for an
    // empty list.
    std::vector<const char*> moves;
    const char* line;  // printed after the last move; "" = the game goes on. Earlier moves print nothing.
};

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(GameEnd, ResultLinesAndTheirOrder) {
    // Several cases meet two endings at once and so fix their order: mate, stalemate, insufficient
    // material and repetition each win over the 50 move rule, and stalemate wins over insufficient
    // material. In the repetition case the clock runs from 92 to 100 on the very move that brings
    // the third occurrence.
    const std::vector<GameEndCase> cases = {
        {"fool's mate", START, {"f2f3", "e7e5", "g2g4", "d8h4"}, "0-1 {Black mates}\n"},
        {"scholar's mate", START, {"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7"}, "1-0 {White mates}\n"},
        {"stalemate", "k7/8/1Q6/8/8/8/8/7K w - - 0 1", {"b6c7"}, "1/2-1/2 {Stalemate}\n"},
        {"third occurrence on the eighth half-move, not the fourth", START,
         {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, "1/2-1/2 {Draw by repetition}\n"},
        {"the second occurrence goes on", START, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"}, ""},
        {"K+B v K+N after the last pawn falls goes on", "4k3/8/8/3n4/8/4p3/3B4/4K3 w - - 0 1", {"d2e3"}, ""},
        {"K+B v K after the last pawn falls", "4k3/8/8/8/8/4p3/3B4/4K3 w - - 0 1", {"d2e3"},
         "1/2-1/2 {Insufficient mating material}\n"},
        {"K+B v K+B on one colour after the last pawn falls", "4kb2/8/8/8/8/2p5/3B4/4K3 w - - 0 1", {"d2c3"},
         "1/2-1/2 {Insufficient mating material}\n"},
        {"K v K", "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", {"e1e2"}, "1/2-1/2 {Insufficient mating material}\n"},
        {"K+N+N v K goes on", "4k3/8/8/8/8/4p3/8/4KNN1 w - - 0 1", {"f1e3"}, ""},
        {"fifty 98 then a quiet move goes on", "4k3/8/8/8/8/8/8/R3K3 w - - 98 80", {"a1a2"}, ""},
        {"fifty 99 then a quiet move draws", "4k3/8/8/8/8/8/8/R3K3 w - - 99 80", {"a1a2"},
         "1/2-1/2 {Draw by 50 move rule}\n"},
        {"fifty 99 then a pawn move goes on", "4k3/8/8/8/8/8/P7/4K3 w - - 99 80", {"a2a3"}, ""},
        {"mate on the hundredth half-move is a mate", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80", {"a1a8"},
         "1-0 {White mates}\n"},
        {"stalemate with only a bishop left is a stalemate", "k2B4/8/1K6/8/8/8/8/8 w - - 0 1", {"d8c7"},
         "1/2-1/2 {Stalemate}\n"},
        {"repetition on the hundredth half-move is a repetition", "4k3/8/8/8/8/8/8/R3K3 w - - 92 1",
         {"a1a2", "e8d8", "a2a1", "d8e8", "a1a2", "e8d8", "a2a1", "d8e8"}, "1/2-1/2 {Draw by repetition}\n"},
        {"K+N v K on the hundredth half-move is insufficient material", "4k3/8/8/8/8/8/8/N3K3 w - - 99 80",
         {"a1b3"}, "1/2-1/2 {Insufficient mating material}\n"},
        // The clock is larger than the records before the position: the walk stays on the stack.
        {"FEN clock above the stack, fifty reached", "4k3/8/8/8/8/8/8/R3K3 w - - 99 1", {"a1a2"},
         "1/2-1/2 {Draw by 50 move rule}\n"},
        {"FEN clock above the stack, repetition", "4k3/8/8/8/8/8/8/R3K3 w - - 90 1",
         {"a1a2", "e8d8", "a2a1", "d8e8", "a1a2", "e8d8", "a2a1", "d8e8"}, "1/2-1/2 {Draw by repetition}\n"},
    };
    for (const GameEndCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto chess = game_from_fen(c.fen);
        // Stops one short of the last move. The earlier ones must print nothing and leave the game
        // open, so a result announced too early fails here.
        for (size_t i = 0; i + 1 < c.moves.size(); i++) {
            EXPECT_EQ(play_game_move(chess.get(), c.moves[i]), "") << "after " << c.moves[i];
            EXPECT_EQ(chess->game_over, 0);
        }
        EXPECT_EQ(play_game_move(chess.get(), c.moves.back()), c.line);
        // An empty line stands for a game that goes on, so the flag has to stay 0.
        EXPECT_EQ(chess->game_over, c.line[0] ? 1 : 0);
    }
}

// The draw is announced only where no series of legal moves can mate; a referee scores any other
// claim as a loss. Each position is followed by a quiet king move.
TEST(GameEnd, InsufficientMaterialOnlyWhereNoMateCanArise) {
    struct Case {
        const char* what;
        const char* fen;
        bool claimed;
    };
    // Bishops alone are a draw only if all of them, on both sides, stand on one colour. File plus
    // rank gives the colour: c1 is 3+1 and b8 is 2+8, both even, so that pair is claimed; c8 is
    // 3+8, odd, and against c1 the game goes on. With a knight on each side a mate can still arise
    // with the other side's help.
    const Case cases[] = {
        {"K v K", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"K+B v K", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", true},
        {"K+N v K", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", true},
        {"K v K+N", "1n2k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"K+B v K+B, one colour", "1b2k3/8/8/8/8/8/8/2B1K3 w - - 0 1", true},
        {"K+B+B v K, one colour", "4k3/8/8/8/8/8/8/B1B1K3 w - - 0 1", true},
        {"K+B+B v K+B+B, one colour", "1b1bk3/8/8/8/8/8/8/B1B1K3 w - - 0 1", true},
        {"K+N v K+N", "1n2k3/8/8/8/8/8/8/1N2K3 w - - 0 1", false},
        {"K+N v K+B", "2b1k3/8/8/8/8/8/8/1N2K3 w - - 0 1", false},
        {"K+B v K+B, opposite colours", "2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", false},
        {"K+B+B v K, both colours", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", false},
        {"K+B v K+B+B, a bishop of the other colour", "1bb1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", false},
        {"K+N+N v K", "4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", false},
        {"K+B+N v K", "4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", false},
        {"K+P v K", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", false},
        {"K+R v K", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto chess = game_from_fen(c.fen);
        // The king move captures nothing and the clock starts at 0, so the material is the only
        // thing that can end the game here.
        EXPECT_EQ(play_game_move(chess.get(), "e1e2"), c.claimed ? "1/2-1/2 {Insufficient mating material}\n" : "");
        EXPECT_EQ(chess->game_over, c.claimed ? 1 : 0);
    }
}

// Under a GUI: Kxd5 leaves K+N v K+N, which is played on; without Black's knight it is a claim.
TEST(GameEnd, InsufficientMaterialClaimOverPipes) {
    struct Case {
        const char* what;
        const char* fen;
        const char* output;
    };
    // After the claim the game is over, so the following h3g3 must be rejected. In the first case
    // the same move is accepted in silence.
    const Case cases[] = {
        {"K+N v K+N goes on", "8/2N5/2n5/3p4/3K4/7k/8/8 w - - 2 143", "pong 1\n"},
        {"K+N v K is claimed", "8/2N5/8/3p4/3K4/7k/8/8 w - - 2 143",
         "1/2-1/2 {Insufficient mating material}\nError (the game is over, move rejected)\npong 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiEngine gui;
        // force keeps the engine from answering, so both typed moves are taken as the two sides'
        // moves.
        gui.engine.send(std::string("new\nforce\nsetboard ") + c.fen + "\nd4d5\nh3g3\n");
        EXPECT_EQ(gui.sync(1), c.output);
    }
}

TEST(GameEnd, SetUpPositionIsNotTestedUntilAMove) {
    auto chess = game_from_fen("k7/8/1Q6/8/8/8/8/7K b - - 0 1");  // stalemated, but nobody moved
    EXPECT_EQ(chess->game_over, 0);
    testing::internal::CaptureStdout();
    // Setting up the position ran no end test, so it is called directly here and must then find
    // the stalemate.
    check_game_end(chess.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1/2-1/2 {Stalemate}\n");
    EXPECT_EQ(chess->game_over, 1);
}

TEST(GameEnd, ConsolePrintsTheBoardAndFenBeforeTheResult) {
    auto chess = game_from_fen(START, PROTO_CONSOLE);
    // In console mode these moves print boards as well; that output is dropped, as only the last
    // one is compared.
    for (const char* move : {"f2f3", "e7e5", "g2g4"}) play_game_move(chess.get(), move);
    EXPECT_EQ(play_game_move(chess.get(), "d8h4"),
              "\nr n b . k b n r"
              "\np p p p . p p p"
              "\n. . . . . . . ."
              "\n. . . . p . . ."
              "\n. . . . . . P q"
              "\n. . . . . P . ."
              "\nP P P P P . . P"
              "\nR N B Q K B N R"
              "\n\nFen: rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3\n"
              "0-1 {Black mates}\n");
}

TEST(GameEndDeathTest, MoveIntoAFinishedGameIsFatal) {
    auto chess = game_from_fen("k7/8/1Q6/8/8/8/8/7K w - - 0 1");
    Move move = move_from_str(&chess->board, "b6c7");
    // The flag is set by hand while the move itself is legal, so nothing but the finished game can
    // stop it.
    chess->game_over = 1;
    // The call runs in a child process, since it ends the program with status 1.
    EXPECT_EXIT(make_game_move(chess.get(), move), testing::ExitedWithCode(1),
                "Assertion 'chess->game_over != true' failed\\.");
}

struct LogCase {
    const char* what;
    const char* fen;
    // In hundredths of a pawn, so 25 is logged as +0.25; VAL_NONE leaves the braces out
    // altogether.
    int score;
    // Takes the place of the score: the book case passes 17 and still logs {book}.
    bool book;
    const char* text;
};

TEST(GameLog, EngineMovesCarryTheirScoreOrBookMark) {
    const char* const BLACK_TO_MOVE = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    // The sign has to survive when the whole part is zero: -1 is logged as -0.01. White's move
    // starts a new line with the move number, taken from the FEN in the case with 41; Black's adds
    // a space and no number. The move text is logged as given, and the last position has no pawn
    // that could play e4.
    const std::vector<LogCase> cases = {
        {"positive score", START, 25, false, "\n1. e4 {+0.25}"},
        {"zero", START, 0, false, "\n1. e4 {0.00}"},
        {"one centipawn", START, 1, false, "\n1. e4 {+0.01}"},
        {"minus one centipawn", START, -1, false, "\n1. e4 {-0.01}"},
        {"negative score", START, -130, false, "\n1. e4 {-1.30}"},
        {"no score", START, VAL_NONE, false, "\n1. e4"},
        {"book move", START, 17, true, "\n1. e4 {book}"},
        {"Black moves without a number", BLACK_TO_MOVE, 0, true, " e4 {book}"},
        {"number from the FEN", "4k3/8/8/8/8/8/8/R3K3 w - - 0 41", 5000, false, "\n41. e4 {+50.00}"},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to come before log_move and outlive the read below, as it sets both the directory
        // and the logging switch. A new directory for each case means the file holds one entry
        // only.
        InScratchDir scratch(1);
        auto chess = game_from_fen(c.fen);
        log_move(chess.get(), "e4", c.score, c.book);
        EXPECT_EQ(scratch.dir().read("gamelog.txt"), c.text);
    }
}

TEST(GameLog, NothingIsWrittenWithLoggingOff) {
    InScratchDir scratch(0);
    auto chess = game_from_fen(START);
    log_move(chess.get(), "e4", 10, false);
    // The opponent's moves have their own logging function, which must obey the same switch.
    log_opponent_move(chess.get(), "e4");
    // Not even an empty file may be left behind.
    EXPECT_FALSE(scratch.dir().exists("gamelog.txt"));
}

}  // namespace
