#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "board/position_support.h"

namespace {

std::unique_ptr<Board> board960(const std::string& fen) {
    auto board = std::make_unique<Board>();
    if (fen_to_board(board.get(), fen.c_str(), true) != 0) {
        ADD_FAILURE() << "invalid Chess960 FEN " << fen;
        fen_to_board(board.get(), INITIAL_FEN, true);
    }
    return board;
}

std::string fen_of(const Board* board) {
    char fen[TEXT_SIZE];
    board_to_fen(board, fen);
    return fen;
}

// Shredder-FEN and X-FEN come in; X-FEN goes out (KQkq for the outermost rooks, a file letter
// for an inner one), and what goes out reads back as the same position.
TEST(Chess960Fen, BothCastlingFormsInXFenOut) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9"},
        // Two rooks on one side: the inner one needs its file.
        {"4k3/8/8/8/8/8/8/RR2K3 w B - 0 1", "4k3/8/8/8/8/8/8/RR2K3 w B - 0 1"},
        {"4k3/8/8/8/8/8/8/RR2K3 w Q - 0 1", "4k3/8/8/8/8/8/8/RR2K3 w Q - 0 1"},
        {"1r2k2r/8/8/8/8/8/8/R3K3 w Ahb - 0 1", "1r2k2r/8/8/8/8/8/8/R3K3 w Qkq - 0 1"},
        // A right whose rook is not there is dropped, as in standard chess.
        {"4k3/8/8/8/8/8/8/4K2R w HAha - 0 1", "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
    };
    for (const Case& c : cases) {
        auto board = board960(c.in);
        EXPECT_EQ(fen_of(board.get()), c.out) << c.in;
        auto again = board960(fen_of(board.get()));
        EXPECT_EQ(again->posp->key, board->posp->key) << c.in;
        EXPECT_EQ(again->posp->castle_usable, board->posp->castle_usable) << c.in;
    }
    // File letters are Chess960's only; two rooks for one right is no field at all.
    Board board;
    EXPECT_EQ(fen_to_board(&board, "4k3/8/8/8/8/8/8/4K2R w H - 0 1"), -1);
    EXPECT_EQ(fen_to_board(&board, "4k3/8/8/8/8/8/8/4KRR1 w GF - 0 1", true), -1);
    EXPECT_EQ(fen_to_board(&board, "4k3/8/8/8/8/8/8/4K2R w Hx - 0 1", true), -1);
}

// Chess960 keys come from their own numbers: the standard array's key differs from standard
// chess's, and the standard keys are what they always were.
TEST(Chess960Keys, OwnNumbersStandardKeysKept) {
    auto standard = board_from_fen(INITIAL_FEN);
    auto fischer = board960(INITIAL_FEN);
    EXPECT_EQ(standard->posp->key, 10354470247196783110ULL);
    EXPECT_NE(fischer->posp->key, standard->posp->key);
    EXPECT_EQ(fischer->posp->key, board_key(fischer.get()));
    auto bare = board960("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1");
    auto bare_standard = board_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1");
    EXPECT_EQ(bare->posp->key, bare_standard->posp->key);
}

// Castling in both notations (as any castling, it starts the fifty-move count afresh): the king
// takes its own rook in coordinates, O-O and O-O-O in SAN; the king's two-square step is no castling in Chess960.
TEST(Chess960Moves, CastlingInBothNotations) {
    struct Case { const char* fen; const char* coord; const char* san; const char* after; };
    const Case cases[] = {
        {"rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", "e1h1", "O-O",
         "rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 0 4"},
        // King and rook swap squares.
        {"5k2/8/8/8/8/8/8/5KR1 w K - 0 1", "f1g1", "O-O+", "5k2/8/8/8/8/8/8/5RK1 b - - 0 1"},
        // The king stays where it is.
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "O-O", "4k3/8/8/8/8/8/8/5RK1 b - - 0 1"},
        {"rk6/8/8/8/8/8/6b1/RK6 w Aa - 0 1", "b1a1", "O-O-O", "rk6/8/8/8/8/8/6b1/2KR4 b q - 0 1"},
        {"rk6/8/8/8/8/8/8/RK6 b Aa - 0 1", "b8a8", "O-O-O", "2kr4/8/8/8/8/8/8/RK6 w Q - 0 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto board = board960(c.fen);
        const Move move = move_from_str(board.get(), c.coord);
        ASSERT_NE(move, NULLMOVE);
        ASSERT_TRUE(move_is_castle960(move));
        EXPECT_EQ(move_text(move), c.coord);
        char san[TEXT_SIZE];
        move_to_san(san, board.get(), move);
        EXPECT_STREQ(san, c.san);
        EXPECT_EQ(san_to_move(board.get(), c.san), move);
        make_move(board.get(), move);
        EXPECT_EQ(fen_of(board.get()), c.after);
        EXPECT_EQ(board->posp->key, board_key(board.get()));
        undo_move(board.get());
        EXPECT_EQ(fen_of(board.get()), fen_of(board960(c.fen).get()));
    }
    // Castling needs its squares empty; e1g1 is a king move of two squares, which Chess960 does not have.
    auto board = board960("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9");
    EXPECT_EQ(move_from_str(board.get(), "g1f1"), NULLMOVE);
    auto standard = board960(INITIAL_FEN);
    EXPECT_EQ(move_from_str(standard.get(), "e1g1"), NULLMOVE);
}

// A rook taken at home ends its right, in the FEN and in the key, so that the position is the
// one set up without it.
TEST(Chess960Moves, RightLostWhenTheRookIsTakenOrMoves) {
    struct Case { const char* fen; const char* move; const char* after; };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/7b/1R2K1R1 b GB - 0 1", "h2g1", "4k3/8/8/8/8/8/8/1R2K1b1 w Q - 0 2"},
        {"4k3/8/8/8/8/8/8/1R2K1R1 w GB - 0 1", "g1g2", "4k3/8/8/8/8/8/6R1/1R2K3 b Q - 1 1"},
        {"4k3/8/8/8/8/8/8/1R2K1R1 w GB - 0 1", "e1d1", "4k3/8/8/8/8/8/8/1R1K2R1 b - - 1 1"},
    };
    for (const Case& c : cases) {
        auto board = board960(c.fen);
        const Move move = move_from_str(board.get(), c.move);
        ASSERT_NE(move, NULLMOVE) << c.fen;
        make_move(board.get(), move);
        EXPECT_EQ(fen_of(board.get()), c.after);
        EXPECT_EQ(board->posp->key, board960(c.after)->posp->key) << c.after;
    }
}

// The king may not pass an attacked square, nor end on one that its rook shielded; the rook
// may cross an attacked square.
TEST(Chess960Moves, CastlingThroughAttackRefused) {
    struct Case { const char* fen; const char* castle; bool legal; };
    const Case cases[] = {
        {"4r1k1/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", false},
        {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", "c1b1", false},
        {"1r2k3/8/8/8/8/8/8/R3K3 w A - 0 1", "e1a1", true},
        {"4k3/8/8/8/8/8/8/RK1r4 w A - 0 1", "b1a1", false},
    };
    for (const Case& c : cases) {
        auto board = board960(c.fen);
        const Move move = move_from_str(board.get(), c.castle);
        EXPECT_EQ(move != NULLMOVE && move_is_castle960(move), c.legal) << c.fen;
    }
}

// Divide against Stockfish's go perft with UCI_Chess960: king and rook swapping squares, the
// king that stays, a rook that shielded the king's target.
TEST(Chess960Perft, DivideWhereKingAndRookShareSquares) {
    struct Case { const char* fen; std::map<std::string, uint64_t> moves; };
    const Case cases[] = {
        {"5k2/8/8/8/8/8/8/5KR1 w K - 0 1",
         {{"g1h1", 65}, {"g1g2", 54}, {"g1g3", 57}, {"g1g4", 57}, {"g1g5", 57}, {"g1g6", 57}, {"g1g7", 24},
          {"g1g8", 43}, {"f1e1", 42}, {"f1e2", 66}, {"f1f2", 63}, {"f1g2", 70}, {"f1g1", 64}}},
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1",
         {{"h1h2", 90}, {"h1h3", 95}, {"h1h4", 95}, {"h1h5", 95}, {"h1h6", 95}, {"h1h7", 38}, {"h1h8", 57},
          {"g1f1", 65}, {"g1f2", 110}, {"g1g2", 105}, {"g1h2", 55}, {"g1h1", 48}}},
        {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1",
         {{"b1a1", 65}, {"c1d2", 251}, {"c1c2", 238}, {"c1b2", 134}, {"c1d1", 133}}},
    };
    for (const Case& c : cases) {
        auto board = board960(c.fen);
        EXPECT_EQ(divide(board.get(), 3), c.moves) << c.fen;
    }
}

struct Perft960Line {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;
};

std::vector<Perft960Line> read_perft960() {
    std::ifstream in(std::string(BRINDLE_DATA_DIR) + "/chess960/perft.epd");
    std::vector<Perft960Line> lines;
    for (std::string text; std::getline(in, text);) {
        std::istringstream fields(text);
        Perft960Line line;
        std::getline(fields, line.fen, ';');
        for (std::string item; std::getline(fields, item, ';');) {
            int depth = 0;
            unsigned long long count = 0;
            if (sscanf(item.c_str(), "D%d %llu", &depth, &count) == 2) line.counts.push_back({depth, count});
        }
        if (!line.counts.empty()) lines.push_back(line);
    }
    return lines;
}

// Stockfish's counts (tests/data/chess960/perft.epd): every start position at depth 4, the sample
// and the middle-game positions at depth 5 on the shared count table. The sanitizer builds take
// every 40th start position and the middle-game positions at depth 3.
TEST(Chess960Perft, StockfishCountsFromDataDirectory) {
    const auto lines = read_perft960();
    ASSERT_EQ(lines.size(), 972u) << "no Chess960 perft data in " BRINDLE_DATA_DIR;
    auto board = std::make_unique<Board>();
    for (size_t i = 0; i < lines.size(); i++) {
        const Perft960Line& line = lines[i];
        ASSERT_EQ(fen_to_board(board.get(), line.fen.c_str(), true), 0) << line.fen;
#ifdef BRINDLE_SANITIZED
        if (i < 960 && i % 40 != 0) continue;
        const auto [depth, count] = line.counts[2];
        EXPECT_EQ(perft(board.get(), depth, nullptr), count) << line.fen;
#else
        const auto [depth, count] = line.counts.back();
        EXPECT_EQ(perft_root(board.get(), depth, false, 2), count) << line.fen << " depth " << depth;
#endif
    }
}

}  // namespace
