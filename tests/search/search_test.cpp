#include <string>
#include <utility>
#include <vector>

#include "search_support.h"
#include "shell/text_match.h"

namespace {

int node_search(SearchSetup* t, int alpha, int beta, int depth, int pv_node) {
    PvLine line;
    return search(&t->search, alpha, beta, depth, pv_node, pv_node ? &line : nullptr);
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
    auto t = search_from_fen("k7/8/1K6/8/8/8/8/7R w - - 99 80");
    play(t.get(), {"Rh8#"});
    ASSERT_EQ(t->board.posp->fifty, 100);
    prepare_node(t.get(), 1);
    EXPECT_EQ(node_search(t.get(), -MATE_SCORE, MATE_SCORE, 2, 1), 0);
}

TEST(SearchDraws, SingleRepetitionIncludingGameHistory) {
    // White is a queen up, but the last move brings back the first position of the game.
    auto t = search_from_fen("4k3/8/8/8/8/8/8/3QK1N1 w - - 0 1");
    play(t.get(), {"Nf3", "Kf7", "Ng1", "Ke8"});
    prepare_node(t.get(), 1);
    EXPECT_EQ(node_search(t.get(), -MATE_SCORE, MATE_SCORE, 3, 1), 0);
    // Another king move makes a new position, and White's advantage shows.
    t = search_from_fen("4k3/8/8/8/8/8/8/3QK1N1 w - - 0 1");
    play(t.get(), {"Nf3", "Kf7", "Ng1", "Ke6"});
    prepare_node(t.get(), 1);
    EXPECT_GT(node_search(t.get(), -MATE_SCORE, MATE_SCORE, 3, 1), 500);
}

TEST(SearchRules, InsufficientMaterialCapsTheWindow) {
    auto t = search_from_fen("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
    prepare_node(t.get());
    ASSERT_GT(evaluate(&t->search.board), 50);
    // beta 50 becomes 0: the stand-pat fails high against 0, not 50.
    EXPECT_EQ(qsearch(&t->search, -20, 50, 0), 0);
    EXPECT_EQ(qsearch(&t->search, 10, 50, 0), 0);
    EXPECT_EQ(t->search.sd.qnodes, 2u);
    EXPECT_EQ(node_search(t.get(), -20, 50, 2, 0), 0);
    // With a pawn the knight side can still win.
    t = search_from_fen("4k3/8/8/8/8/8/P7/4K1N1 w - - 0 1");
    prepare_node(t.get());
    EXPECT_EQ(qsearch(&t->search, -20, 50, 0), 50);
}

TEST(SearchRules, MatedThreePliesFromRootWhateverTheWindow) {
    // The pawn keeps the insufficient-material cap out of the way.
    auto t = search_from_fen("k6R/7p/1K6/8/8/8/8/8 b - - 0 1");
    const int windows[][2] = {{-MATE_SCORE, MATE_SCORE}, {0, 100}, {-29999, -29998}, {-100, -50}};
    for (const auto& w : windows) {
        prepare_node(t.get(), 3);
        EXPECT_EQ(node_search(t.get(), w[0], w[1], 2, 0), -29997) << w[0];
        EXPECT_EQ(node_search(t.get(), w[0], w[1], 2, 1), -29997) << w[0];
        EXPECT_EQ(qsearch(&t->search, w[0], w[1], -3), -29997) << w[0];
    }
    prepare_node(t.get(), 5);
    EXPECT_EQ(qsearch(&t->search, -100, 100, -1), -29995);
}

TEST(SearchRules, QuiescenceTerminals) {
    // Stalemate at the first quiescence ply, below the stand-pat test.
    auto t = search_from_fen("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1");
    prepare_node(t.get());
    EXPECT_EQ(qsearch(&t->search, -100, 100, 0), 0);
    // Far from the root the raw evaluation comes back, check or not.
    t = search_from_fen("k6R/8/1K6/8/8/8/8/8 b - - 0 1");
    prepare_node(t.get(), MAX_SEARCH_DIST);
    EXPECT_EQ(qsearch(&t->search, -100, 100, -4), evaluate(&t->search.board));
    // A stand-pat at or above beta returns beta.
    t = search_from_fen("4k3/8/8/8/8/8/P7/Q3K3 w - - 0 1");
    prepare_node(t.get());
    EXPECT_EQ(qsearch(&t->search, -100, 100, -1), 100);
    // Below the first ply without captures the (raised) alpha comes back.
    EXPECT_EQ(qsearch(&t->search, -5000, 5000, -1), evaluate(&t->search.board));
}

TEST(SearchRules, QuiescenceSkipsLosingCapturesTriesChecksOnFirstPly) {
    // Qxd5 loses the queen to exd5; Qh5+ is a quiet check.
    auto t = search_from_fen("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
    prepare_node(t.get());
    qsearch(&t->search, -5000, 5000, -1);
    EXPECT_EQ(t->search.sd.qnodes, 1u);
    prepare_node(t.get());
    qsearch(&t->search, -5000, 5000, 0);
    EXPECT_GT(t->search.sd.qnodes, 1u);
}

TEST(SearchRules, UpperBoundStoredWithAlphaAfterMateDistanceRule) {
    auto t = search_from_fen(MATED_NEXT);
    prepare_node(t.get(), 1);
    EXPECT_EQ(node_search(t.get(), -MATE_SCORE, MATE_SCORE, 2, 1), -29997);
    const HashEntry* e = slot_of(&t->search.board);
    EXPECT_EQ(e->key, t->search.board.posp->key);
    EXPECT_EQ(e->type, HASH_UPPER);
    EXPECT_EQ(e->score, -29998);
}

TEST(SearchTable, ExactEntryEndsOnlyNonPvNodes) {
    auto t = search_from_fen(MATED_NEXT);
    prepare_node(t.get(), 1);
    hash_store(20, 777, HASH_EXACT, t->search.board.posp->key, NULLMOVE, 0);
    EXPECT_EQ(node_search(t.get(), -MATE_SCORE, MATE_SCORE, 2, 0), 777);
    EXPECT_EQ(t->search.sd.hash_hits, 1u);
    hash_store(20, 777, HASH_EXACT, t->search.board.posp->key, NULLMOVE, 0);
    prepare_node(t.get(), 1);
    EXPECT_EQ(node_search(t.get(), -MATE_SCORE, MATE_SCORE, 2, 1), -29997);
    EXPECT_GE(t->search.sd.hash_hits, 1u);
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
    auto t = search_from_fen(c.fen);
    if (c.first) play(t.get(), {c.first});
    prepare_node(t.get(), 1);
    node_search(t.get(), c.beta - 1, c.beta, c.depth, c.pv_node);
    const HashEntry* e = slot_of(&t->search.board);
    ASSERT_EQ(e->key, t->search.board.posp->key);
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
    auto t = search_from_fen(c.fen);
    if (c.first) play(t.get(), {c.first});
    prepare_node(t.get(), 1);
    Board* board = &t->search.board;
    if (c.hash_move)
        hash_store(1, 0, HASH_LOWER, board->posp->key, san(board, c.hash_move), 0);
    node_search(t.get(), c.alpha, c.beta, c.depth, c.pv_node);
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
        auto t = search_from_fen(QUEEN_ROOK_UP);
        play(t.get(), {"Ke8"});
        prepare_node(t.get(), 1);
        Board* board = &t->search.board;
        make_null_move(board);
        if (threat) hash_store(20, score_to_hash(29990, 2), HASH_EXACT, board->posp->key, NULLMOVE, 0);
        undo_null_move(board);
        node_search(t.get(), 99, 100, 3, 0);
        const HashEntry* e = slot_of(board);
        ASSERT_EQ(e->key, board->posp->key);
        EXPECT_EQ(e->depth, threat ? 4 : 3);
        EXPECT_EQ(e->move == NULLMOVE, !threat);
    }
}

TEST(SearchPruning, FutilitySkipsLaterQuietMoves) {
    // White is a queen down with five plain king moves and nothing else.
    auto t = search_from_fen("q3k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1");
    MoveList list;
    gen_moves(&t->board, &list);
    ASSERT_EQ(list.count, 5);
    prepare_node(t.get(), 1);
    EXPECT_EQ(node_search(t.get(), 0, 1, 1, 0), 0);
    EXPECT_EQ(t->search.sd.nodes, 2u);  // the node and its first move
    const HashEntry* e = slot_of(&t->search.board);
    EXPECT_EQ(e->type, HASH_UPPER);
    EXPECT_EQ(e->move, list.move[0]);
    // Principal-variation nodes search every move.
    prepare_node(t.get(), 1);
    node_search(t.get(), 0, 1, 1, 1);
    EXPECT_EQ(t->search.sd.nodes, 6u);
}

TEST(SearchPruning, LateQuietMovesAreReduced) {
    // Every king move fails low; from the fourth on they are searched one ply shallower.
    auto t = search_from_fen("q3k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1");
    prepare_node(t.get(), 1);
    node_search(t.get(), 0, 1, 3, 0);
    MoveList list;
    gen_moves(&t->board, &list);
    ASSERT_EQ(list.count, 5);
    std::vector<int> depths;
    for (int i = 0; i < list.count; i++) {
        make_move(&t->board, list.move[i]);
        const HashEntry* e = slot_of(&t->board);
        depths.push_back(e->key == t->board.posp->key ? e->depth : -1);
        undo_move(&t->board);
    }
    EXPECT_EQ(depths, (std::vector<int>{2, 2, 2, 1, 1}));
}

TEST(SearchStop, UnwindsWithoutStoring) {
    auto t = search_from_fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    for (uint64_t before : {1023u, 1024u - 300u}) {
        hash_clear();
        prepare_node(t.get());
        t->search.sd.nodes = before;
        t->search.sd.hard_limit = 0;  // already passed
        const uint64_t key = t->search.board.posp->key;
        EXPECT_EQ(node_search(t.get(), -MATE_SCORE, MATE_SCORE, 6, 1), VAL_NONE);
        EXPECT_EQ(t->search.sd.stop, 1);
        EXPECT_EQ(t->search.sd.nodes, 1024u);
        EXPECT_NE(slot_of(&t->search.board)->key, key);
        EXPECT_EQ(t->search.board.posp->key, key);
        EXPECT_EQ(t->search.board.nmoves, t->board.nmoves);
        EXPECT_TRUE(board_is_ok(&t->search.board));
        // Once stopped, every call returns at once.
        EXPECT_EQ(node_search(t.get(), -MATE_SCORE, MATE_SCORE, 6, 1), VAL_NONE);
        EXPECT_EQ(t->search.sd.nodes, 1024u);
    }
}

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
        auto t = search_from_fen(c.fen);
        t->search.limits.depth = c.max_depth;
        EXPECT_EQ(root_search(t.get(), NULLMOVE), c.score) << c.fen;
        EXPECT_EQ(t->search.sd.depth, c.max_depth);
        if (c.move) {
            EXPECT_EQ(move_text(t->search.sd.best_move), c.move) << c.fen;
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
        auto t = search_from_fen(c.fen);
        t->search.limits.depth = 1;
        root_search(t.get(), NULLMOVE);
        Board* board = &t->board;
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
        auto t = search_from_fen(fen);
        t->search.limits.depth = depth;
        root_search(t.get(), NULLMOVE);
        nodes[depth] = t->search.sd.nodes;
        const double expected = depth == 1 ? double(nodes[1]) : double(nodes[depth]) / double(nodes[depth - 1]);
        EXPECT_DOUBLE_EQ(t->search.sd.branching_factor, expected) << depth;
    }
}

TEST(SearchDriver, StopMoveEndsDeepening) {
    auto t = search_from_fen("r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1");
    const Move solution = san(&t->board, "Qb8+");
    root_search(t.get(), solution);
    EXPECT_EQ(t->search.sd.best_move, solution);
    EXPECT_LT(t->search.sd.depth, 6);
    EXPECT_EQ(t->search.sd.stop, 0);
}

const char* const PLY0 = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(SearchDriver, NoIterationBelowDepthOne) {
    auto t = search_from_fen(PLY0);
    t->search.limits.depth = 0;
    EXPECT_EQ(root_search(t.get(), NULLMOVE), 0);
    EXPECT_EQ(t->search.sd.best_move, NULLMOVE);
    EXPECT_EQ(t->search.sd.nodes, 0u);
    EXPECT_EQ(t->search.sd.branching_factor, 0.0);
}

TEST(SearchDriver, StoppedFirstIterationStillGivesLegalMove) {
    // Queens on open boards: checks everywhere keep the first iteration deep.
    const char* fen = "k7/1q1q1q2/8/8/8/8/2Q1Q1Q1/7K w - - 0 1";
    auto t = search_from_fen(fen);
    t->search.limits.depth = 1;
    root_search(t.get(), NULLMOVE);
    ASSERT_GE(t->search.sd.nodes, 1024u) << "the first iteration must reach a clock check";

    t = search_from_fen(fen);
    t->search.limits.infinite = false;
    t->search.limits.soft_limit = t->search.limits.hard_limit = get_ms() - 1;  // in the past
    root_search(t.get(), NULLMOVE);
    EXPECT_EQ(t->search.sd.depth, 1);
    EXPECT_EQ(t->search.sd.stop, 1);
    MoveList list;
    gen_moves(&t->board, &list);
    bool legal = false;
    for (int i = 0; i < list.count; i++) legal |= list.move[i] == t->search.sd.best_move;
    EXPECT_TRUE(legal) << move_text(t->search.sd.best_move);
}

bool is_legal(const Board* board, Move move) {
    MoveList list;
    gen_moves(board, &list);
    for (int i = 0; i < list.count; i++)
        if (list.move[i] == move) return true;
    return false;
}

// An input hook that answers `answer` on its `at`th call and goes on before; a ponder hit
// (POLL_NEW_LIMITS) writes `replacement`.
struct StubPoll {
    int at;
    int answer;
    SearchLimits replacement;
    int calls = 0;
};

int stub_poll(void* context, SearchLimits* limits) {
    StubPoll* stub = static_cast<StubPoll*>(context);
    if (++stub->calls != stub->at) return POLL_CONTINUE;
    if (stub->answer == POLL_NEW_LIMITS) *limits = stub->replacement;
    return stub->answer;
}

const char* const MIDDLEGAME = "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1";

TEST(SearchHooks, InputHookStopsTheSearch) {
    struct Case {
        int at, answer;
        int stop_code;
    };
    const Case cases[] = {
        {1, POLL_MOVE_NOW, STOP_MOVE_NOW},
        {5, POLL_MOVE_NOW, STOP_MOVE_NOW},
        {1, POLL_CANCEL, STOP_CANCEL},
        {5, POLL_CANCEL, STOP_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + " at call " + std::to_string(c.at));
        auto t = search_from_fen(MIDDLEGAME);
        StubPoll stub{c.at, c.answer, {}};
        t->search.hooks = {&stub, stub_poll, nullptr};
        root_search(t.get(), NULLMOVE);
        EXPECT_EQ(stub.calls, c.at);
        EXPECT_EQ(t->search.sd.stop, 1);
        EXPECT_EQ(t->search.sd.stop_code, c.stop_code);
        EXPECT_TRUE(is_legal(&t->board, t->search.sd.best_move)) << move_text(t->search.sd.best_move);
    }
}

// A ponder hit: the search goes on under the limits the hook wrote, here a clock already run out.
TEST(SearchHooks, NewLimitsFromTheHook) {
    auto t = search_from_fen(MIDDLEGAME);
    StubPoll stub{2, POLL_NEW_LIMITS, unlimited_search(64)};
    stub.replacement.infinite = false;
    stub.replacement.soft_limit = stub.replacement.hard_limit = get_ms() - 1;
    t->search.hooks = {&stub, stub_poll, nullptr};
    root_search(t.get(), NULLMOVE);
    EXPECT_EQ(stub.calls, 2);  // the clock stops it before the hook is asked again
    EXPECT_EQ(t->search.sd.stop, 1);
    EXPECT_EQ(t->search.sd.stop_code, 0);
    EXPECT_TRUE(is_legal(&t->board, t->search.sd.best_move));
}

struct Iterations {
    std::vector<IterationInfo> seen;
};

void record_iteration(void* context, const IterationInfo* info) {
    static_cast<Iterations*>(context)->seen.push_back(*info);
}

TEST(SearchHooks, IterationHookAfterEveryCompletedIteration) {
    auto t = search_from_fen(MIDDLEGAME);
    t->search.limits.depth = 4;
    Iterations it;
    t->search.hooks = {&it, nullptr, record_iteration};
    root_search(t.get(), NULLMOVE);
    ASSERT_EQ(it.seen.size(), 4u);
    for (size_t k = 0; k < it.seen.size(); k++) {
        const IterationInfo& info = it.seen[k];
        EXPECT_EQ(info.depth, int(k) + 1);
        EXPECT_EQ(info.root, &t->board);
        EXPECT_GE(info.seldepth, info.depth);
        EXPECT_EQ(info.tbhits, 0u);
        EXPECT_EQ(info.pv, &t->search.sd.pv);
        if (k > 0) {
            EXPECT_GT(info.nodes, it.seen[k - 1].nodes);
        }
    }
    EXPECT_EQ(it.seen.back().nodes, t->search.sd.nodes + t->search.sd.qnodes);
    EXPECT_EQ(it.seen.back().seldepth, t->search.sd.seldepth);
    EXPECT_EQ(t->search.sd.pv.move[0], t->search.sd.best_move);
}

// The node limit counts main and quiescence nodes of the whole search, checked every 1024 nodes.
TEST(SearchLimits, NodeLimit) {
    for (uint64_t limit : {3000u, 40000u}) {
        auto t = search_from_fen(MIDDLEGAME);
        t->search.limits.nodes = limit;
        root_search(t.get(), NULLMOVE);
        const SearchData& sd = t->search.sd;
        EXPECT_EQ(sd.stop, 1) << limit;
        EXPECT_EQ(sd.stop_code, 0) << limit;
        EXPECT_GE(sd.nodes + sd.qnodes, limit);
        EXPECT_TRUE(is_legal(&t->board, sd.best_move));
    }
}

TEST(SearchLimits, MateLimitEndsOnceTheMateIsFound) {
    // Mate in two (29997), seen from depth 1 on: the check and the capture are extended.
    const char* fen = "r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1";
    struct Case {
        int mate, depth;
        int last_depth;
    };
    const Case cases[] = {{2, 64, 1}, {5, 64, 1}, {1, 5, 5}, {0, 5, 5}};
    for (const Case& c : cases) {
        auto t = search_from_fen(fen);
        t->search.limits.mate = c.mate;
        t->search.limits.depth = c.depth;
        EXPECT_EQ(root_search(t.get(), NULLMOVE), 29997) << c.mate;
        EXPECT_EQ(t->search.sd.depth, c.last_depth) << c.mate;
        EXPECT_EQ(t->search.sd.stop, 0);
        EXPECT_EQ(move_text(t->search.sd.best_move), "b2b8");
    }
}

TEST(SearchLimits, RootMovesFilter) {
    auto t = search_from_fen(INITIAL_FEN);
    t->search.limits.depth = 3;
    t->search.limits.root_count = 2;
    t->search.limits.root_moves[0] = san(&t->board, "a3");
    t->search.limits.root_moves[1] = san(&t->board, "h3");
    root_search(t.get(), NULLMOVE);
    EXPECT_EQ(t->search.sd.root_moves, 2);
    const Move best = t->search.sd.best_move;
    EXPECT_TRUE(best == t->search.limits.root_moves[0] || best == t->search.limits.root_moves[1]);
    // A list that names no legal move is no filter.
    auto other = search_from_fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    t->search.limits.root_moves[0] = san(&other->board, "Ra8+");
    t->search.limits.root_count = 1;
    root_search(t.get(), NULLMOVE);
    EXPECT_EQ(t->search.sd.root_moves, 20);
}

}  // namespace

namespace {

// The lines of the last completed depth stay for the caller: best first, each its own root
// move, the first the move played; one line when one is asked for.
TEST(SearchLines, RecordOfTheLastDepth) {
    for (int multipv : {1, 3}) {
        SCOPED_TRACE(multipv);
        auto t = search_from_fen(MIDDLEGAME);
        t->search.limits.depth = 4;
        t->search.limits.multipv = multipv;
        const int score = root_search(t.get(), NULLMOVE);
        const RootLines* lines = t->search.lines.get();
        ASSERT_NE(lines, nullptr);
        ASSERT_EQ(lines->count, multipv);
        EXPECT_EQ(lines->depth, 4);
        EXPECT_EQ(lines->line[0].move, t->search.sd.best_move);
        EXPECT_EQ(lines->line[0].score, t->board.color == BLACK ? -score : score);
        for (int k = 0; k < lines->count; k++) {
            const RootLine& line = lines->line[k];
            EXPECT_EQ(line.depth, 4);
            ASSERT_GT(line.pv.length, 0);
            EXPECT_EQ(line.pv.move[0], line.move);
            EXPECT_TRUE(is_legal(&t->board, line.move));
            for (int j = 0; j < k; j++) EXPECT_NE(lines->line[j].move, line.move);
            if (k > 0) {
                EXPECT_LE(line.score, lines->line[k - 1].score);
            }
        }
    }
}

// Stopped on the way, in whichever line: the move played is a legal one, and the lines are
// those of a completed depth.
TEST(SearchLines, StoppedSearchKeepsACompletedDepth) {
    for (uint64_t nodes : {3000u, 20000u, 90000u}) {
        SCOPED_TRACE(nodes);
        auto t = search_from_fen(MIDDLEGAME);
        t->search.limits.multipv = 4;
        t->search.limits.nodes = nodes;
        root_search(t.get(), NULLMOVE);
        EXPECT_EQ(t->search.sd.stop, 1);
        EXPECT_TRUE(is_legal(&t->board, t->search.sd.best_move));
        const RootLines* lines = t->search.lines.get();
        ASSERT_NE(lines, nullptr);
        EXPECT_EQ(lines->count, 4);
        EXPECT_LT(lines->depth, t->search.sd.depth);
    }
}

}  // namespace
