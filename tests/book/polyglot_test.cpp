// Polyglot books in process: the format's keys against published ones and against books that
// the polyglot program made, the move field, the weighted choice and the checks on opening.
#include <set>
#include <utility>
#include "book/book_support.h"
#include "book/polyglot.h"
#include "book/polyglot_internal.h"

namespace {

uint64_t key_of_fen(const char* fen) {
    auto chess = game_from_fen(fen);
    return polyglot_key(&chess->board);
}

// A move field from coordinate squares and a promotion code.
unsigned pg_move(const char* from, const char* to, unsigned promotion = 0) {
    auto sq = [](const char* s) { return unsigned(s[1] - '1') * 8 + unsigned(s[0] - 'a'); };
    return promotion << 12 | sq(from) << 6 | sq(to);
}

std::string san_of(Board* board, Move move) {
    if (move == NULLMOVE) return "none";
    char san[TEXT_SIZE];
    move_to_san(san, board, move);
    return san;
}

// The SAN moves of a PGN's games, one list per game (the files hold no comments or variations).
std::vector<std::vector<std::string>> pgn_games(const std::string& text) {
    std::vector<std::vector<std::string>> games;
    std::istringstream lines(text);
    std::string line;
    bool in_moves = false;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '[') {
            in_moves = false;
            continue;
        }
        if (!in_moves) games.emplace_back();
        in_moves = true;
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            const size_t dot = w.rfind('.');
            if (dot != std::string::npos) w = w.substr(dot + 1);
            if (w.empty() || w == "1/2-1/2" || w == "1-0" || w == "0-1" || w == "*") continue;
            games.back().push_back(w);
        }
    }
    return games;
}

struct OpenBook {
    explicit OpenBook(const std::string& path) { opened = polyglot_open(path.c_str()) == 0; }
    ~OpenBook() { polyglot_close(); }
    bool opened;
};

std::string data_path(const std::string& name) { return std::string(BRINDLE_DATA_DIR) + "/" + name; }

}  // namespace

// The test keys the format's description publishes, among them a pawn beside the pushed one
// (the file counts) and a pushed pawn with nothing beside it (it does not).
TEST(PolyglotKey, PublishedKeys) {
    const std::vector<std::pair<const char*, uint64_t>> cases = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463B96181691FC9CULL},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823C9B50FD114196ULL},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756B94461C50FB0ULL},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662FAFB965DB29D4ULL},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22A48B5A8E47FF78ULL},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652A607CA3F242C1ULL},
        {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00FDD303C946BDD9ULL},
        {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3C8123EA7B067637ULL},
        {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5C3F9B829B279560ULL},
    };
    for (const auto& [fen, key] : cases) EXPECT_EQ(key_of_fen(fen), key) << fen;
    // The same positions reached by moves, which set the en-passant square themselves.
    EXPECT_EQ(polyglot_key(&position_after("e4 d5 e5 f5")->board), 0x22A48B5A8E47FF78ULL);
    EXPECT_EQ(polyglot_key(&position_after("a4 b5 h4 b4 c4 bxc3 Ra3")->board), 0x5C3F9B829B279560ULL);
}

// The file counts beside a pawn that could take, even when the capture is illegal; a right
// whose rook was taken on its corner is gone, as in FEN.
TEST(PolyglotKey, EnPassantAndCastlingRules) {
    struct Case { const char* what; const char* with; const char* without; uint64_t difference; };
    const uint64_t ep_d = POLYGLOT_RANDOM[POLYGLOT_EN_PASSANT + 3];
    const std::vector<Case> cases = {
        {"capture exposes the king", "8/8/8/K2pP2r/8/8/8/4k3 w - d6 0 1", "8/8/8/K2pP2r/8/8/8/4k3 w - - 0 1", ep_d},
        {"capture is legal", "8/8/8/K2pP3/8/8/8/4k3 w - d6 0 1", "8/8/8/K2pP3/8/8/8/4k3 w - - 0 1", ep_d},
        {"no pawn beside", "8/8/8/K2p3P/8/8/8/4k3 w - d6 0 1", "8/8/8/K2p3P/8/8/8/4k3 w - - 0 1", 0},
        {"a pawn of the pusher's side beside", "8/8/8/K1PpP3/8/8/8/4k3 w - d6 0 1",
         "8/8/8/K1PpP3/8/8/8/4k3 w - - 0 1", ep_d},
    };
    for (const Case& c : cases) EXPECT_EQ(key_of_fen(c.with) ^ key_of_fen(c.without), c.difference) << c.what;
    // White's rook taken on h1: the right falls from the key as it does from the FEN.
    auto taken = position_after("Bxh1", "r3k2r/8/8/8/4b3/8/8/R3K2R b KQkq - 0 1");
    EXPECT_EQ(polyglot_key(&taken->board), key_of_fen("r3k2r/8/8/8/8/8/8/R3K2b w Qkq - 0 2"));
    const uint64_t rook_gone = key_of_fen("rnbqkbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQq - 0 1");
    const uint64_t rook_gone_k = key_of_fen("rnbqkbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(rook_gone, rook_gone_k) << "a FEN right without its rook is dropped";
}

// A book the polyglot program made from drawn games holds every ply of them: each position's key
// finds the move played there, and the games account for every record.
TEST(PolyglotKey, AgreesWithABookMadeFromDrawnGames) {
    OpenBook book(data_path("book/drawn-games.bin"));
    ASSERT_TRUE(book.opened);
    const auto games = pgn_games(data_file("book/drawn-games.pgn"));
    ASSERT_EQ(games.size(), 5u);
    std::set<std::pair<uint64_t, Move>> records;
    for (const auto& game : games) {
        auto chess = game_from_fen(INITIAL_FEN);
        Board* board = &chess->board;
        for (const std::string& san : game) {
            const Move move = san_to_move(board, san.c_str());
            ASSERT_NE(move, NULLMOVE) << san;
            PolyglotMoves moves;
            polyglot_find_moves(board, &moves);
            bool found = false;
            for (int i = 0; i < moves.count; i++) found |= moves.move[i] == move;
            char fen[TEXT_SIZE];
            board_to_fen(board, fen);
            EXPECT_TRUE(found) << san << " in " << fen;
            records.insert({polyglot_key(board), move});
            make_move(board, move);
        }
    }
    EXPECT_EQ(int64_t(records.size()), polyglot_records());
}

// The move field: squares from a1, castling as the king taking its rook, promotion codes.
TEST(PolyglotMove, DecodesTheMoveField) {
    struct Case { const char* fen; unsigned field; const char* san; };
    const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* promotes = "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1";
    const std::vector<Case> cases = {
        {INITIAL_FEN, pg_move("e2", "e4"), "e4"},
        {INITIAL_FEN, pg_move("g1", "f3"), "Nf3"},
        {castles, pg_move("e1", "h1"), "O-O"},
        {castles, pg_move("e1", "a1"), "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", pg_move("e8", "h8"), "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", pg_move("e8", "a8"), "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", pg_move("e1", "h1"), "none"},
        // The king's two steps, which some writers use, castle too.
        {castles, pg_move("e1", "g1"), "O-O"},
        {promotes, pg_move("a7", "a8", 4), "a8=Q"},
        {promotes, pg_move("a7", "a8", 1), "a8=N"},
        {promotes, pg_move("a7", "b8", 2), "axb8=B"},
        {promotes, pg_move("a7", "b8", 3), "axb8=R+"},
        {promotes, pg_move("a7", "a8"), "none"},
        {promotes, pg_move("a7", "a8", 5), "none"},
        {INITIAL_FEN, pg_move("e2", "e5"), "none"},
        {INITIAL_FEN, 0, "none"},
    };
    for (const Case& c : cases) {
        auto chess = game_from_fen(c.fen);
        EXPECT_EQ(san_of(&chess->board, polyglot_move(&chess->board, c.field)), c.san) << c.fen << " " << c.field;
    }
}

TEST(PolyglotPick, ByWeightOrTheHeaviest) {
    PolyglotMoves moves{};
    const int weights[] = {3, 0, 1, 3};
    for (int i = 0; i < 4; i++) {
        moves.move[i] = Move(100 + i);
        moves.weight[i] = weights[i];
        moves.total += weights[i];
    }
    moves.count = 4;
    // r mod 7: 0-2 the first, 3 the third (the second weighs nothing), 4-6 the fourth.
    const Move expected[] = {100, 100, 100, 102, 103, 103, 103};
    for (uint64_t r = 0; r < 7; r++) EXPECT_EQ(polyglot_pick(&moves, r + 7 * 1000, false), expected[r]) << r;
    EXPECT_EQ(polyglot_pick(&moves, 0, true), Move(100)) << "the first of the heaviest";
    moves.weight[0] = moves.weight[2] = moves.weight[3] = 0;
    moves.total = 0;
    EXPECT_EQ(polyglot_pick(&moves, 5, false), NULLMOVE);
    EXPECT_EQ(polyglot_pick(&moves, 5, true), NULLMOVE);
}

// A file is used only when it is whole records in key order; what it was stays closed.
TEST(PolyglotOpen, RefusesFilesThatAreNoBook) {
    ScratchDir dir;
    const std::string good = data_file("book/polyglot-8-plies.bin");
    std::string unsorted = good;
    std::swap_ranges(unsorted.begin(), unsorted.begin() + 16, unsorted.end() - 16);
    struct Case { const char* what; std::string bytes; bool usable; std::string err; };
    const std::vector<Case> cases = {
        {"the book", good, true, ""},
        {"a record short", good.substr(0, good.size() - 1), false,
         "Polyglot book " + dir.path() + "/b.bin is not whole 16-byte records (1487 bytes): not used\n"},
        {"unsorted", unsorted, false, "Polyglot book " + dir.path() + "/b.bin is not sorted by key (record 2): not used\n"},
        {"empty", "", false, "Polyglot book " + dir.path() + "/b.bin is empty: not used\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("b.bin", c.bytes);
        testing::internal::CaptureStderr();
        {
            OpenBook book(data_path("book/drawn-games.bin"));
            ASSERT_TRUE(book.opened);
            EXPECT_EQ(polyglot_open((dir.path() + "/b.bin").c_str()), c.usable ? 0 : -1);
            EXPECT_EQ(polyglot_loaded(), c.usable);
            auto start = game_from_fen(INITIAL_FEN);
            char choice[BOOK_CHOICE_SIZE];
            EXPECT_EQ(polyglot_choose(&start->board, false, choice) != NULLMOVE, c.usable);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(polyglot_open((dir.path() + "/none.bin").c_str()), -1);
    EXPECT_EQ(polyglot_open(dir.path().c_str()), -1);
    EXPECT_EQ(polyglot_open(""), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can't open Polyglot book " + dir.path() + "/none.bin: does not exist\nCan't use " + dir.path() +
                  ": not a regular file\n");
}
