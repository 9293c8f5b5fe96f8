// Syzygy probes from several search threads at once: the library has no locking of its own.
#include <gtest/gtest.h>

#include <string>
#include "board/movegen.h"
#include "core/util.h"
#include "search/search_support.h"
#include "syzygy/syzygy.h"

namespace {

#ifdef BRINDLE_SYZYGY

// What the iterations reported against the main thread's own hits at the time.
struct ReportedHits {
    const SearchData* main;
    int64_t give_up_ms;
    int depth = 0;
    bool helpers_counted = false;  // an iteration reported more hits than the main thread made
};

void note_hits(void* context, const IterationInfo* info) {
    ReportedHits* r = static_cast<ReportedHits*>(context);
    r->depth = info->depth;
    if (info->tbhits > r->main->tbhits) r->helpers_counted = true;
}

// On a busy machine the helpers (at the lowest priority when they outnumber the CPUs) may not
// have run yet after a few iterations: the search goes on until they have made some probes.
int until_helpers_probed(void* context, SearchLimits*) {
    const ReportedHits* r = static_cast<const ReportedHits*>(context);
    if (r->depth >= 8 && (r->helpers_counted || get_ms() > r->give_up_ms)) return POLL_MOVE_NOW;
    return POLL_CONTINUE;
}

// A 5-men position on four threads reaches the 4-men tables from every thread, and the thinking
// lines count the helpers' hits too; the move comes back legal and the tables close cleanly
// afterwards.
TEST(SyzygyThreads, FourThreadsProbeTheTables) {
    char line[SYZYGY_LINE_SIZE];
    ASSERT_EQ(syzygy_set_path((std::string(BRINDLE_DATA_DIR) + "/syzygy").c_str(), line), 1) << line;
    bool helpers_counted = false;
    for (const char* fen : {"8/8/8/3k4/3r4/8/3RK3/4N3 w - - 0 1", "8/2k5/8/8/3q4/8/1PK5/2Q5 b - - 0 1"}) {
        SCOPED_TRACE(fen);
        auto t = search_from_fen(fen);
        ReportedHits reported{&t->search.sd, get_ms() + 60000};
        t->search.hooks = SearchHooks{&reported, until_helpers_probed, note_hits};
        t->search.limits.depth = 64;
        t->search.limits.threads = 4;
        search_root(&t->search, &t->board);
        EXPECT_GT(t->search.sd.tbhits, 0u);
        helpers_counted = helpers_counted || reported.helpers_counted;
        MoveList list;
        gen_moves(&t->board, &list);
        bool legal = false;
        for (int i = 0; i < list.count; i++) legal = legal || list.move[i] == t->search.sd.best_move;
        EXPECT_TRUE(legal);
    }
    EXPECT_TRUE(helpers_counted);
    syzygy_free();
    EXPECT_EQ(syzygy_men, 0);
}

// The benchmark's switch: a search with no_tablebases neither probes nor ranks the root, and
// counts as many nodes as one without tables.
TEST(SyzygyLimits, NoTablebasesSearchesAsWithoutTables) {
    const char* const fen = "8/8/8/3k4/3r4/8/3RK3/4N3 w - - 0 1";
    auto nodes_of = [&](bool no_tablebases, uint64_t* tbhits) {
        auto t = search_from_fen(fen);
        t->search.limits.depth = 6;
        t->search.limits.no_tablebases = no_tablebases;
        search_root(&t->search, &t->board);
        *tbhits = t->search.sd.tbhits;
        return t->search.sd.nodes + t->search.sd.qnodes;
    };
    uint64_t hits;
    const uint64_t plain = nodes_of(false, &hits);
    EXPECT_EQ(hits, 0u);
    char line[SYZYGY_LINE_SIZE];
    ASSERT_EQ(syzygy_set_path((std::string(BRINDLE_DATA_DIR) + "/syzygy").c_str(), line), 1) << line;
    nodes_of(false, &hits);
    EXPECT_GT(hits, 0u);
    EXPECT_EQ(nodes_of(true, &hits), plain);
    EXPECT_EQ(hits, 0u);
    syzygy_free();
}

#endif

}  // namespace
