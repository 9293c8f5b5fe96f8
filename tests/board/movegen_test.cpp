/*
 * Holds the move generator against hand-written lists, against the position after each move is
 * made, and against what the engine prints when run as a process. The in-process tests set up a
 * board from a FEN, fill a MoveList and compare coordinate texts, which show moves and their
 * order, or whole move words, which show the flags too. gen_captures and gen_pc_moves are measured
 * by gen_moves, whose own legality is tested by making each move and looking at both kings.
 * Castling gets cases of its own because a right can stay in the key after it has stopped being
 * usable.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/position_support.h"
#include "support/engine_process.h"

namespace {

// Keeps the list's order, so comparing two results compares the order of generation too. The check
// flag does not show in the text; tests that care about it compare move words.
std::vector<std::string> move_texts(const MoveList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.count; i++) texts.push_back(move_text(list.move[i]));
    return texts;
}

std::vector<std::string> legal_moves(const std::string& fen) {
    auto board = board_from_fen(fen);
    MoveList list;
    gen_moves(board.get(), &list);
    return move_texts(list);
}

bool contains(const std::vector<std::string>& moves, const std::string& move) {
    return std::find(moves.begin(), moves.end(), move) != moves.end();
}

TEST(MoveGen, InitialPositionInGenerationOrder) {
    // Single pushes from a to h, then double pushes, then knights. The comparison is exact, so a
    // reordered generator fails here even if its moves are right, and so does the console test
    // further down.
    const std::vector<std::string> expected = {
        "a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "a2a4", "b2b4",
        "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    EXPECT_EQ(legal_moves(INITIAL_FEN), expected);
}

// Kings and castling first, pushes, captures toward a then h, knights, diagonal sliders with the
// queen among them, straight sliders with the queen again.
TEST(MoveGen, GroupsComeInFixedOrder) {
    // Within one piece the targets rise in square number, counted from a8 = 0: d4h8 (7) comes
    // before d4a7 (8), and d4d8 (3) before d4a4 (32). The queen's moves are split, diagonals
    // before the rooks' group and lines at its head, so one piece's moves are not all side by
    // side.
    const std::vector<std::string> expected = {
        "e1d2", "e1e2", "e1f2", "e1d1", "e1f1", "e1g1", "e1c1", "b5b6", "b5a6", "b5c6", "c3d5",
        "c3a4", "c3e4", "c3a2", "c3e2", "c3b1", "c3d1", "d4h8", "d4a7", "d4g7", "d4b6", "d4f6",
        "d4c5", "d4e5", "d4e3", "d4f2", "d4g1", "d4d8", "d4d7", "d4d6", "d4d5", "d4a4", "d4b4",
        "d4c4", "d4e4", "d4f4", "d4g4", "d4h4", "d4d3", "d4d2", "d4d1", "a1a6", "a1a5", "a1a4",
        "a1a3", "a1a2", "a1b1", "a1c1", "a1d1", "h1h8", "h1h7", "h1h6", "h1h5", "h1h4", "h1h3",
        "h1h2", "h1f1", "h1g1"};
    EXPECT_EQ(legal_moves("1k6/8/p1p5/1P6/3Q4/2N5/8/R3K2R w KQ - 0 1"), expected);
}

TEST(MoveGen, ListHoldsAPositionWith218Moves) {
    auto board = board_from_fen("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    MoveList list;
    gen_moves(board.get(), &list);
    // An assertion, as the duplicate check below means something only with the full count: 218
    // texts in a set of 218 leave no room for a repeated move.
    ASSERT_EQ(list.count, 218);
    const std::vector<std::string> texts = move_texts(list);
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), 218u);
}

// A set-up position no game can reach (27 queens) has more moves than the list holds: the
// list stays within its capacity.
TEST(MoveGen, OverfullPositionStaysInsideTheList) {
    auto board = board_from_fen("knQQQQQB/ppQ4Q/QQ5Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQQQQK w - - 0 1");
    MoveList list;
    gen_moves(board.get(), &list);
    // Equality, not just an upper bound: it shows that the position really fills the list and that
    // generation stops at the limit.
    EXPECT_EQ(list.count, MAX_NMOVES);
}

// The first position is mate, the second stalemate. Both give an empty list, so a caller has to
// look at the check state to tell them apart.
TEST(MoveGen, NoMovesInMateAndStalemate) {
    for (const char* fen : {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
                            "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"})
        EXPECT_TRUE(legal_moves(fen).empty()) << fen;
}

// Legality cases: each position must list exactly (or at least / never) the given moves.
struct LegalityCase {
    const char* name;
    const char* fen;
    // present and absent need not cover the whole list; a count closes that gap by ruling out
    // extra moves.
    std::vector<std::string> present;
    std::vector<std::string> absent;
    int count;  // -1: not checked
};

// Some cases turn on more than one square. In "opens the king's rank" b5c6 lifts both the b5 and
// the c5 pawn, so the king on a5 faces the rook on h5, although neither pawn alone is what shields
// it. In the double check, d1 and f1 lie on the rook's rank, seen through the king, and the knight
// covers d2, which leaves e2 and f2. With only b1 attacked O-O-O stays legal, since the king
// crosses d1 and c1 but not b1.
const std::vector<LegalityCase> LEGALITY_CASES = {
    {"double check lists king moves only", "4k3/8/8/8/8/5n2/8/1Q2K2r w - - 0 1",
     {"e1e2", "e1f2"}, {"b1h1", "b1d3"}, 2},
    {"knight check: king moves and captures of the knight", "4k3/8/B7/8/8/3n4/8/4K2R w K - 0 1",
     {"e1d2", "e1e2", "e1d1", "e1f1", "a6d3"}, {"e1f2", "e1g1", "h1h3"}, 5},
    {"slider check blocked or the checker taken", "4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1",
     {"e1d1", "e1f1", "e1d2", "e1f2"}, {"e1g1", "e1c1", "a1a2", "h1h2"}, 4},
    {"file pin: push but no capture", "4r2k/8/8/8/3p4/4P3/8/4K3 w - - 0 1", {"e3e4"}, {"e3d4"}, -1},
    {"diagonal pin: only the pinner is taken", "4k3/8/8/8/7b/8/5P2/4K3 w - - 0 1", {}, {"f2f3", "f2f4"}, -1},
    {"diagonal pin: capture of the pinner", "4k3/8/8/8/8/6b1/5P2/4K3 w - - 0 1", {"f2g3"}, {"f2f3", "f2f4"}, -1},
    {"en passant that opens the king's rank", "8/8/8/KPp4r/8/8/8/7k w - c6 0 1", {"b5b6"}, {"b5c6"}, -1},
    {"en passant with the rook off the rank", "8/8/8/KPp5/7r/8/8/7k w - c6 0 1", {"b5c6", "b5b6"}, {}, -1},
    {"en passant answers a check by the double-stepped pawn", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
     {"e4d3"}, {"e4e3"}, -1},
    {"castling both sides", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", {"e1g1", "e1c1"}, {}, -1},
    {"no castling out of check", "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", {}, {"e1g1", "e1c1"}, -1},
    {"no castling through an attacked square", "4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", {}, {"e1g1"}, -1},
    {"no castling onto an attacked square", "4k3/8/8/8/8/8/2r5/R3K2R w KQ - 0 1", {"e1g1"}, {"e1c1"}, -1},
    {"right given without its rook on the corner", "4k3/8/8/8/8/8/8/R3K1R1 w KQ - 0 1", {"e1c1"}, {"e1g1"}, -1},
    {"right given with a knight on the corner", "4k3/8/8/8/8/8/8/R3K2n w KQ - 0 1",
     {"e1c1"}, {"e1g1"}, -1},
    {"right given without a queen-side rook", "4k3/8/8/8/8/8/8/4K2R w KQ - 0 1",
     {"e1g1"}, {"e1c1"}, -1},
    {"b1 occupied stops the queen side", "4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", {"e1g1"}, {"e1c1"}, -1},
    {"an attack on b1 alone does not", "4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", {"e1c1", "e1g1"}, {}, -1},
    {"black castles to g8 and c8", "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", {"e8g8", "e8c8"}, {}, -1},
    {"king cannot step back along the checking line", "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", {"e1e2"}, {"e1f1"}, -1},
};

TEST(MoveGen, LegalityCases) {
    for (const LegalityCase& c : LEGALITY_CASES) {
        const std::vector<std::string> moves = legal_moves(c.fen);
        for (const std::string& m : c.present) EXPECT_TRUE(contains(moves, m)) << c.name << ": " << m;
        for (const std::string& m : c.absent) EXPECT_FALSE(contains(moves, m)) << c.name << ": " << m;
        if (c.count >= 0) {
            EXPECT_EQ(int(moves.size()), c.count) << c.name;
        }
    }
}

// A move word of one position is no move of another, nor is a word that differs in a flag.
TEST(MoveGen, IsLegalMoveTakesOnlyTheListsWords) {
    // The second board is the first after e2e4, with Black to move, so each of White's opening
    // moves must be refused there.
    auto start = board_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    auto after = board_from_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    MoveList list;
    gen_moves(start.get(), &list);
    for (int i = 0; i < list.count; i++) {
        EXPECT_TRUE(is_legal_move(start.get(), list.move[i])) << move_text(list.move[i]);
        EXPECT_TRUE(list_has_move(&list, list.move[i]));
        EXPECT_FALSE(is_legal_move(after.get(), list.move[i])) << move_text(list.move[i]);
    }
    EXPECT_FALSE(is_legal_move(start.get(), NULLMOVE));
    // Same squares and piece, but the check flag is flipped. Legality is asked of the whole word,
    // so a word with a wrong flag is refused.
    EXPECT_FALSE(is_legal_move(start.get(), list.move[0] ^ CHECK_FLAG));
    MoveList empty{};
    EXPECT_FALSE(list_has_move(&empty, list.move[0]));
}

// The quiescence capture list is the full list's captures, in the same order.
TEST(MoveGen, CapturesAreTheFullListsCapturesInItsOrder) {
    std::ifstream in(std::string(BRINDLE_DATA_DIR) + "/perft/perft.txt");
    ASSERT_TRUE(in) << "no perft data in " BRINDLE_DATA_DIR;
    auto board = std::make_unique<Board>();
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        // The FEN is what stands before the first semicolon; on a line without one, find gives
        // npos and the whole line is taken.
        const std::string fen = line.substr(0, line.find(';'));
        ASSERT_EQ(fen_to_board(board.get(), fen.c_str()), 0) << fen;
        // The two lists are compared only where the side to move is not in check.
        if (board->posp->in_check) continue;
        MoveList all, captures;
        gen_moves(board.get(), &all);
        gen_captures(board.get(), &captures);
        std::vector<Move> expected, got(captures.move, captures.move + captures.count);
        for (int i = 0; i < all.count; i++)
            if (get_capt(all.move[i])) expected.push_back(all.move[i]);
        EXPECT_EQ(got, expected) << fen;
        checked++;
    }
    // Fails if the file gave no position to compare, which would otherwise pass unnoticed.
    EXPECT_GT(checked, 0);
}

// present and absent are looked up after the last of the moves, for the side then to move. That is
// why some lines end in a king move such as b8a8: it hands the turn to the side whose castling is
// in question.
struct CastlingCase {
    const char* name;
    const char* fen;
    std::vector<std::string> moves;  // played first
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// A right ends for good when its rook is taken on the corner, although the key keeps it: another
// rook that reaches the corner does not castle.
const std::vector<CastlingCase> CASTLING_CASES = {
    {"right given without its rook, then the rook comes home", "4k3/8/8/8/8/7R/8/4K3 w K - 0 1",
     {"h3h1", "e8d8"}, {"h1g1"}, {"e1g1"}},
    {"rook taken on h1, the other rook retakes there", "1k6/1b6/8/8/7R/8/8/4K2R b K - 0 1",
     {"b7h1", "h4h1", "b8a8"}, {"h1g1"}, {"e1g1"}},
    {"rook taken on a8 by a promotion, the other rook retakes there", "r3k2r/1P6/8/8/8/8/r7/4K3 w kq - 0 1",
     {"b7a8q", "a2a8", "e1d1"}, {"e8g8"}, {"e8c8"}},
    {"rook taken on a8: the king side still castles", "r3k2r/8/8/8/8/8/6B1/4K3 w kq - 0 1", {"g2a8"},
     {"e8g8"}, {"e8c8"}},
    {"rook taken on h1: the queen side still castles", "4k3/8/8/8/8/8/6b1/R3K2R b KQ - 0 1", {"g2h1"},
     {"e1c1"}, {"e1g1"}},
    {"rook leaves its corner and comes back", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", {"h1h2", "e8d8", "h2h1", "d8e8"},
     {}, {"e1g1"}},
};

TEST(MoveGen, CastlingAfterMoves) {
    for (const CastlingCase& c : CASTLING_CASES) {
        auto board = board_from_fen(c.fen);
        for (const std::string& text : c.moves) {
            const Move m = find_move(board.get(), text);
            // Stops at a text that is not legal, so a mistyped line cannot go on with a null move.
            ASSERT_NE(m, NULLMOVE) << c.name << ": " << text;
            make_move(board.get(), m);
        }
        MoveList list;
        gen_moves(board.get(), &list);
        const std::vector<std::string> moves = move_texts(list);
        for (const std::string& m : c.present) EXPECT_TRUE(contains(moves, m)) << c.name << ": " << m;
        for (const std::string& m : c.absent) EXPECT_FALSE(contains(moves, m)) << c.name << ": " << m;
        EXPECT_TRUE(board_is_ok(board.get())) << c.name;
    }
}

// A FEN written in any position of a game reads back to the same legal moves, also after a rook
// was taken on its corner (the written rights are the usable ones, not the key's).
TEST(MoveGen, WrittenFenReadsBackToTheSameMoves) {
    struct Start {
        std::string fen;
        std::string first;  // "" for none
    };
    std::vector<Start> starts;
    for (const std::string& fen : random_play_starts()) starts.push_back({fen, ""});
    // A rook taken on its corner, with another rook that may come there.
    starts.push_back({"1k6/1b6/8/8/7R/8/8/4K2R b K - 0 1", "b7h1"});
    starts.push_back({"r3k2r/1P6/8/8/8/8/r7/4K3 w kq - 0 1", "b7a8q"});
    std::mt19937 rng(31);
    // Counts positions where a right is still in the key but no longer usable. The two added
    // starts reach that state with their first move, so the final check depends on them and not on
    // the luck of the random games.
    int dead_rights = 0;
    for (const Start& start : starts) {
        for (int game = 0; game < 20; game++) {
            auto board = board_from_fen(start.fen);
            if (!start.first.empty()) make_move(board.get(), find_move(board.get(), start.first));
            for (int ply = 0; ply < 60; ply++) {
                MoveList list;
                gen_moves(board.get(), &list);
                char fen[TEXT_SIZE];
                board_to_fen(board.get(), fen);
                // Compares order as well as content. It stands before the break on an empty list,
                // so the mates and stalemates that end a game are read back too.
                EXPECT_EQ(legal_moves(fen), move_texts(list)) << fen;
                if (board->posp->castle_usable != board->posp->castle_rights) dead_rights++;
                if (list.count == 0) break;
                std::vector<Move> lively;
                for (int i = 0; i < list.count; i++)
                    if (is_lively(list.move[i])) lively.push_back(list.move[i]);
                // If any move passes is_lively, one of those is chosen about half the time;
                // otherwise the pick is among all legal moves. With no lively move the random
                // number is not drawn at all, and the modulo by an empty list is avoided.
                const bool pick_lively = !lively.empty() && rng() % 2 == 0;
                make_move(board.get(), pick_lively ? lively[rng() % lively.size()] : list.move[rng() % unsigned(list.count)]);
            }
        }
    }
    EXPECT_GT(dead_rights, 0) << "no game took a rook on its corner";
}

TEST(MoveGen, PromotionsComeQueenFirstWithTheirOwnCheckFlags) {
    auto board = board_from_fen("8/2k1P3/8/8/8/8/8/4K3 w - - 0 1");
    MoveList list;
    gen_moves(board.get(), &list);
    std::vector<Move> promotions;
    for (int i = 0; i < list.count; i++)
        if (get_prom(list.move[i])) promotions.push_back(list.move[i]);
    ASSERT_EQ(promotions.size(), 4u);
    // The four words stand next to each other in this order, strongest piece first.
    const int order[4] = {QUEEN, ROOK, BISHOP, KNIGHT};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(get_prom(promotions[i]), order[i]);
        // 0x1C0000 covers bits 18 to 20, the promotion piece. With it and the check flag masked
        // out, the four words must agree in squares, moving piece and capture.
        EXPECT_EQ((promotions[i] & ~(CHECK_FLAG | 0x1C0000u)), (promotions[0] & ~(CHECK_FLAG | 0x1C0000u)));
        // With the king on c7 only a knight on e8 gives check, so the flag has to be worked out
        // for each promotion piece and cannot be shared by the four.
        EXPECT_EQ(move_gives_check(promotions[i]), order[i] == KNIGHT) << i;
    }
}

// The move words of the encoding examples, each in a position where the move is legal.
TEST(MoveGen, MoveWords) {
    struct Case {
        const char* fen;
        const char* move;
        Move word;
    };
    // Reading a word from the low end: 6 bits from, 6 bits to, 3 bits each for piece, capture and
    // promotion. 0x1934 is from 52 (e2), to 36 (e4), piece 1, a pawn. In 0x36094DC the six bits
    // from bit 21 hold 27, which is d5, the square of the pawn taken, not the target d6. Castling
    // sits in bits 27 and 28. The two a7a8q words differ only in 0x20000000, the check flag, set
    // when the king is on a1.
    const std::vector<Case> cases = {
        {INITIAL_FEN, "e2e4", 0x1934},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0x8006FBC},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", 0x18006084},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0x36094DC},
        {"8/P7/8/8/8/8/7k/4K3 w - - 0 1", "a7a8q", 0x141008},
        {"8/P7/8/8/8/8/8/k3K3 w - - 0 1", "a7a8q", 0x20141008},
        {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", 0x201610CC},
    };
    for (const Case& c : cases) {
        auto board = board_from_fen(c.fen);
        EXPECT_EQ(find_move(board.get(), c.move), c.word) << c.move;
    }
}

// Discovered checks: the knight leaving the bishop's diagonal checks; the king stepping along
// the rook's file does not, stepping off it does.
TEST(MoveGen, DiscoveredCheckFlags) {
    struct Case {
        const char* fen;
        const char* move;
        bool check;
    };
    // In the en-passant case the rook on h5 sees the king on a5 only once both d5 and c5 are
    // empty, so the test has to count the taken pawn as gone too. For castling it is the rook's
    // new square that matters: e1c1 puts it on d1, which checks a king on d8 but not one on e8.
    const std::vector<Case> cases = {
        {"7k/8/8/8/3N4/8/1B6/4K3 w - - 0 1", "d4b5", true},
        {"7k/8/8/8/3N4/8/1B6/4K3 w - - 0 1", "d4f3", true},
        {"4k3/8/8/8/4K3/8/8/4R3 w - - 0 1", "e4e3", false},
        {"4k3/8/8/8/4K3/8/8/4R3 w - - 0 1", "e4d3", true},
        {"4k3/8/8/8/8/4P3/8/4R1K1 w - - 0 1", "e3e4", false},
        {"4k3/8/8/3p4/4P3/8/8/4R1K1 w - - 0 1", "e4d5", true},
        {"8/8/8/k1pP3R/8/8/8/4K3 w - c6 0 1", "d5c6", true},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
        // The castled rook checks along the first rank, through the square the king left.
        {"8/8/8/8/8/8/8/R3K1k1 w Q - 0 1", "e1c1", true},
        {"8/8/8/8/8/8/8/2k1K2R w K - 0 1", "e1g1", true},
    };
    for (const Case& c : cases) {
        auto board = board_from_fen(c.fen);
        const Move m = find_move(board.get(), c.move);
        ASSERT_NE(m, NULLMOVE) << c.fen << " " << c.move;
        EXPECT_EQ(move_gives_check(m), c.check) << c.fen << " " << c.move;
    }
}

// Over positions from random play: the flag matches the position after the move, every list
// is free of duplicates and null moves, and gen_pc_moves is gen_moves filtered by piece and square.
TEST(MoveGen, PropertiesOverRandomPositions) {
#ifdef BRINDLE_SANITIZED
    const int games = 6;
#else
    const int games = 40;
#endif
    for (const std::string& fen : random_positions(games, 80, 777)) {
        auto board = board_from_fen(fen);
        MoveList list;
        gen_moves(board.get(), &list);
        std::set<Move> seen;
        for (int i = 0; i < list.count; i++) {
            const Move m = list.move[i];
            EXPECT_NE(m, NULLMOVE);
            // insert reports false for a word already in the set, so this is the duplicate check.
            EXPECT_TRUE(seen.insert(m).second) << fen;
            make_move(board.get(), m);
            // make_move has passed the turn, so color ^ 1 is the side that just moved. Its king
            // must not be attacked, which is what makes the move legal; the next line asks the
            // same of the other king and compares it with the flag set before the move.
            EXPECT_FALSE(king_attacked(board.get(), board->color ^ 1)) << fen << " " << move_text(m);
            EXPECT_EQ(move_gives_check(m), king_attacked(board.get(), board->color)) << fen << " " << move_text(m);
            undo_move(board.get());
        }
        const int ep_sq = board->posp->ep_sq;
        for (int type = PAWN; type <= KING; type++) {
            for (int to = 0; to < 64; to++) {
                MoveList pc;
                gen_pc_moves(board.get(), &pc, type, to);
                MoveList expected;
                // The list is a plain local, so its count has to be set before anything is
                // appended.
                expected.count = 0;
                // Adding 8 goes one rank down the board: with White to move and ep_sq d6 (19) the
                // pawn stands on d5 (27). With ep_sq 0 and Black to move this is -8, so ep_sq must
                // be tested before the mailbox is read.
                const int pawn_sq = board->color == WHITE ? ep_sq + 8 : ep_sq - 8;
                // Asking for the en-passant square or for the pawn that may be taken there
                // gives the same list: both captures of that pawn.
                const bool ep_request = type == PAWN && ep_sq != 0 && (to == ep_sq || to == pawn_sq) &&
                                        board->mailbox[pawn_sq] == PAWN;
                // Filters the full list in its own order, so gen_pc_moves must give the same moves
                // in the same sequence.
                for (int i = 0; i < list.count; i++) {
                    const Move m = list.move[i];
                    const bool square_fits = ep_request ? (get_to(m) == ep_sq || get_to(m) == pawn_sq) : get_to(m) == to;
                    if (get_pc(m) == type && square_fits) expected.move[expected.count++] = m;
                }
                EXPECT_EQ(move_texts(pc), move_texts(expected)) << fen << " type " << type << " to " << to;
                // Texts hide the check flag, so the words are compared as well; both counts bound
                // the loop in case the lists differ in length.
                for (int i = 0; i < pc.count && i < expected.count; i++) EXPECT_EQ(pc.move[i], expected.move[i]);
            }
        }
    }
}

TEST(MoveGen, PawnRequestOnTheEnPassantSquare) {
    auto board = board_from_fen("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
    MoveList list;
    gen_pc_moves(board.get(), &list, PAWN, square("d6"));
    // Captures toward the a-file come first, so e5d6 stands before c5d6.
    EXPECT_EQ(move_texts(list), (std::vector<std::string>{"e5d6", "c5d6"}));
    board = board_from_fen("4k3/8/8/3pP3/2P5/8/8/4K3 w - d6 0 1");
    gen_pc_moves(board.get(), &list, PAWN, square("d6"));
    // c4d5 does not land on d6, but it takes the same pawn, so a request for the en-passant square
    // returns it too.
    EXPECT_EQ(move_texts(list), (std::vector<std::string>{"e5d6", "c4d5"}));
}

TEST(MoveGen, AttackedSquaresLookThroughTheEnemyKing) {
    auto board = board_from_fen("7k/8/8/8/r3K3/8/8/8 w - - 0 1");
    // The rook on a4 must reach f4 and h4 behind the king on e4. If the king blocked the ray, f4
    // would look free and the king could step back along the line of check.
    const Bitboard att = attacked_squares(board.get(), BLACK);
    for (const char* sq : {"b4", "d4", "e4", "f4", "h4", "a1", "a8", "g8", "g7", "h7"})
        EXPECT_TRUE(att & sq_bit[square(sq)]) << sq;
    for (const char* sq : {"e3", "e5", "b3", "f5"}) EXPECT_FALSE(att & sq_bit[square(sq)]) << sq;
}

TEST(MoveGenDeath, InvalidPieceTypeIsFatal) {
    auto board = board_from_fen(INITIAL_FEN);
    MoveList list;
    // 7 is one past KING. EXPECT_EXIT runs the call in a child process, so the exit does not end
    // the test program, and matches the message against what the child writes to stderr.
    EXPECT_EXIT(gen_pc_moves(board.get(), &list, 7, square("e4")), testing::ExitedWithCode(1),
                "gen_pc_moves: invalid piece type");
}

}  // namespace

namespace {

TEST(PrintMoves, InitialPositionAtTheConsole) {
    const EngineResult r = run_engine("printmoves\nquit\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = "White(1): Legal moves in the current position:\n";
    for (const char* move : {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "a2a4", "b2b4",
                             "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"})
        expected += std::string("  ") + move + "\n";
    // The closing prompt is the one at which quit is read.
    expected += "20 moves in total.\nWhite(1): ";
    EXPECT_EQ(after_startup(r.out), expected);
}

// The user's view of a castling right read without its rook: the rook comes home, no O-O.
TEST(PrintMoves, NoCastlingWithARightGivenWithoutItsRook) {
    // force keeps the engine from answering with moves of its own, so both sides' moves come from
    // the script.
    const EngineResult r = run_engine("force\nsetboard 4k3/8/8/8/8/7R/8/4K3 w K - 0 1\nh3h1\ne8d8\nprintmoves\ne1g1\nquit\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = "White(2): Legal moves in the current position:\n";
    for (const char* move : {"e1d2", "e1e2", "e1f2", "e1d1", "e1f1", "h1h8", "h1h7", "h1h6", "h1h5", "h1h4", "h1h3",
                             "h1h2", "h1f1", "h1g1"})
        expected += std::string("  ") + move + "\n";
    // 14 is five king steps plus nine rook moves: seven up the h-file, and f1 and g1.
    expected += "14 moves in total.\nWhite(2): Illegal move: e1g1\nWhite(2): ";
    const size_t at = r.out.find("White(2): Legal moves");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at), expected);
    // The FEN shown after h3h1 has no castling right, although the one read in had K: the rook
    // that came to h1 later does not revive it.
    EXPECT_NE(r.out.find("\nFen: 4k3/8/8/8/8/8/8/4K2R b - - 1 1\n"), std::string::npos) << r.out;
}

// Under a GUI: after a rook was taken on h1 and the other rook came there, O-O is refused; where
// the right is real it is played.
TEST(PrintMoves, CastlingOverPipesAfterACornerCapture) {
    struct Case {
        const char* what;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"rook taken on its corner", "setboard 1k6/1b6/8/8/7R/8/8/4K2R b K - 0 1\nb7h1\nh4h1\nb8a8\ne1g1\n",
         "White(1): \nIllegal move: e1g1\npong 1\n"},
        {"right with its own rook", "setboard 1k6/8/8/8/7R/8/8/4K2R w K - 0 1\ne1g1\n", "White(1): \npong 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // pong 1 marks the point where the earlier commands are done. An accepted castling move
        // prints nothing in between, so the second case expects the pong straight after the prompt
        // line.
        const EngineResult r = run_engine(std::string("xboard\nforce\n") + c.input + "ping 1\nquit\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(after_startup(r.out), c.output);
    }
}

}  // namespace
