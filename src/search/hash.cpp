#include "search/hash.h"

#include <atomic>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include "core/settings.h"
#include "core/util.h"
#include "search/search.h"

HashSlot* hash_table = nullptr;
// The entry count of the table allocated: probes read this, never the setting, which the main
// thread may write while helper threads search.
static uint64_t table_entries = 0;
KeyModulus hash_modulus;

KeyModulus::KeyModulus(uint64_t n) : n_(n), mask_((n & (n - 1)) == 0) {
#ifdef __SIZEOF_INT128__
    // 2^128 - 1 divided, plus one: ceil(2^128 / n) for every n that is not a power of two.
    factor_ = mask_ ? 0 : ~Uint128(0) / n + 1;
#endif
}

static constexpr uint64_t MB = 1048576;

uint64_t hash_mb_of(uint64_t entries) { return (entries * sizeof(HashSlot) + MB / 2) / MB; }

void hash_set_size_mb(int hsize) {
    BR_ASSERT(hsize > 0);
    hash_free();
    settings.hash_entries = hash_entries_for_mb(hsize);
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

// The bytes mapped for the table; 0 when there is none.
static size_t table_bytes = 0;

// Fresh anonymous memory reads as zero, so a new table needs no writing: its pages come as the
// search first touches them, and a resize costs no time before the next search.
static HashSlot* allocate_table(uint64_t entries) {
    // A count whose byte size does not fit size_t (32-bit builds) cannot be allocated at all.
    if (entries > SIZE_MAX / sizeof(HashSlot)) return nullptr;
    uint64_t bytes = entries * sizeof(HashSlot);
    // With overcommit the mapping may promise memory that touching it then cannot get.
    uint64_t avail = available_memory();
    if (avail > 0 && bytes > avail) return nullptr;
    // Every probe is a random access: on huge pages it mostly escapes a TLB miss. They need the
    // table aligned to their size, so the mapping is that much larger and then trimmed.
    constexpr uint64_t HUGE_PAGE = 2 * MB;
    const bool huge = bytes >= HUGE_PAGE && bytes <= SIZE_MAX - 2 * HUGE_PAGE;
    const size_t size = huge ? size_t((bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE) : size_t(bytes);
    const size_t mapped = huge ? size + size_t(HUGE_PAGE) : size;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    char* table = static_cast<char*>(p);
    if (huge) {
        const size_t head = size_t((HUGE_PAGE - uintptr_t(table) % HUGE_PAGE) % HUGE_PAGE);
        if (head) munmap(table, head);
        if (HUGE_PAGE - head) munmap(table + head + size, size_t(HUGE_PAGE) - head);
        table += head;
        madvise(table, size, MADV_HUGEPAGE);
    }
    table_bytes = size;
    return reinterpret_cast<HashSlot*>(table);
}

void hash_init() {
    BR_ASSERT(settings.hash_entries > 0);
    hash_free();
    while (!(hash_table = allocate_table(settings.hash_entries))) {
        // Sizes in the message are rounded: a 2 MB table holds a little less than 2 MB.
        uint64_t mb = hash_mb_of(settings.hash_entries);
        settings.hash_entries /= 2;
        // The floor is the table that "hash = 1" gives (43690 entries), not a byte count.
        if (settings.hash_entries < hash_entries_for_mb(1)) fatal_error("Can't allocate the hash table");
        report_error("Can't allocate %" PRIu64 " MB for the hash table, trying %" PRIu64 " MB", mb,
                     hash_mb_of(settings.hash_entries));
    }
    table_entries = settings.hash_entries;
    hash_modulus = KeyModulus(table_entries);
}

void hash_clear() {
    if (hash_table) memset(hash_table, 0, size_t(table_entries * sizeof(HashSlot)));
}

void hash_free() {
    if (hash_table) munmap(hash_table, table_bytes);
    hash_table = nullptr;
    table_entries = 0;
    table_bytes = 0;
    hash_modulus = KeyModulus();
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

// Relaxed is enough: a reader trusts a slot only when its three words agree, not by ordering.
static uint64_t load(uint64_t& word) {
    return std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed);
}
static void store(uint64_t& word, uint64_t value) {
    std::atomic_ref<uint64_t>(word).store(value, std::memory_order_relaxed);
}

static uint64_t pack_data1(int depth, int priority, int type, int score) {
    return uint64_t(uint8_t(depth)) | uint64_t(uint16_t(priority)) << 16 |
           uint64_t(uint8_t(type)) << 32 | uint64_t(uint16_t(score)) << 48;
}

static HashEntry unpack(uint64_t data1, uint64_t data2, uint64_t key) {
    return {int8_t(data1), int16_t(data1 >> 16), int8_t(data1 >> 32), int16_t(data1 >> 48),
            Move(data2), key};
}

static void write_slot(HashSlot* slot, uint64_t data1, uint64_t data2, uint64_t key) {
    store(slot->data1, data1);
    store(slot->data2, data2);
    store(slot->key, key ^ data1 ^ data2);
}

HashEntry hash_read(uint64_t index) {
    HashSlot* slot = &hash_table[index];
    const uint64_t data1 = load(slot->data1), data2 = load(slot->data2);
    return unpack(data1, data2, load(slot->key) ^ data1 ^ data2);
}

void hash_write(uint64_t index, const HashEntry& e) {
    write_slot(&hash_table[index], pack_data1(e.depth, e.priority, e.type, e.score), e.move, e.key);
}

void hash_store(int depth, int score, int type, uint64_t key, Move move, int root_ply) {
    const uint64_t index = hash_index(key);
    HashEntry e = hash_read(index);
    const int priority = depth + root_ply + (type == HASH_EXACT ? 3 : 0);
    // A slot written from a root more than three plies later (a takeback, an earlier game)
    // can always be overwritten.
    if (e.priority - e.depth > root_ply + 3) e.priority = 0;
    if (priority < e.priority) return;
    // Neither a result without a move nor an upper bound erases a move known for this position.
    if (e.key != key || e.move == NULLMOVE || (move != NULLMOVE && type != HASH_UPPER))
        e.move = move;
    write_slot(&hash_table[index], pack_data1(depth, priority, type, score), e.move, key);
}

// The slot's fields when it holds `key`.
static bool probe_slot(uint64_t key, HashEntry* e) {
    HashSlot* slot = &hash_table[hash_index(key)];
    const uint64_t data1 = load(slot->data1), data2 = load(slot->data2);
    if ((load(slot->key) ^ data1 ^ data2) != key) return false;
    *e = unpack(data1, data2, key);
    return true;
}

int hash_probe(SearchData* sd, uint64_t key, int depth, int alpha, int beta, int dist,
               Move* hash_move) {
    sd->hash_probes++;
    HashEntry e;
    if (!probe_slot(key, &e)) {
        *hash_move = NULLMOVE;
        return VAL_NONE;
    }
    *hash_move = e.move;
    int value = VAL_NONE;
    if (e.depth >= depth) {
        const int s = score_from_hash(e.score, dist);
        switch (e.type) {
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
    if (value != VAL_NONE || e.move != NULLMOVE) sd->hash_hits++;
    return value;
}

Move hash_probe_move(uint64_t key) {
    HashEntry e;
    return hash_table && probe_slot(key, &e) ? e.move : NULLMOVE;
}

int hash_full_permille(int root_ply) {
    if (!hash_table) return 0;
    const uint64_t n = table_entries < 1000 ? table_entries : 1000;
    uint64_t written = 0;
    for (uint64_t i = 0; i < n; i++) {
        const HashEntry e = hash_read(i);
        const int exact_bonus = e.type == HASH_EXACT ? 3 : 0;
        if (e.type != 0 && e.priority - e.depth - exact_bonus == root_ply) written++;
    }
    return int(written * 1000 / n);
}
