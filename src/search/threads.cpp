#include "search/threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include "eval/eval.h"
#include "search/search.h"
#include "shell/settings.h"

namespace {

struct Helper {
    SearchContext search;
    PawnHashEntry* pawn_table;
    std::thread thread;
    std::atomic<uint64_t> nodes{0};  // main + quiescence nodes of this search, as last published
};

// One pool for the process, on the heap: threads may still wait on its condition variables
// when the process exits without search_threads_free (a fatal error), so it is never destroyed
// then.
struct Pool {
    std::mutex lock;
    std::condition_variable wake;    // parked helpers wait here for a search or for the end
    std::condition_variable parked;  // the main thread waits here for the helpers to park
    uint64_t search_id = 0;          // counts the searches started
    int active = 0;                  // helpers of the current search not parked yet
    bool closing = false;
    std::atomic<bool> stop{false};
    // What the helpers search; written only while every helper is parked.
    Board root;
    SearchLimits limits;
    Helper* helpers[MAX_SEARCH_THREADS];
    int count = 0;
    bool running = false;  // the main thread's view: helpers search now
    int reported = 0;      // the thread count whose failure to start was reported last
};

Pool* pool = nullptr;

// The helper's input hook: it publishes its count and hears the stop.
int helper_poll(void* context, SearchLimits*) {
    Helper* h = static_cast<Helper*>(context);
    const SearchData* sd = &h->search.sd;
    h->nodes.store(sd->done_nodes + sd->nodes + sd->qnodes, std::memory_order_relaxed);
    return pool->stop.load(std::memory_order_relaxed) ? POLL_CANCEL : POLL_CONTINUE;
}

void helper_main(Helper* h, int index, uint64_t seen) {
    pawn_hash = h->pawn_table;
    std::unique_lock<std::mutex> guard(pool->lock);
    for (;;) {
        pool->wake.wait(guard, [&] { return pool->closing || pool->search_id != seen; });
        if (pool->closing) return;
        seen = pool->search_id;
        SearchContext* s = &h->search;
        s->limits = pool->limits;
        s->hooks = {h, helper_poll, nullptr};
        s->helper = index;
        s->shared = true;
        guard.unlock();
        search_root(s, &pool->root);
        guard.lock();
        if (--pool->active == 0) pool->parked.notify_all();
    }
}

void free_helper(Helper* h) {
    free_pawn_hash(h->pawn_table);
    delete h;
}

// One more helper thread, parked; false when the system cannot give it.
bool add_helper() {
    Helper* h = new (std::nothrow) Helper();
    if (!h) return false;
    h->pawn_table = new_pawn_hash();
    if (!h->pawn_table) {
        free_helper(h);
        return false;
    }
    const int index = pool->count + 1;
    try {
        h->thread = std::thread(helper_main, h, index, pool->search_id);
    } catch (const std::exception&) {
        free_helper(h);
        return false;
    }
    pool->helpers[pool->count++] = h;
    return true;
}

void close_pool() {
    {
        std::lock_guard<std::mutex> guard(pool->lock);
        pool->closing = true;
    }
    pool->wake.notify_all();
    for (int i = 0; i < pool->count; i++) {
        pool->helpers[i]->thread.join();
        free_helper(pool->helpers[i]);
    }
    pool->count = 0;
    pool->closing = false;
}

// Moves in search: a few ways per slot; a full slot gives up its first way.
constexpr uint64_t BUSY_SLOTS = 16384;
constexpr int BUSY_WAYS = 4;
std::atomic<uint64_t> busy[BUSY_SLOTS][BUSY_WAYS];

// Never 0, the empty way.
uint64_t busy_tag(uint64_t key, Move move) {
    return (key ^ (uint64_t(move) * 0x9E3779B97F4A7C15ULL)) | 1;
}

}  // namespace

bool move_busy(uint64_t key, Move move) {
    const uint64_t tag = busy_tag(key, move);
    std::atomic<uint64_t>* slot = busy[tag % BUSY_SLOTS];
    for (int w = 0; w < BUSY_WAYS; w++)
        if (slot[w].load(std::memory_order_relaxed) == tag) return true;
    return false;
}

void move_search_begins(uint64_t key, Move move) {
    const uint64_t tag = busy_tag(key, move);
    std::atomic<uint64_t>* slot = busy[tag % BUSY_SLOTS];
    for (int w = 0; w < BUSY_WAYS; w++) {
        if (slot[w].load(std::memory_order_relaxed) == 0) {
            slot[w].store(tag, std::memory_order_relaxed);
            return;
        }
    }
    slot[0].store(tag, std::memory_order_relaxed);
}

void move_search_ends(uint64_t key, Move move) {
    const uint64_t tag = busy_tag(key, move);
    std::atomic<uint64_t>* slot = busy[tag % BUSY_SLOTS];
    for (int w = 0; w < BUSY_WAYS; w++) {
        if (slot[w].load(std::memory_order_relaxed) == tag) {
            slot[w].store(0, std::memory_order_relaxed);
            return;
        }
    }
}

int helpers_start(const Board* root, const SearchLimits* limits) {
    const int wanted = std::clamp(limits->threads, 1, MAX_SEARCH_THREADS) - 1;
    if (!pool) pool = new Pool();
    BR_ASSERT(!pool->running);
    if (pool->count > wanted) close_pool();
    while (pool->count < wanted && add_helper()) {}
    if (pool->count < wanted && pool->reported != wanted + 1) {
        pool->reported = wanted + 1;
        report_error("Search: only %d of %d threads could be started", pool->count + 1, wanted + 1);
    }
    if (pool->count == 0) return 0;
    {
        std::lock_guard<std::mutex> guard(pool->lock);
        board_copy(&pool->root, root);
        SearchLimits helper = *limits;
        helper.infinite = true;
        helper.soft_limit = helper.hard_limit = INT64_MAX;
        helper.nodes = 0;
        helper.mate = 0;
        helper.stop_move = NULLMOVE;
        helper.threads = 1;
        // Deeper than the main search may go: it stops them.
        helper.depth = std::max(helper.depth, MAX_PLY - 1);
        pool->limits = helper;
        for (int i = 0; i < pool->count; i++) pool->helpers[i]->nodes.store(0, std::memory_order_relaxed);
        pool->stop.store(false, std::memory_order_relaxed);
        pool->active = pool->count;
        pool->search_id++;
    }
    pool->wake.notify_all();
    pool->running = true;
    return pool->count;
}

void helpers_stop(SearchData* sd) {
    if (!pool || !pool->running) return;
    pool->stop.store(true, std::memory_order_relaxed);
    std::unique_lock<std::mutex> guard(pool->lock);
    pool->parked.wait(guard, [] { return pool->active == 0; });
    pool->running = false;
    for (int i = 0; i < pool->count; i++) {
        const SearchData* h = &pool->helpers[i]->search.sd;
        sd->nodes += h->nodes;
        sd->qnodes += h->qnodes;
        sd->hash_probes += h->hash_probes;
        sd->hash_hits += h->hash_hits;
    }
}

uint64_t helper_nodes() {
    if (!pool || !pool->running) return 0;
    uint64_t sum = 0;
    for (int i = 0; i < pool->count; i++) sum += pool->helpers[i]->nodes.load(std::memory_order_relaxed);
    return sum;
}

void search_threads_free() {
    if (!pool) return;
    close_pool();
    delete pool;
    pool = nullptr;
}

