#include "search/threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include "core/settings.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

struct Helper {
    SearchContext search;
    PawnHashEntry* pawn_table;
    std::thread thread;
    std::atomic<uint64_t> nodes{0};  // main + quiescence nodes of this search, as last published
    std::atomic<uint64_t> tbhits{0};  // table probes that gave a score, published with the nodes
};

// One pool for the process, on the heap: threads may still wait in it when the process exits
// without search_threads_free (a fatal error), so it is never destroyed then. Helpers wait and
// park on atomics, with no lock: a lock that 255 helpers take in turn on two CPUs hands itself
// on only as fast as the scheduler runs each of them, which took seconds.
struct Pool {
    std::atomic<uint32_t> search_id{0};  // counts the searches started; helpers wait for a change
    std::atomic<int> active{0};          // helpers of the current search not parked yet
    std::atomic<bool> closing{false};
    std::atomic<bool> stop{false};
    // What the helpers search; written only while every helper is parked.
    Board root;
    SearchLimits limits;
    Helper* helpers[MAX_SEARCH_THREADS];
    int count = 0;
    bool running = false;  // the main thread's view: helpers search now
    // More search threads than CPUs: the helpers run at the lowest priority, so that the main
    // search, the clock and the input reader are run when they need to be.
    bool yielding = false;
    int reported = 0;      // the thread count whose failure to start was reported last
};

Pool* pool = nullptr;

// The helper's input hook: it publishes its count and hears the stop.
int helper_poll(void* context, SearchLimits*) {
    Helper* h = static_cast<Helper*>(context);
    const SearchData* sd = &h->search.sd;
    h->nodes.store(sd->nodes + sd->qnodes, std::memory_order_relaxed);
    h->tbhits.store(sd->tbhits, std::memory_order_relaxed);
    return pool->stop.load(std::memory_order_relaxed) ? POLL_CANCEL : POLL_CONTINUE;
}

// Priority of the helpers when they outnumber the CPUs (the lowest; a thread may always lower
// its own).
constexpr int YIELDING_NICE = 19;
constexpr int64_t YIELDING_LEAD_MS = 15;

void helper_main(Helper* h, int index, uint32_t seen, bool yielding) {
    pawn_hash = h->pawn_table;
    if (yielding) setpriority(PRIO_PROCESS, id_t(gettid()), YIELDING_NICE);
    for (;;) {
        pool->search_id.wait(seen, std::memory_order_acquire);
        seen = pool->search_id.load(std::memory_order_acquire);
        if (pool->closing.load(std::memory_order_acquire)) return;
        SearchContext* s = &h->search;
        s->limits = pool->limits;
        s->hooks = {h, helper_poll, nullptr};
        s->helper = index;
        s->shared = true;
        s->stop_flag = &pool->stop;
        search_root(s, &pool->root);
        if (pool->active.fetch_sub(1, std::memory_order_acq_rel) == 1) pool->active.notify_all();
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
        h->thread = std::thread(helper_main, h, index, pool->search_id.load(std::memory_order_relaxed), pool->yielding);
    } catch (const std::exception&) {
        free_helper(h);
        return false;
    }
    pool->helpers[pool->count++] = h;
    return true;
}

void close_pool() {
    pool->closing.store(true, std::memory_order_relaxed);
    pool->search_id.fetch_add(1, std::memory_order_release);
    pool->search_id.notify_all();
    for (int i = 0; i < pool->count; i++) {
        pool->helpers[i]->thread.join();
        free_helper(pool->helpers[i]);
    }
    pool->count = 0;
    pool->closing.store(false, std::memory_order_relaxed);
}

// The clock of the main search, kept by a thread of its own: a thread that sleeps until the
// hard limit is woken on time even when the search threads outnumber the CPUs, while a search
// thread may wait long for its turn to poll the clock. On the heap for the reason the pool is.
struct Timer {
    std::mutex lock;
    std::condition_variable change;
    int64_t deadline = INT64_MAX;  // the hard limit watched; INT64_MAX for none
    bool closing = false;
    std::thread thread;
};

Timer* timer = nullptr;
std::atomic<bool> time_is_up{false};

void timer_main() {
    std::unique_lock<std::mutex> guard(timer->lock);
    while (!timer->closing) {
        if (timer->deadline == INT64_MAX) {
            timer->change.wait(guard);
            continue;
        }
        const int64_t now = get_ms();
        if (now > timer->deadline) {
            // The helpers stop too, so that the main search gets the CPUs to finish on.
            time_is_up.store(true, std::memory_order_relaxed);
            // Raised only while a search watches the clock, between its helpers' start and stop.
            if (pool) pool->stop.store(true, std::memory_order_relaxed);
            timer->deadline = INT64_MAX;
            continue;
        }
        timer->change.wait_for(guard, std::chrono::milliseconds(timer->deadline - now + 1));
    }
}

void close_timer() {
    if (!timer) return;
    {
        std::lock_guard<std::mutex> guard(timer->lock);
        timer->closing = true;
    }
    timer->change.notify_all();
    timer->thread.join();
    delete timer;
    timer = nullptr;
}

}  // namespace

// The timer thread, started once; false when the system cannot give it. The timer reads the
// pool's address: it is set before, never during a watch.
static bool start_timer() {
    if (!pool) pool = new Pool();
    if (timer) return true;
    Timer* t = new (std::nothrow) Timer();
    if (!t) return false;
    timer = t;
    try {
        timer->thread = std::thread(timer_main);
    } catch (const std::exception&) {
        delete timer;
        timer = nullptr;
        return false;
    }
    return true;
}

const std::atomic<bool>* clock_watch(int64_t hard_limit) {
    if (!start_timer()) return nullptr;
    // Threads that outnumber the CPUs leave the main search a slice now and then, so that it may
    // take some ms to finish once stopped: the timer stops it that much early.
    const int64_t lead = pool->yielding ? YIELDING_LEAD_MS : 0;
    {
        std::lock_guard<std::mutex> guard(timer->lock);
        timer->deadline = hard_limit - lead;
        time_is_up.store(false, std::memory_order_relaxed);
    }
    timer->change.notify_all();
    return &time_is_up;
}

void clock_unwatch() {
    if (!timer) return;
    std::lock_guard<std::mutex> guard(timer->lock);
    timer->deadline = INT64_MAX;
    time_is_up.store(false, std::memory_order_relaxed);
}

static int usable_cpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

// The pool with `threads` - 1 helpers, as far as the system gives them.
static void resize_pool(int threads) {
    const int wanted = std::clamp(threads, 1, MAX_SEARCH_THREADS) - 1;
    if (!pool) pool = new Pool();
    BR_ASSERT(!pool->running);
    // A thread cannot take back the priority it gave up: a pool of the other kind starts anew.
    const bool yielding = wanted + 1 > usable_cpus();
    if (pool->count > wanted || (pool->count > 0 && pool->yielding != yielding)) close_pool();
    pool->yielding = yielding;
    while (pool->count < wanted && add_helper()) {}
    if (pool->count < wanted && pool->reported != wanted + 1) {
        pool->reported = wanted + 1;
        report_error("Search: only %d of %d threads could be started", pool->count + 1, wanted + 1);
    }
}

void search_threads_prepare(int threads) {
    if ((pool && pool->running) || (!pool && threads < 2)) return;
    // The timer first: a thread that has never run may wait long for its first turn once the
    // helpers are there, and the first search's clock must not wait for it.
    if (threads > 1) start_timer();
    resize_pool(threads);
}

int helpers_start(const Board* root, const SearchLimits* limits) {
    resize_pool(limits->threads);
    if (pool->count == 0) return 0;
    board_copy(&pool->root, root);
    SearchLimits helper = *limits;
    helper.infinite = true;
    helper.soft_limit = helper.hard_limit = INT64_MAX;
    helper.nodes = 0;
    helper.mate = 0;
    helper.stop_move = NULLMOVE;
    helper.threads = 1;
    helper.spread = 0;
    // Deeper than the main search may go: it stops them.
    helper.depth = std::max(helper.depth, MAX_PLY - 1);
    pool->limits = helper;
    for (int i = 0; i < pool->count; i++) {
        pool->helpers[i]->nodes.store(0, std::memory_order_relaxed);
        pool->helpers[i]->tbhits.store(0, std::memory_order_relaxed);
    }
    pool->stop.store(false, std::memory_order_relaxed);
    // The timer watches the clock already; past the limit they only start to stop.
    if (time_is_up.load(std::memory_order_relaxed)) pool->stop.store(true, std::memory_order_relaxed);
    pool->active.store(pool->count, std::memory_order_relaxed);
    pool->search_id.fetch_add(1, std::memory_order_release);
    pool->search_id.notify_all();
    pool->running = true;
    return pool->count;
}

void helpers_stop(SearchData* sd) {
    if (!pool || !pool->running) return;
    pool->stop.store(true, std::memory_order_relaxed);
    for (int left; (left = pool->active.load(std::memory_order_acquire)) != 0;)
        pool->active.wait(left, std::memory_order_acquire);
    pool->running = false;
    for (int i = 0; i < pool->count; i++) {
        const SearchData* h = &pool->helpers[i]->search.sd;
        sd->nodes += h->nodes;
        sd->qnodes += h->qnodes;
        sd->hash_probes += h->hash_probes;
        sd->hash_hits += h->hash_hits;
        sd->tbhits += h->tbhits;
    }
}

// One of the counters the running helpers publish, summed over them.
static uint64_t helper_sum(std::atomic<uint64_t> Helper::*counter) {
    if (!pool || !pool->running) return 0;
    uint64_t sum = 0;
    for (int i = 0; i < pool->count; i++) sum += (pool->helpers[i]->*counter).load(std::memory_order_relaxed);
    return sum;
}

uint64_t helper_nodes() { return helper_sum(&Helper::nodes); }

uint64_t helper_tbhits() { return helper_sum(&Helper::tbhits); }

void search_threads_free() {
    close_timer();
    if (!pool) return;
    close_pool();
    delete pool;
    pool = nullptr;
}

