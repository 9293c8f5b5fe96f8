#pragma once
// The transposition table: one 24-byte slot per index, addressed by key modulo the entry count.
// Search threads share it without locks: each slot is three 64-bit words read and written one
// by one, and the key word holds the key XOR both data words, so a slot that one thread is
// writing while another reads it answers to no key.
#include <atomic>
#include <cstdint>
#include "board/move.h"

enum HashType { HASH_EXACT = 1, HASH_UPPER = 2, HASH_LOWER = 3 };

// One slot as the search sees it.
struct HashEntry {
    int8_t depth;
    int16_t priority;
    int8_t type;
    int16_t score;
    Move move;
    alignas(8) uint64_t key;  // keeps the slot at 24 bytes in the 32-bit build too
};
static_assert(sizeof(HashEntry) == 24, "the size conversion assumes 24-byte slots");

// One slot as stored. data1 holds depth, priority, type and score at the byte offsets they have
// in HashEntry, data2 the move; key is the position's key XOR data1 XOR data2.
struct alignas(8) HashSlot {
    uint64_t data1;
    uint64_t data2;
    uint64_t key;
};
static_assert(sizeof(HashSlot) == sizeof(HashEntry), "the slot is stored in its 24 bytes");
// Without this (and the alignment above) a slot's words could tear in the 32-bit build.
static_assert(std::atomic_ref<uint64_t>::is_always_lock_free, "64-bit atomics must be lock-free");
static_assert(alignof(HashSlot) >= std::atomic_ref<uint64_t>::required_alignment);

extern HashSlot* hash_table;

// The entries of a table of `mb` megabytes, and the megabytes (rounded) that `entries` fill: a
// table of N MB holds a little less than N MB.
constexpr uint64_t hash_entries_for_mb(int mb) { return uint64_t(mb) * 1048576 / sizeof(HashSlot); }
uint64_t hash_mb_of(uint64_t entries);
// Sets settings.hash_entries from megabytes and releases the table; hash_init allocates it again.
void hash_set_size_mb(int hsize);
// Allocates settings.hash_entries zeroed entries, halving the count while the memory is not there.
// The pages come as they are first written (start-up writes them at once with hash_clear).
void hash_init();
// Only while no search runs.
void hash_clear();
void hash_free();

struct SearchData;

// Probe outcome that forbids the null move without giving a value.
constexpr int VAL_AVOID_NULL = -32766;
// Scores beyond this magnitude depend on the distance from the root.
constexpr int HASH_DIST_BOUND = 5000;

// key % n for a fixed n without a division per key where a 128-bit multiply is at hand: with
// f = ceil(2^128 / n), the low 128 bits of f * key are the fraction (key mod n) / n in 128-bit
// fixed point, too little above it to matter (f * n - 2^128 < n <= 2^64), so the bits above
// 128 of that fraction times n are exactly key mod n, for every 64-bit key and n > 0.
#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 Uint128;
#endif
class KeyModulus {
public:
    explicit KeyModulus(uint64_t n = 1);
    uint64_t of(uint64_t key) const {
        if (mask_) return key & (n_ - 1);
#ifdef __SIZEOF_INT128__
        const Uint128 fraction = factor_ * key;
        const Uint128 low = Uint128(uint64_t(fraction)) * n_;
        const Uint128 high = Uint128(uint64_t(fraction >> 64)) * n_;
        return uint64_t((high + (low >> 64)) >> 64);
#else
        return key % n_;
#endif
    }

private:
    uint64_t n_;
    bool mask_;  // n is a power of two
#ifdef __SIZEOF_INT128__
    Uint128 factor_;
#endif
};

int score_to_hash(int score, int dist);
int score_from_hash(int stored, int dist);
// The index of `key` in the table allocated (set by hash_init).
extern KeyModulus hash_modulus;
inline uint64_t hash_index(uint64_t key) { return hash_modulus.of(key); }
// Brings the slot of `key` into the cache ahead of its probe. Always inlined: the compiler finds
// a call that only prefetches free of effects and drops it.
__attribute__((always_inline)) inline void hash_prefetch(uint64_t key) { __builtin_prefetch(&hash_table[hash_index(key)]); }
// A slot's fields, its key decoded; a slot caught half-written decodes to a key nobody stored.
HashEntry hash_read(uint64_t index);
// Writes the fields as they are (e.key is the plain key), with no replacement rule.
void hash_write(uint64_t index, const HashEntry& e);
void hash_store(int depth, int score, int type, uint64_t key, Move move, int root_ply);
// The node probe: a value, VAL_AVOID_NULL or VAL_NONE; *hash_move gets the slot's move.
int hash_probe(SearchData* sd, uint64_t key, int depth, int alpha, int beta, int dist,
               Move* hash_move);
// The move of the slot of `key` when the slot holds that key, else NULLMOVE.
Move hash_probe_move(uint64_t key);
// How full the table is for an interface: the per mille of its first 1000 slots that a search
// from `root_ply` wrote, as their priority shows.
int hash_full_permille(int root_ply);
