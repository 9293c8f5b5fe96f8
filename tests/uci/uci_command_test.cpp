#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "board/movegen.h"
#include "notation/notation.h"
#include "shell/game_support.h"
#include "uci/uci.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string fen_of(const Chess* chess) {
    char fen[TEXT_SIZE];
    board_to_fen(&chess->board, fen);
    return fen;
}

// Runs one line; what it printed.
std::string run(Chess* chess, const std::string& line, int* result = nullptr) {
    testing::internal::CaptureStdout();
    const int r = uci_command(chess, line.c_str());
    if (result) *result = r;
    return testing::internal::GetCapturedStdout();
}

TEST(UciPosition, SetsTheGameBoard) {
    struct Case {
        const char* line;
        const char* fen;    // afterwards; null: the position before the line
        const char* reply;
    };
    const std::vector<Case> cases = {
        {"position startpos", START, ""},
        {"position startpos moves e2e4 e7e5 g1f3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", ""},
        {"position   startpos    moves  e2e4   c7c5 ", "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2", ""},
        {"position fen r3k2r/8/8/8/8/8/1p6/R3K2R w KQkq - 0 30 moves e1g1 e8c8 g1g2 b2a1q",
         "2kr3r/8/8/8/8/8/6K1/q4R2 w - - 0 32", ""},
        {"position fen 4k3/8/8/8/8/8/8/4K3 b - - 5 60", "4k3/8/8/8/8/8/8/4K3 b - - 5 60", ""},
        {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 100 600 moves e1e2", "4k3/8/8/8/8/8/4K3/8 b - - 101 600", ""},
        // An illegal move, a bad FEN or a word that is no move list sets no position: the board
        // stays as it was.
        {"position startpos moves e2e4 e7e5 e1e3 g1f3", nullptr, "info string Illegal move: e1e3\n"},
        {"position startpos moves e2e4 E7E5", nullptr, "info string Illegal move: E7E5\n"},
        {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8", nullptr, "info string Illegal move: b7b8\n"},
        {"position fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8qq", nullptr, "info string Illegal move: b7b8qq\n"},
        {"position startpos e2e4", nullptr, "info string Not a move list: e2e4\n"},
        {"position fen 8/8/8 w - - 0 1 moves e2e4", nullptr, "info string Invalid FEN string: 8/8/8 w - - 0 1\n"},
        {"position fen", nullptr, "info string Invalid FEN string: \n"},
        {"position", nullptr, "info string position needs startpos or fen\n"},
        {"position somewhere", nullptr, "info string position needs startpos or fen\n"},
    };
    auto chess = game_from_fen("8/8/4k3/8/8/4K3/8/8 w - - 0 1", PROTO_UCI);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string before = fen_of(chess.get());
        EXPECT_EQ(run(chess.get(), c.line), c.reply);
        EXPECT_EQ(fen_of(chess.get()), c.fen ? c.fen : before);
        EXPECT_EQ(chess->game_over, 0);
    }
}

// The moves are the game's history: repetitions and the fifty-move count see them, and the end
// of the game (here a threefold repetition, then mate) is never announced.
TEST(UciPosition, KeepsTheHistoryAndAnnouncesNoEnd) {
    auto chess = game_from_fen(START, PROTO_UCI);
    const std::string shuffle = " g1f3 g8f6 f3g1 f6g8";
    EXPECT_EQ(run(chess.get(), "position startpos moves e2e4 e7e5" + shuffle + shuffle + shuffle), "");
    const Board* board = &chess->board;
    EXPECT_EQ(board->nmoves, 14);
    EXPECT_EQ(board->posp->fifty, 12);
    EXPECT_EQ((board->posp - 4)->key, board->posp->key);
    EXPECT_EQ((board->posp - 8)->key, board->posp->key);
    EXPECT_EQ(run(chess.get(), "position startpos moves f2f3 e7e5 g2g4 d8h4"), "");
    MoveList list;
    gen_moves(board, &list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(chess->game_over, 0);
}

// More moves than the record stack holds: the oldest records go. The clock, the move number and
// the repetitions that the rules can reach stay.
TEST(UciPosition, AGameOfAnyLengthIsTaken) {
    auto chess = game_from_fen(START, PROTO_UCI);
    const Board* board = &chess->board;
    const std::string shuffle = " g1f3 g8f6 f3g1 f6g8";
    std::string line = "position startpos moves";
    for (int ply = 0; ply < 2000; ply += 4) line += shuffle;
    EXPECT_EQ(run(chess.get(), line), "");
    EXPECT_EQ(fen_of(chess.get()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 2000 1001");
    EXPECT_TRUE(board_has_room(board));
    EXPECT_EQ(board->nmoves % 2, WHITE);
    EXPECT_EQ(board_repetitions(board, 2), 2);
    // After the pawn moves only the positions since count.
    line += " e2e4 e7e5" + shuffle + shuffle;
    EXPECT_EQ(run(chess.get(), line), "");
    EXPECT_EQ(fen_of(chess.get()), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 8 1006");
    EXPECT_EQ(board_repetitions(board, 2), 1);
    // From a move number past the stack's, the same.
    line = "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 5000 moves";
    for (int ply = 0; ply < 1500; ply += 2) line += " e1e2 e8e7 e2e1 e7e8";
    EXPECT_EQ(run(chess.get(), line), "");
    EXPECT_EQ(fen_of(chess.get()), "4k3/8/8/8/8/8/8/4K3 w - - 3000 6500");
}

TEST(UciCommands, AnswerOrReport) {
    struct Case {
        const char* line;
        const char* reply;
        int result;
    };
    const std::vector<Case> cases = {
        {"isready", "readyok\n", UCI_GO_ON},
        {"  isready  ", "readyok\n", UCI_GO_ON},
        {"", "", UCI_GO_ON},
        {"   ", "", UCI_GO_ON},
        {"register later", "", UCI_GO_ON},
        {"register name Someone code 1234", "", UCI_GO_ON},
        // Outside a search stop and ponderhit have nothing to do.
        {"stop", "", UCI_GO_ON},
        {"ponderhit", "", UCI_GO_ON},
        // Words before a command are skipped, as the protocol asks.
        {"joho isready", "readyok\n", UCI_GO_ON},
        {"xboard", "info string Unknown command: xboard\n", UCI_GO_ON},
        {"e2e4", "info string Unknown command: e2e4\n", UCI_GO_ON},
        {"Isready", "info string Unknown command: Isready\n", UCI_GO_ON},
        {"debug maybe", "info string debug takes on or off\n", UCI_GO_ON},
        {"quit", "", UCI_QUIT},
        {"quit now", "", UCI_QUIT},
    };
    auto chess = game_from_fen(START, PROTO_UCI);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int result = -1;
        EXPECT_EQ(run(chess.get(), c.line, &result), c.reply);
        EXPECT_EQ(result, c.result);
    }
    run(chess.get(), "debug on");
    EXPECT_EQ(chess->debug, 1);
    run(chess.get(), "debug off");
    EXPECT_EQ(chess->debug, 0);
}

// ucinewgame is xboard's new: the initial position, the game going on; the engine plays no side.
TEST(UciCommands, NewGameSetsTheInitialPosition) {
    auto chess = game_from_fen("4k3/8/8/8/8/8/8/4K3 b - - 5 60", PROTO_UCI);
    EXPECT_EQ(run(chess.get(), "ucinewgame"), "");
    EXPECT_EQ(fen_of(chess.get()), START);
    EXPECT_EQ(chess->engine_color, COLOR_NONE);
}

}  // namespace
