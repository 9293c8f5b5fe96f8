#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "search/busy.h"
#include "search/threads.h"
#include "search_support.h"

namespace {

#ifdef BRINDLE_SANITIZED
constexpr int DEPTH = 5;
#else
constexpr int DEPTH = 7;
#endif

const char* const MIDDLEGAME = "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1";

bool is_legal(Board* board, Move move) {
    MoveList list;
    gen_moves(board, &list);
    for (int i = 0; i < list.count; i++)
        if (list.move[i] == move) return true;
    return false;
}

// A search on `threads` threads without other limits than `depth`.
std::unique_ptr<SearchSetup> threaded_search(const char* fen, int depth, int threads) {
    auto t = search_from_fen(fen);
    t->search.limits.depth = depth;
    t->search.limits.threads = threads;
    return t;
}

// Depth-limited searches on four threads end with a legal move of the main thread's last
// iteration; a mate is scored as a mate for the side that gives it, in however many moves.
TEST(SearchThreads, DepthLimitedSearchesEndWithLegalMoves) {
    enum Outcome { NO_MATE, WHITE_MATES, BLACK_MATES };
    struct Case {
        const char* fen;
        int depth;
        Outcome outcome;
    };
    const Case cases[] = {
        {INITIAL_FEN, DEPTH, NO_MATE},
        {MIDDLEGAME, DEPTH, NO_MATE},
        {"2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1", DEPTH + 1, NO_MATE},
        {"r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1", 5, WHITE_MATES},
        {"7r/8/8/8/8/1k6/8/K7 b - - 0 1", 4, BLACK_MATES},
        // Black to move has Kb8 alone, and Rh8 mates.
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", 4, WHITE_MATES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto t = threaded_search(c.fen, c.depth, 4);
        const int score = root_search(t.get(), NULLMOVE);
        const SearchData& sd = t->search.sd;
        EXPECT_EQ(sd.depth, c.depth);
        EXPECT_EQ(sd.stop, 0);
        EXPECT_TRUE(is_legal(&t->board, sd.best_move)) << move_text(sd.best_move);
        switch (c.outcome) {
        case NO_MATE:
            EXPECT_LE(std::abs(score), MATE_BOUND) << score;
            break;
        case WHITE_MATES:
            EXPECT_GT(score, MATE_BOUND);
            break;
        case BLACK_MATES:
            EXPECT_LT(score, -MATE_BOUND);
            break;
        }
        // Every helper is parked again.
        EXPECT_EQ(helper_nodes(), 0u);
    }
}

struct Seen {
    std::vector<uint64_t> nodes;
    uint64_t helpers = 0;  // their count at the last iteration
    int64_t give_up_ms = 0;
};

void count_iteration(void* context, const IterationInfo* info) {
    Seen* seen = static_cast<Seen*>(context);
    seen->nodes.push_back(info->nodes);
    seen->helpers = helper_nodes();
}

// On a busy machine the helpers (at the lowest priority when they outnumber the CPUs) may not
// have run yet after a few iterations: the search goes on until they have counted some nodes.
int until_helpers_counted(void* context, SearchLimits*) {
    const Seen* seen = static_cast<const Seen*>(context);
    if (seen->nodes.size() >= size_t(DEPTH) && (seen->helpers > 0 || get_ms() > seen->give_up_ms))
        return POLL_MOVE_NOW;
    return POLL_CONTINUE;
}

// The thinking lines and the totals count every thread's nodes: the helpers publish theirs
// while they search, and the totals add what they counted to the end.
TEST(SearchThreads, NodeCountsAreSummedOverTheThreads) {
    auto t = threaded_search(MIDDLEGAME, 64, 4);
    Seen seen;
    seen.give_up_ms = get_ms() + 60000;
    t->search.hooks = {&seen, until_helpers_counted, count_iteration};
    root_search(t.get(), NULLMOVE);
    ASSERT_GE(seen.nodes.size(), size_t(DEPTH));
    EXPECT_GT(seen.helpers, 0u);
    for (size_t k = 1; k < seen.nodes.size(); k++) EXPECT_GT(seen.nodes[k], seen.nodes[k - 1]);
    const SearchData& sd = t->search.sd;
    EXPECT_GE(sd.nodes + sd.qnodes, seen.nodes.back());
    EXPECT_GT(sd.hash_probes, sd.hash_hits);
}

struct StopAt {
    int at, answer;
    int calls;
};

int stop_at(void* context, SearchLimits*) {
    StopAt* stop = static_cast<StopAt*>(context);
    return ++stop->calls == stop->at ? stop->answer : POLL_CONTINUE;
}

// The main thread alone hears the input; when it stops, the helpers stop with it before the
// search returns.
TEST(SearchThreads, InputStopsEveryThread) {
    const int answers[] = {POLL_MOVE_NOW, POLL_CANCEL};
    for (int answer : answers) {
        SCOPED_TRACE(answer);
        auto t = threaded_search(MIDDLEGAME, 64, 4);
        StopAt stop{20, answer, 0};
        t->search.hooks = {&stop, stop_at, nullptr};
        root_search(t.get(), NULLMOVE);
        EXPECT_EQ(stop.calls, 20);
        EXPECT_EQ(t->search.sd.stop_code, answer == POLL_MOVE_NOW ? STOP_MOVE_NOW : STOP_CANCEL);
        EXPECT_TRUE(is_legal(&t->board, t->search.sd.best_move));
        EXPECT_EQ(helper_nodes(), 0u);
    }
}

// The node limit counts the helpers' nodes too; each thread overshoots by what it searches
// between two of its checks.
TEST(SearchThreads, NodeLimitCountsEveryThread) {
    constexpr uint64_t LIMIT = 300000;
    auto t = threaded_search(MIDDLEGAME, 64, 4);
    t->search.limits.nodes = LIMIT;
    root_search(t.get(), NULLMOVE);
    const SearchData& sd = t->search.sd;
    EXPECT_EQ(sd.stop, 1);
    EXPECT_GE(sd.nodes + sd.qnodes, LIMIT);
    EXPECT_LT(sd.nodes + sd.qnodes, LIMIT + LIMIT / 2);
    EXPECT_TRUE(is_legal(&t->board, sd.best_move));
}

// Searches one after the other with another thread count each grow and shrink the pool.
TEST(SearchThreads, CountChangesBetweenSearches) {
    for (int threads : {4, 2, 6, 1, 3}) {
        SCOPED_TRACE(threads);
        auto t = threaded_search(MIDDLEGAME, 5, threads);
        root_search(t.get(), NULLMOVE);
        EXPECT_EQ(t->search.sd.depth, 5);
        EXPECT_TRUE(is_legal(&t->board, t->search.sd.best_move));
    }
    search_threads_free();
    // Started afresh after the pool was emptied.
    auto t = threaded_search(MIDDLEGAME, 5, 2);
    root_search(t.get(), NULLMOVE);
    EXPECT_TRUE(is_legal(&t->board, t->search.sd.best_move));
    search_threads_free();
}

std::thread::id main_thread;
std::atomic<int> probes{0}, foreign_probes{0};

int probe_on_main_only(int, int, int, int, int, int, int, int, int) {
    probes++;
    if (std::this_thread::get_id() != main_thread) foreign_probes++;
    return 99999;  // unknown: the search goes on as without bitbases
}

// Helpers never call the bitbase library: it need not be safe for threads.
TEST(SearchThreads, OnlyTheMainThreadProbesBitbases) {
    const Settings saved = settings;
    settings.egbb_max_men = 5;
    settings.egbb_load_type = EGBB_5MEN;
    main_thread = std::this_thread::get_id();
    egbb_probe_fn = probe_on_main_only;
    auto t = threaded_search("8/8/3k4/8/2P5/8/3K1R2/8 w - - 0 1", DEPTH + 2, 4);
    root_search(t.get(), NULLMOVE);
    egbb_probe_fn = nullptr;
    settings = saved;
    EXPECT_GT(probes.load(), 0);
    EXPECT_EQ(foreign_probes.load(), 0);
    EXPECT_TRUE(is_legal(&t->board, t->search.sd.best_move));
}

}  // namespace

namespace {

// The moves made from the root, in the order the search first reached them.
SearchSetup* watched = nullptr;
std::vector<Move> first_reached;

void note_root_child() {
    const Board* board = &watched->search.board;
    if (board->nmoves - watched->search.sd.root_ply != 1) return;
    const Move m = board->posp->move;
    if (std::find(first_reached.begin(), first_reached.end(), m) == first_reached.end()) first_reached.push_back(m);
}

// Back-rank mate, behind a capture that is ordered first.
const char* const PUT_OFF_MATE = "6k1/5ppp/8/8/8/8/5PPP/1R2n1K1 w - - 0 1";

// A mating move that another thread is searching is put off to the end of the list, and still
// found: at the root of one thread of a shared search and at a node deep enough to be marked.
TEST(SharedSearch, MoveInProgressIsPutOffAndStillSearched) {
    for (const bool at_root : {true, false}) {
        SCOPED_TRACE(at_root ? "root" : "node");
        auto t = search_from_fen(PUT_OFF_MATE);
        const Move mate = san(&t->board, "Rb8#");
        ASSERT_NE(mate, NULLMOVE);
        const uint64_t key = t->board.posp->key;
        move_search_begins(key, mate);  // as another thread would
        SearchContext* s = &t->search;
        // An even helper: it starts at depth 1 and keeps the shared flag it is given.
        s->helper = 2;
        s->shared = true;
        watched = t.get();
        first_reached.clear();
        search_node_hook = note_root_child;
        int score;
        Move best;
        if (at_root) {
            s->limits.depth = 2;
            score = search_root(s, &t->board);
            best = s->sd.best_move;
        } else {
            prepare_node(t.get());
            PvLine pv;
            pv.length = 0;
            score = search(s, -MATE_SCORE, MATE_SCORE, BUSY_MIN_DEPTH, 0, &pv);
            best = hash_probe_move(key);
        }
        search_node_hook = nullptr;
        move_search_ends(key, mate);

        MoveList list;
        gen_moves(&t->board, &list);
        ASSERT_EQ(int(first_reached.size()), list.count);
        EXPECT_EQ(first_reached.back(), mate);
        EXPECT_EQ(best, mate);
        EXPECT_EQ(score, MATE_SCORE - 1);
    }
}

}  // namespace
