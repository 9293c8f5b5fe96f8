#include "diag/perft.h"

#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <new>
#include <system_error>
#include <mutex>
#include <thread>
#include <sys/mman.h>

#include "board/makemove.h"
#include "board/movegen.h"
#include "core/util.h"
#include "notation/notation.h"

namespace {

struct PerftItem {
    Board board;
    Move move;
};

struct PerftWork {
    PerftTable* hash;
    PerftItem* items;
    int nitems;
    int next_item;
    bool divide;
    const char* separator;  // between a divide line's move and its count
    int depth;  // below the root move
    uint64_t total;
    std::mutex item_lock;
    std::mutex output_lock;
    int running;  // workers not yet finished, under finish_lock
    std::mutex finish_lock;
    std::condition_variable finished;
};

void count_items(PerftWork* work) {
    for (;;) {
        int index;
        {
            std::lock_guard<std::mutex> guard(work->item_lock);
            if (work->next_item >= work->nitems || work->hash->stop) return;
            index = work->next_item++;
        }
        PerftItem* item = &work->items[index];
        char text[TEXT_SIZE];
        move_to_str(item->move, text);
        make_move(&item->board, item->move);
        const uint64_t n = perft(&item->board, work->depth, work->hash);
        std::lock_guard<std::mutex> guard(work->output_lock);
        // The count of a stopped run is partial: it is neither printed nor added.
        if (work->hash->stop) return;
        if (work->divide) printf("%s%s%" PRIu64 "\n", text, work->separator, n);
        work->total += n;
    }
}

void perft_worker(PerftWork* work) {
    count_items(work);
    std::lock_guard<std::mutex> guard(work->finish_lock);
    work->running--;
    work->finished.notify_one();
}

}  // namespace

// Relaxed is enough: a reader trusts a slot only when its three words agree, not by ordering.
static uint64_t load(const uint64_t& word) {
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(word)).load(std::memory_order_relaxed);
}
static void store(uint64_t& word, uint64_t value) {
    std::atomic_ref<uint64_t>(word).store(value, std::memory_order_relaxed);
}

bool perft_probe(const PerftTable* table, uint64_t key, int depth, uint64_t* nodes) {
    const PerftEntry* slot = &table->slot[key & (PERFT_HASH_SIZE - 1)];
    const uint64_t d = load(slot->depth), n = load(slot->nodes);
    if (d != uint64_t(depth) || (load(slot->check) ^ d ^ n) != key) return false;
    *nodes = n;
    return true;
}

void perft_store(PerftTable* table, uint64_t key, int depth, uint64_t nodes) {
    PerftEntry* slot = &table->slot[key & (PERFT_HASH_SIZE - 1)];
    // Deeper counts are worth more; two stores racing leave one whole entry or none that matches.
    if (uint64_t(depth) < load(slot->depth)) return;
    store(slot->depth, uint64_t(depth));
    store(slot->nodes, nodes);
    store(slot->check, key ^ uint64_t(depth) ^ nodes);
}

uint64_t perft(Board* board, int depth, PerftTable* hash) {
    if (depth == 0) return 1;
    // A right the key still holds after its rook was taken on the corner cannot be used: such a
    // position must not share its count with the one where it can.
    const int dead_rights = board->posp->castle_rights & ~board->posp->castle_usable;
    const uint64_t key = board->posp->key ^ (uint64_t(dead_rights) * UINT64_C(0x9E3779B97F4A7C15));
    const bool use_table = hash && depth > 1;
    if (use_table) {
        if (hash->stop.load(std::memory_order_relaxed)) return 0;
        uint64_t nodes;
        if (perft_probe(hash, key, depth, &nodes)) return nodes;
    }
    MoveList list;
    gen_moves(board, &list);
    if (depth == 1 || list.count == 0) return uint64_t(list.count);
    uint64_t sum = 0;
    for (int i = 0; i < list.count; i++) {
        make_move(board, list.move[i]);
        sum += perft(board, depth - 1, hash);
        undo_move(board);
    }
    if (use_table && !hash->stop.load(std::memory_order_relaxed)) perft_store(hash, key, depth, sum);
    return sum;
}

// The count table lives from the first perft to the end of the program: allocated once, so that
// no command pays for fresh pages (each first touch a fault) while its workers count.
static PerftEntry* count_table() {
    static PerftEntry* table = nullptr;
    if (!table) {
        constexpr size_t bytes = PERFT_HASH_SIZE * sizeof(PerftEntry);
        constexpr size_t HUGE_PAGE = size_t(2) << 20;
        static_assert(bytes % HUGE_PAGE == 0);
        // Random probes over 48 MB: huge pages spare most of the TLB misses.
        table = static_cast<PerftEntry*>(aligned_alloc(HUGE_PAGE, bytes));
        if (table) madvise(table, bytes, MADV_HUGEPAGE);
    }
    return table;
}

uint64_t perft_root(const Board* root, int depth, bool divide, int nworkers, StopCheck stop, bool* stopped,
                    const char* separator) {
    if (stopped) *stopped = false;
    // Each ply below the root takes one record of the board's stack.
    if (depth <= 0 || depth > MAX_PLY) return 0;
    MoveList list;
    gen_moves(root, &list);
    if (list.count == 0) return 0;

    // Below the root the table serves only subtrees of two plies or more.
    const bool use_table = depth > 2;
    PerftTable table;
    table.slot = use_table ? count_table() : nullptr;
    PerftItem* items = static_cast<PerftItem*>(malloc(sizeof(PerftItem) * size_t(list.count)));
    if ((use_table && !table.slot) || !items) fatal_sys_error("perft_root: Couldn't allocate memory");
    // An earlier command's counts would still be right, but every command counts (and is timed)
    // from an empty table, cleared here before any worker runs.
    if (use_table) memset(table.slot, 0, PERFT_HASH_SIZE * sizeof(PerftEntry));
    for (int i = 0; i < list.count; i++) {
        board_copy(&items[i].board, root);
        items[i].move = list.move[i];
    }

    PerftWork work;
    work.hash = &table;
    work.items = items;
    work.nitems = list.count;
    work.next_item = 0;
    work.divide = divide;
    work.separator = separator;
    work.depth = depth - 1;
    work.total = 0;

    const int nthreads = nworkers > 0 ? nworkers : 1;
    std::thread* threads = static_cast<std::thread*>(malloc(sizeof(std::thread) * size_t(nthreads)));
    if (!threads) fatal_sys_error("perft_root: Couldn't allocate memory");
    // A thread the system cannot give (no memory for its stack, a process limit) leaves its
    // share to the others; with none at all the calling thread counts alone.
    work.running = nthreads;
    int started = 0;
    for (; started < nthreads; started++) {
        try {
            new (&threads[started]) std::thread(perft_worker, &work);
        } catch (const std::exception&) {
            break;
        }
    }
    if (started < nthreads) {
        {
            std::lock_guard<std::mutex> guard(work.finish_lock);
            work.running -= nthreads - started;
        }
        report_error("Perft: only %d of %d threads could be started", started, nthreads);
    }
    if (started == 0) count_items(&work);
    try {
        // While the workers count, this thread asks the caller's stop.
        std::unique_lock<std::mutex> lock(work.finish_lock);
        while (!work.finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return work.running == 0; }))
            if (stop && !table.stop && stop()) table.stop = true;
    } catch (const std::system_error& e) {
        fatal_error("Wait failed with error: %d", e.code().value());
    }
    for (int i = 0; i < started; i++) {
        threads[i].join();
        threads[i].~thread();
    }
    free(threads);
    free(items);
    if (stopped) *stopped = table.stop;
    return work.total;
}
