#include <chrono>
#include <thread>

#include "search_support.h"

namespace {

// 1024 nodes, the interval of the search's own clock checks, take over a minute.
void slow_node() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

struct SlowNodes {
    SlowNodes() { search_node_hook = slow_node; }
    ~SlowNodes() { search_node_hook = nullptr; }
};

// The hard limit holds by the clock, not by the node count: with nodes this slow only a stop
// heard between the periodic checks can end the search within the margin. The depth-1
// iteration (some twenty nodes) still completes, so there is a searched move to play.
TEST(SearchClock, HardLimitHoldsWhenNodesAreSlow) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        auto t = search_from_fen(INITIAL_FEN);
        SearchLimits* limits = &t->search.limits;
        limits->threads = threads;
        limits->infinite = false;
        const SlowNodes slow;
        const auto t0 = std::chrono::steady_clock::now();
        limits->soft_limit = limits->hard_limit = get_ms() + 200;
        root_search(t.get(), NULLMOVE);
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_LT(took, std::chrono::seconds(20));
        EXPECT_EQ(t->search.sd.stop_code, 0);
        EXPECT_NE(t->search.sd.best_move, NULLMOVE);
        EXPECT_LT(t->search.sd.nodes, 1024u);
    }
}

}  // namespace
