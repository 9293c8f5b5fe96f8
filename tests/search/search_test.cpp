#include <sstream>
#include <utility>

#include "search_support.h"
#include "shell/text_match.h"

namespace {

int node_search(Chess* chess, int alpha, int beta, int depth, int pv_node) {
    PvLine line;
    return search(chess, alpha, beta, depth, pv_node, pv_node ? &line : nullptr);
}

// The slot of the board's key, decoded into a copy that the next call overwrites.
const HashEntry* slot_of(const Board* board) {
    static HashEntry copy;
    copy = hash_read(hash_index(board->posp->key));
    return &copy;
}

// Black to move; every move (h6, h5) allows Re8 mate.
const char* const MATED_NEXT = "k7/p1K4p/P7/8/8/8/8/4R3 b - - 0 1";

TEST(SearchDraws, FiftyMoveRuleBeatsMate) {
    // Rh8 is mate, but it is the hundredth half-move without a capture or pawn move.
    auto chess = chess_from_fen("k7/8/1K6/8/8/8/8/7R w - - 99 80");
    play(chess.get(), {"Rh8#"});
    ASSERT_EQ(chess->board.posp->fifty, 100);
    prepare_node(chess.get(), 1);
    EXPECT_EQ(node_search(chess.get(), -MATE_SCORE, MATE_SCORE, 2, 1), 0);
}

TEST(SearchDraws, SingleRepetitionIncludingGameHistory) {
    // White is a queen up, but the last move brings back the first position of the game.
    auto chess = chess_from_fen("4k3/8/8/8/8/8/8/3QK1N1 w - - 0 1");
    play(chess.get(), {"Nf3", "Kf7", "Ng1", "Ke8"});
    prepare_node(chess.get(), 1);
    EXPECT_EQ(node_search(chess.get(), -MATE_SCORE, MATE_SCORE, 3, 1), 0);
    // Another king move makes a new position, and White's advantage shows.
    chess = chess_from_fen("4k3/8/8/8/8/8/8/3QK1N1 w - - 0 1");
    play(chess.get(), {"Nf3", "Kf7", "Ng1", "Ke6"});
    prepare_node(chess.get(), 1);
    EXPECT_GT(node_search(chess.get(), -MATE_SCORE, MATE_SCORE, 3, 1), 500);
}

TEST(SearchRules, InsufficientMaterialCapsTheWindow) {
    auto chess = chess_from_fen("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
    prepare_node(chess.get());
    ASSERT_GT(evaluate(&chess->search_board), 50);
    // beta 50 becomes 0: the stand-pat fails high against 0, not 50.
    EXPECT_EQ(qsearch(chess.get(), -20, 50, 0), 0);
    EXPECT_EQ(qsearch(chess.get(), 10, 50, 0), 0);
    EXPECT_EQ(chess->sd.qnodes, 2u);
    EXPECT_EQ(node_search(chess.get(), -20, 50, 2, 0), 0);
    // With a pawn the knight side can still win.
    chess = chess_from_fen("4k3/8/8/8/8/8/P7/4K1N1 w - - 0 1");
    prepare_node(chess.get());
    EXPECT_EQ(qsearch(chess.get(), -20, 50, 0), 50);
}

TEST(SearchRules, MatedThreePliesFromRootWhateverTheWindow) {
    // The pawn keeps the insufficient-material cap out of the way.
    auto chess = chess_from_fen("k6R/7p/1K6/8/8/8/8/8 b - - 0 1");
    const int windows[][2] = {{-MATE_SCORE, MATE_SCORE}, {0, 100}, {-29999, -29998}, {-100, -50}};
    for (const auto& w : windows) {
        prepare_node(chess.get(), 3);
        EXPECT_EQ(node_search(chess.get(), w[0], w[1], 2, 0), -29997) << w[0];
        EXPECT_EQ(node_search(chess.get(), w[0], w[1], 2, 1), -29997) << w[0];
        EXPECT_EQ(qsearch(chess.get(), w[0], w[1], -3), -29997) << w[0];
    }
    prepare_node(chess.get(), 5);
    EXPECT_EQ(qsearch(chess.get(), -100, 100, -1), -29995);
}

TEST(SearchRules, QuiescenceTerminals) {
    // Stalemate at the first quiescence ply, below the stand-pat test.
    auto chess = chess_from_fen("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1");
    prepare_node(chess.get());
    EXPECT_EQ(qsearch(chess.get(), -100, 100, 0), 0);
    // Far from the root the raw evaluation comes back, check or not.
    chess = chess_from_fen("k6R/8/1K6/8/8/8/8/8 b - - 0 1");
    prepare_node(chess.get(), MAX_SEARCH_DIST);
    EXPECT_EQ(qsearch(chess.get(), -100, 100, -4), evaluate(&chess->search_board));
    // A stand-pat at or above beta returns beta.
    chess = chess_from_fen("4k3/8/8/8/8/8/P7/Q3K3 w - - 0 1");
    prepare_node(chess.get());
    EXPECT_EQ(qsearch(chess.get(), -100, 100, -1), 100);
    // Below the first ply without captures the (raised) alpha comes back.
    EXPECT_EQ(qsearch(chess.get(), -5000, 5000, -1), evaluate(&chess->search_board));
}

TEST(SearchRules, QuiescenceSkipsLosingCapturesTriesChecksOnFirstPly) {
    // Qxd5 loses the queen to exd5; Qh5+ is a quiet check.
    auto chess = chess_from_fen("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
    prepare_node(chess.get());
    qsearch(chess.get(), -5000, 5000, -1);
    EXPECT_EQ(chess->sd.qnodes, 1u);
    prepare_node(chess.get());
    qsearch(chess.get(), -5000, 5000, 0);
    EXPECT_GT(chess->sd.qnodes, 1u);
}

TEST(SearchRules, UpperBoundStoredWithAlphaAfterMateDistanceRule) {
    auto chess = chess_from_fen(MATED_NEXT);
    prepare_node(chess.get(), 1);
    EXPECT_EQ(node_search(chess.get(), -MATE_SCORE, MATE_SCORE, 2, 1), -29997);
    const HashEntry* e = slot_of(&chess->search_board);
    EXPECT_EQ(e->key, chess->search_board.posp->key);
    EXPECT_EQ(e->type, HASH_UPPER);
    EXPECT_EQ(e->score, -29998);
}

TEST(SearchTable, ExactEntryEndsOnlyNonPvNodes) {
    auto chess = chess_from_fen(MATED_NEXT);
    prepare_node(chess.get(), 1);
    hash_store(20, 777, HASH_EXACT, chess->search_board.posp->key, NULLMOVE, 0);
    EXPECT_EQ(node_search(chess.get(), -MATE_SCORE, MATE_SCORE, 2, 0), 777);
    EXPECT_EQ(chess->sd.hash_hits, 1u);
    hash_store(20, 777, HASH_EXACT, chess->search_board.posp->key, NULLMOVE, 0);
    prepare_node(chess.get(), 1);
    EXPECT_EQ(node_search(chess.get(), -MATE_SCORE, MATE_SCORE, 2, 1), -29997);
    EXPECT_GE(chess->sd.hash_hits, 1u);
}

struct NullCase {
    const char* name;
    const char* fen;
    const char* first;  // a move played before the node, or null (the node is then the FEN)
    int depth, pv_node, beta;
    bool tried;
};

void PrintTo(const NullCase& c, std::ostream* os) { *os << c.name; }

class SearchNullMove : public ::testing::TestWithParam<NullCase> {};

// A null move that fails high leaves a lower bound without a move for the node.
TEST_P(SearchNullMove, Conditions) {
    const NullCase& c = GetParam();
    auto chess = chess_from_fen(c.fen);
    if (c.first) play(chess.get(), {c.first});
    prepare_node(chess.get(), 1);
    node_search(chess.get(), c.beta - 1, c.beta, c.depth, c.pv_node);
    const HashEntry* e = slot_of(&chess->search_board);
    ASSERT_EQ(e->key, chess->search_board.posp->key);
    EXPECT_EQ(e->type == HASH_LOWER && e->move == NULLMOVE, c.tried);
}

const char* const QUEEN_ROOK_UP = "3k4/8/8/8/8/8/8/QR2K3 b - - 0 1";
const char* const BISHOP_UP = "3k4/p7/P7/8/8/8/8/1B2K3 b - - 0 1";
const char* const KNIGHT_UP = "3k4/p7/P7/8/8/8/8/1N2K3 b - - 0 1";

const NullCase null_cases[] = {
    {"Tried", QUEEN_ROOK_UP, "Ke8", 3, 0, 100, true},
    {"NotAtDepthTwo", QUEEN_ROOK_UP, "Ke8", 2, 0, 100, false},
    {"NotAtPvNode", QUEEN_ROOK_UP, "Ke8", 3, 1, 100, false},
    {"NotRightAfterNullMove", "4k3/8/8/8/8/8/8/QR2K3 w - - 0 1", nullptr, 3, 0, 100, false},
    {"NotInCheck", "3k4/8/8/8/8/8/7r/QR2K3 b - - 0 1", "Rh1+", 3, 0, 100, false},
    {"NotWhenBetaIsMateScore", QUEEN_ROOK_UP, "Ke8", 3, 0, 29745, false},
    {"NotBelowBetaByEvaluation", QUEEN_ROOK_UP, "Ke8", 3, 0, 5000, false},
    {"LoneBishopIsEnough", BISHOP_UP, "Kc8", 3, 0, 0, true},
    {"LoneKnightIsNot", KNIGHT_UP, "Kc8", 3, 0, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SearchNullMove, ::testing::ValuesIn(null_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct DepthCase {
    const char* name;
    const char* fen;
    const char* first;  // played before the node, or null
    const char* child;  // the node's move whose stored depth is looked at, or null for the node
    int depth, pv_node, alpha, beta;
    int stored_depth;
    const char* hash_move = nullptr;  // the node's move in the table before the search
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class SearchExtensions : public ::testing::TestWithParam<DepthCase> {};

TEST_P(SearchExtensions, StoredDepth) {
    const DepthCase& c = GetParam();
    auto chess = chess_from_fen(c.fen);
    if (c.first) play(chess.get(), {c.first});
    prepare_node(chess.get(), 1);
    Board* board = &chess->search_board;
    if (c.hash_move)
        hash_store(1, 0, HASH_LOWER, board->posp->key, san(board, c.hash_move), 0);
    node_search(chess.get(), c.alpha, c.beta, c.depth, c.pv_node);
    if (c.child) make_move(board, san(board, c.child));
    const HashEntry* e = slot_of(board);
    ASSERT_EQ(e->key, board->posp->key);
    EXPECT_EQ(e->depth, c.stored_depth);
}

const char* const LOSING_RECAPTURE = "4k3/p4b2/2p5/3N4/8/8/P7/3RK3 b - - 0 1";
const char* const ROOK_CHECK = "4k3/p7/P7/8/8/8/8/4K2R b - - 0 1";

const DepthCase depth_cases[] = {
    {"SingleReply", "k7/8/8/8/8/8/1r6/K1r5 w - - 0 1", nullptr, nullptr, 2, 1, -MATE_SCORE,
     MATE_SCORE, 3},
    {"QuietCheckKeepsDepth", ROOK_CHECK, "Kd8", "Rh8+", 2, 1, -MATE_SCORE, MATE_SCORE, 2},
    {"QuietMoveLosesAPly", ROOK_CHECK, "Kd8", "Rh2", 2, 1, -MATE_SCORE, MATE_SCORE, 1},
    {"PawnToSeventhKeepsDepth", "4k3/8/P7/8/8/8/8/4K3 b - - 0 1", "Kd8", "a7", 2, 1, -MATE_SCORE,
     MATE_SCORE, 2},
    {"RecaptureKeepsDepth", "4k3/p7/5n2/3N4/8/2N5/P7/4K3 b - - 0 1", "Nxd5", "Nxd5", 2, 1,
     -MATE_SCORE, MATE_SCORE, 2},
    // Rook takes bishop after bishop took knight: like for like, but a losing exchange...
    {"LosingRecaptureLosesAPly", LOSING_RECAPTURE, "Bxd5", "Rxd5", 2, 1, -MATE_SCORE, MATE_SCORE, 1},
    // ...unless it is the hash move, whose ordering score is positive.
    {"RecaptureAsHashMoveKeepsDepth", LOSING_RECAPTURE, "Bxd5", "Rxd5", 2, 1, -MATE_SCORE,
     MATE_SCORE, 2, "Rxd5"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SearchExtensions, ::testing::ValuesIn(depth_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Fail-hard null-window searches rarely see a mate, but a table entry after the null move can
// show one: the node then searches, and stores, one ply deeper.
TEST(SearchExtensions, MateThreatAfterNullMove) {
    for (bool threat : {false, true}) {
        auto chess = chess_from_fen(QUEEN_ROOK_UP);
        play(chess.get(), {"Ke8"});
        prepare_node(chess.get(), 1);
        Board* board = &chess->search_board;
        make_null_move(board);
        if (threat) hash_store(20, score_to_hash(29990, 2), HASH_EXACT, board->posp->key, NULLMOVE, 0);
        undo_null_move(board);
        node_search(chess.get(), 99, 100, 3, 0);
        const HashEntry* e = slot_of(board);
        ASSERT_EQ(e->key, board->posp->key);
        EXPECT_EQ(e->depth, threat ? 4 : 3);
        EXPECT_EQ(e->move == NULLMOVE, !threat);
    }
}

TEST(SearchPruning, FutilitySkipsLaterQuietMoves) {
    // White is a queen down with five plain king moves and nothing else.
    auto chess = chess_from_fen("q3k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1");
    MoveList list;
    gen_moves(&chess->board, &list);
    ASSERT_EQ(list.count, 5);
    prepare_node(chess.get(), 1);
    EXPECT_EQ(node_search(chess.get(), 0, 1, 1, 0), 0);
    EXPECT_EQ(chess->sd.nodes, 2u);  // the node and its first move
    const HashEntry* e = slot_of(&chess->search_board);
    EXPECT_EQ(e->type, HASH_UPPER);
    EXPECT_EQ(e->move, list.move[0]);
    // Principal-variation nodes search every move.
    prepare_node(chess.get(), 1);
    node_search(chess.get(), 0, 1, 1, 1);
    EXPECT_EQ(chess->sd.nodes, 6u);
}

TEST(SearchPruning, LateQuietMovesAreReduced) {
    // Every king move fails low; from the fourth on they are searched one ply shallower.
    auto chess = chess_from_fen("q3k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1");
    prepare_node(chess.get(), 1);
    node_search(chess.get(), 0, 1, 3, 0);
    MoveList list;
    gen_moves(&chess->board, &list);
    ASSERT_EQ(list.count, 5);
    std::vector<int> depths;
    for (int i = 0; i < list.count; i++) {
        make_move(&chess->board, list.move[i]);
        const HashEntry* e = slot_of(&chess->board);
        depths.push_back(e->key == chess->board.posp->key ? e->depth : -1);
        undo_move(&chess->board);
    }
    EXPECT_EQ(depths, (std::vector<int>{2, 2, 2, 1, 1}));
}

TEST(SearchStop, UnwindsWithoutStoring) {
    auto chess = chess_from_fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    for (uint64_t before : {1023u, 1024u - 300u}) {
        hash_clear();
        prepare_node(chess.get());
        chess->sd.nodes = before;
        chess->sd.hard_limit = 0;  // already passed
        const uint64_t key = chess->search_board.posp->key;
        EXPECT_EQ(node_search(chess.get(), -MATE_SCORE, MATE_SCORE, 6, 1), VAL_NONE);
        EXPECT_EQ(chess->sd.stop, 1);
        EXPECT_EQ(chess->sd.nodes, 1024u);
        EXPECT_NE(slot_of(&chess->search_board)->key, key);
        EXPECT_EQ(chess->search_board.posp->key, key);
        EXPECT_EQ(chess->search_board.nmoves, chess->board.nmoves);
        EXPECT_TRUE(board_is_ok(&chess->search_board));
        // Once stopped, every call returns at once.
        EXPECT_EQ(node_search(chess.get(), -MATE_SCORE, MATE_SCORE, 6, 1), VAL_NONE);
        EXPECT_EQ(chess->sd.nodes, 1024u);
    }
}

struct LimitCase {
    const char* name;
    const char* fen;
    int64_t deadline_in;  // ms from now, or 0 for no deadline
    int time_increment, moves_per_tc, in_book, analyze;
    int64_t soft, hard;  // ms from now
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class SearchTimeLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SearchTimeLimits, FromClockFields) {
    const LimitCase& c = GetParam();
    auto chess = chess_from_fen(c.fen);
    const int64_t now = 5000000;
    chess->clock_deadline = c.deadline_in ? now + c.deadline_in : 0;
    chess->time_increment = c.time_increment;
    chess->moves_per_tc = c.moves_per_tc;
    chess->in_book = c.in_book;
    chess->analyze = c.analyze;
    SearchData sd{};
    set_time_limits(chess.get(), &sd, now);
    if (c.analyze) {
        EXPECT_EQ(sd.soft_limit, INT64_MAX);
        EXPECT_EQ(sd.hard_limit, INT64_MAX);
    } else {
        EXPECT_EQ(sd.soft_limit - now, c.soft);
        EXPECT_EQ(sd.hard_limit - now, c.hard);
    }
}

const char* const PLY0 = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const PLY1 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
const char* const PLY78 = "4k3/8/8/8/8/8/8/4K3 w - - 0 40";
const char* const PLY80 = "4k3/8/8/8/8/8/8/4K3 w - - 0 41";

const LimitCase limit_cases[] = {
    {"SecondsPerMove", PLY0, 0, 4800, 0, 0, 0, 4800, 4800},
    {"ConsoleDefault", PLY0, 0, 2000, 0, 0, 0, 2000, 2000},
    {"FortyMovesInFiveMinutes", PLY0, 300000, 0, 40, 0, 0, 7480, 44880},
    {"FortyMovesInFiveMinutesBlack", PLY1, 300000, 0, 40, 0, 0, 7480, 44880},
    {"Incremental", PLY0, 60000, 2000, 0, 0, 0, 3315, 9890},
    {"FirstSearchAfterBook", PLY0, 60000, 2000, 0, 1, 0, 4630, 17780},
    {"LastMoveOfPeriod", PLY78, 60000, 0, 40, 0, 0, 59200, 59200},
    {"NewPeriod", PLY80, 60000, 0, 40, 0, 0, 1480, 8880},
    {"DeadlineAlmostReached", PLY0, 500, 0, 0, 0, 0, -6, -300},
    {"Analyze", PLY0, 60000, 2000, 0, 0, 1, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, SearchTimeLimits, ::testing::ValuesIn(limit_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SearchDriver, MateScoresAndSidesPointOfView) {
    struct Case {
        const char* fen;
        int max_depth;
        int score;  // White's point of view
        const char* move;
    };
    const Case cases[] = {
        {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 2, 29999, "h1h8"},
        {"7r/8/8/8/8/1k6/8/K7 b - - 0 1", 2, -29999, "h8h1"},
        {"r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1", 4, 29997, "b2b8"},
        {MATED_NEXT, 3, 29998, nullptr},
        // A deep mate that is easy to take for a false one: after the forced Kd8, Kg7 mates in
        // five whatever Black does (a full-width mate search and a strong engine agree), and
        // depth 7 reaches it through the check and seventh-rank extensions.
        {"4k3/5Q1P/4p1K1/pp1p2P1/5P2/7q/1P6/8 b - - 1 61", 7, 29988, "e8d8"},
    };
    for (const Case& c : cases) {
        auto chess = chess_from_fen(c.fen);
        chess->max_depth = c.max_depth;
        EXPECT_EQ(search_root(chess.get(), NULLMOVE), c.score) << c.fen;
        EXPECT_EQ(chess->sd.depth, c.max_depth);
        if (c.move) {
            EXPECT_EQ(move_text(chess->sd.best_move), c.move) << c.fen;
        }
    }
}

// A depth-1 iteration searches a root move at depth 1 only when the root extends it; an
// unextended move goes straight to the quiescence search, which stores nothing.
TEST(SearchDriver, RootExtensions) {
    struct Case {
        const char* fen;
        const char* move;
        bool extended;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/4p3/8/K7 b - - 0 1", "e2", true},
        {"k7/8/4P3/8/8/8/8/4K3 w - - 0 1", "e7", true},
        {"4k3/8/8/8/8/8/8/K6R w - - 0 1", "Rh8+", true},
        {"4k3/8/8/8/8/4p3/8/K7 b - - 0 1", "Kd7", false},
    };
    for (const Case& c : cases) {
        auto chess = chess_from_fen(c.fen);
        chess->max_depth = 1;
        search_root(chess.get(), NULLMOVE);
        Board* board = &chess->board;
        make_move(board, san(board, c.move));
        const HashEntry* e = slot_of(board);
        EXPECT_EQ(e->key == board->posp->key && e->depth == 1, c.extended) << c.fen << " " << c.move;
    }
}

// The growth of the last iteration: all main nodes over those before it; after a single
// iteration there is no divisor and the node count itself is the figure.
TEST(SearchDriver, BranchingFactor) {
    const char* fen = "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1";
    uint64_t nodes[4] = {0, 0, 0, 0};
    for (int depth = 1; depth <= 3; depth++) {
        auto chess = chess_from_fen(fen);
        chess->max_depth = depth;
        search_root(chess.get(), NULLMOVE);
        nodes[depth] = chess->sd.nodes;
        const double expected = depth == 1 ? double(nodes[1]) : double(nodes[depth]) / double(nodes[depth - 1]);
        EXPECT_DOUBLE_EQ(chess->sd.branching_factor, expected) << depth;
    }
}

TEST(SearchDriver, StopMoveEndsDeepening) {
    auto chess = chess_from_fen("r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1");
    const Move solution = san(&chess->board, "Qb8+");
    search_root(chess.get(), solution);
    EXPECT_EQ(chess->sd.best_move, solution);
    EXPECT_LT(chess->sd.depth, 6);
    EXPECT_EQ(chess->sd.stop, 0);
}

TEST(SearchDriver, NoIterationBelowDepthOne) {
    auto chess = chess_from_fen(PLY0);
    chess->max_depth = 0;
    EXPECT_EQ(search_root(chess.get(), NULLMOVE), 0);
    EXPECT_EQ(chess->sd.best_move, NULLMOVE);
    EXPECT_EQ(chess->sd.nodes, 0u);
    EXPECT_EQ(chess->sd.branching_factor, 0.0);
}

TEST(SearchDriver, StoppedFirstIterationStillGivesLegalMove) {
    // Queens on open boards: checks everywhere keep the first iteration deep.
    const char* fen = "k7/1q1q1q2/8/8/8/8/2Q1Q1Q1/7K w - - 0 1";
    auto chess = chess_from_fen(fen);
    chess->max_depth = 1;
    search_root(chess.get(), NULLMOVE);
    ASSERT_GE(chess->sd.nodes, 1024u) << "the first iteration must reach a clock check";

    chess = chess_from_fen(fen);
    chess->clock_deadline = get_ms();  // the hard limit lies in the past
    search_root(chess.get(), NULLMOVE);
    EXPECT_EQ(chess->sd.depth, 1);
    EXPECT_EQ(chess->sd.stop, 1);
    MoveList list;
    gen_moves(&chess->board, &list);
    bool legal = false;
    for (int i = 0; i < list.count; i++) legal |= list.move[i] == chess->sd.best_move;
    EXPECT_TRUE(legal) << move_text(chess->sd.best_move);
}

TEST(SearchDriver, ThinkingLines) {
    auto chess = chess_from_fen("r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1");
    chess->max_depth = 4;
    chess->post = 1;
    testing::internal::CaptureStdout();
    search_root(chess.get(), NULLMOVE);
    std::string out = testing::internal::GetCapturedStdout();
    // Depth 1 is never printed; the mate shows from depth 3 with its line of SAN moves.
    bool found = false;
    find_group(out, "^( 2  [+-][0-9]+\\.[0-9]{2}  00:0[0-9]  [ 0-9]{9}[0-9] ( [^ \n]+)+\n)", &found);
    EXPECT_TRUE(found) << out;
    EXPECT_NE(out.find(" 3  +299.97  00:0"), std::string::npos) << out;
    EXPECT_NE(out.find(" Qb8+ Rxb8 Rxb8#\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(" 1  "), std::string::npos) << out;

    chess = chess_from_fen("r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1");
    chess->max_depth = 3;
    chess->post = 1;
    chess->protocol = PROTO_XBOARD;
    testing::internal::CaptureStdout();
    search_root(chess.get(), NULLMOVE);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(full_match(out, "2 -?[0-9]+ [0-9]+ [0-9]+( [^ \n]+)+\n3 100002 [0-9]+ [0-9]+ Qb8\\+ Rxb8 Rxb8#\n"));
}

// Mates in moves, the way the interface shows them; bitbase and plain scores pass unchanged.
TEST(SearchDriver, XboardScoreOfMates) {
    const std::pair<int, int> cases[] = {
        {29999, 100001}, {29998, 100001}, {29997, 100002}, {29996, 100002}, {29745, 100128},
        {-29998, -100001}, {-29997, -100001}, {-29996, -100002}, {-30000, -100000}, {-29745, -100127},
        {29744, 29744}, {-29744, -29744}, {5001, 5001}, {-9000, -9000}, {0, 0}, {35, 35}, {-120, -120},
    };
    for (const auto& [score, shown] : cases) EXPECT_EQ(xboard_score(score), shown) << score;
}

// The xboard time field is in centiseconds: no line can show more than the whole search took.
TEST(SearchDriver, XboardThinkingTimeInCentiseconds) {
    auto chess = chess_from_fen("r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1");
    chess->time_increment = 500;
    chess->post = 1;
    chess->protocol = PROTO_XBOARD;
    testing::internal::CaptureStdout();
    const int64_t start = get_ms();
    search_root(chess.get(), NULLMOVE);
    const int64_t took = get_ms() - start;
    std::istringstream out(testing::internal::GetCapturedStdout());
    std::string line;
    int lines = 0;
    while (std::getline(out, line)) {
        int depth = 0, score = 0;
        long long centiseconds = -1;
        ASSERT_EQ(sscanf(line.c_str(), "%d %d %lld", &depth, &score, &centiseconds), 3) << line;
        EXPECT_LE(centiseconds, took / 10) << line;
        lines++;
    }
    EXPECT_GT(lines, 2);
}

TEST(SearchDriver, StatisticsPrintout) {
    SearchData sd{};
    sd.nodes = 1500;
    sd.qnodes = 2500;
    sd.hash_probes = 400;
    sd.hash_hits = 100;
    sd.branching_factor = 3.456;
    testing::internal::CaptureStdout();
    print_search_stats(&sd, 2000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Time elapsed: 2.00 seconds.\nTotal nodes per second: 2000\n"
              "Main nodes searched: 1500\nQuiescence nodes searched: 2500\n"
              "Hash table hit rate: 25.00%\nBranching factor: 3.46\n");
    SearchData empty{};
    testing::internal::CaptureStdout();
    print_search_stats(&empty, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Main nodes searched: 0\nQuiescence nodes searched: 0\n"
              "Hash table hit rate: 0.00%\nBranching factor: 0.00\n");
}

}  // namespace
