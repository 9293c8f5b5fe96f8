#include "search/hash.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include "search/search.h"
#include "shell/settings.h"
#include "shell/util.h"

HashEntry* hash_table = nullptr;

static constexpr uint64_t MB = 1048576;

void hash_set_size(int hsize) {
    BR_ASSERT(hsize > 0);
    hash_free();
    settings.hash_size = uint64_t(hsize) * MB / sizeof(HashEntry);
}

// What the kernel says it can still give without swapping anything out; 0 when unknown.
static uint64_t available_memory() {
    FILE* fp = fopen("/proc/meminfo", "r");
    if (fp) {
        char line[TEXT_SIZE];
        unsigned long long kb = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, fp))
            found = sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
        fclose(fp);
        if (found) return uint64_t(kb) * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : 0;
}

static HashEntry* allocate_table(uint64_t entries) {
    // A count whose byte size does not fit size_t (32-bit builds) cannot be allocated at all.
    if (entries > SIZE_MAX / sizeof(HashEntry)) return nullptr;
    uint64_t bytes = entries * sizeof(HashEntry);
    // With overcommit malloc may promise memory that touching it then cannot get.
    uint64_t avail = available_memory();
    if (avail > 0 && bytes > avail) return nullptr;
    // Every probe is a random access: on huge pages it mostly escapes a TLB miss.
    constexpr uint64_t HUGE_PAGE = 2 * MB;
    if (bytes >= HUGE_PAGE && bytes <= SIZE_MAX - HUGE_PAGE) {
        const size_t rounded = size_t((bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE);
        void* table = aligned_alloc(size_t(HUGE_PAGE), rounded);
        if (table) madvise(table, rounded, MADV_HUGEPAGE);
        return static_cast<HashEntry*>(table);
    }
    return static_cast<HashEntry*>(malloc(size_t(bytes)));
}

void hash_init() {
    BR_ASSERT(settings.hash_size > 0);
    hash_free();
    while (!(hash_table = allocate_table(settings.hash_size))) {
        // Sizes in the message are rounded: a 2 MB table holds a little less than 2 MB.
        uint64_t mb = (settings.hash_size * sizeof(HashEntry) + MB / 2) / MB;
        settings.hash_size /= 2;
        // The floor is the table that "hash = 1" gives (43690 entries), not a byte count.
        if (settings.hash_size < MB / sizeof(HashEntry)) fatal_error("Can't allocate the hash table");
        report_error("Can't allocate %" PRIu64 " MB for the hash table, trying %" PRIu64 " MB", mb,
                     (settings.hash_size * sizeof(HashEntry) + MB / 2) / MB);
    }
    // Writing every slot makes the pages real before start-up reports the size.
    hash_clear();
}

void hash_clear() {
    if (hash_table) memset(hash_table, 0, size_t(settings.hash_size * sizeof(HashEntry)));
}

void hash_free() {
    free(hash_table);
    hash_table = nullptr;
}

int score_to_hash(int score, int dist) {
    if (score < -HASH_DIST_BOUND) return score - dist;
    if (score > HASH_DIST_BOUND) return score + dist;
    return score;
}

int score_from_hash(int stored, int dist) {
    if (stored < -HASH_DIST_BOUND) return stored + dist;
    if (stored > HASH_DIST_BOUND) return stored - dist;
    return stored;
}

HashEntry* hash_slot(uint64_t key) {
    const uint64_t n = settings.hash_size;
    // The default count is a power of two; the mask gives the same index as the modulo.
    return &hash_table[(n & (n - 1)) == 0 ? key & (n - 1) : key % n];
}

void hash_store(int depth, int score, int type, uint64_t key, Move move, int root_ply) {
    HashEntry* e = hash_slot(key);
    const int priority = depth + root_ply + (type == HASH_EXACT ? 3 : 0);
    // A slot written from a root more than three plies later (a takeback, an earlier game)
    // can always be overwritten.
    if (e->priority - e->depth > root_ply + 3) e->priority = 0;
    if (priority < e->priority) return;
    // Neither a result without a move nor an upper bound erases a move known for this position.
    if (e->key != key || e->move == NULLMOVE || (move != NULLMOVE && type != HASH_UPPER))
        e->move = move;
    e->key = key;
    e->score = int16_t(score);
    e->type = int8_t(type);
    e->depth = int8_t(depth);
    e->priority = int16_t(priority);
}

int hash_probe(SearchData* sd, uint64_t key, int depth, int alpha, int beta, int dist,
               Move* hash_move) {
    sd->hash_probes++;
    const HashEntry* e = hash_slot(key);
    if (e->key != key) {
        *hash_move = NULLMOVE;
        return VAL_NONE;
    }
    *hash_move = e->move;
    int value = VAL_NONE;
    if (e->depth >= depth) {
        const int s = score_from_hash(e->score, dist);
        switch (e->type) {
        case HASH_EXACT:
            value = s;
            break;
        case HASH_UPPER:
            if (s <= alpha)
                value = alpha;
            else if (s < beta)
                value = VAL_AVOID_NULL;
            break;
        case HASH_LOWER:
            if (s >= beta) value = beta;
            break;
        default:
            break;
        }
    }
    if (value != VAL_NONE || e->move != NULLMOVE) sd->hash_hits++;
    return value;
}

Move hash_probe_move(uint64_t key) {
    if (!hash_table) return NULLMOVE;
    const HashEntry* e = hash_slot(key);
    return e->key == key ? e->move : NULLMOVE;
}

int hash_full_permille(int root_ply) {
    if (!hash_table) return 0;
    const uint64_t n = settings.hash_size < 1000 ? settings.hash_size : 1000;
    uint64_t written = 0;
    for (uint64_t i = 0; i < n; i++) {
        const HashEntry* e = &hash_table[i];
        const int exact_bonus = e->type == HASH_EXACT ? 3 : 0;
        if (e->type != 0 && e->priority - e->depth - exact_bonus == root_ply) written++;
    }
    return int(written * 1000 / n);
}
