#pragma once
// The transposition table: one 24-byte slot per index, addressed by key modulo the entry count.
#include <cstdint>
#include "board/move.h"

enum HashType { HASH_EXACT = 1, HASH_UPPER = 2, HASH_LOWER = 3 };

struct HashEntry {
    int8_t depth;
    int16_t priority;
    int8_t type;
    int16_t score;
    Move move;
    alignas(8) uint64_t key;  // keeps the slot at 24 bytes in the 32-bit build too
};
static_assert(sizeof(HashEntry) == 24, "the size conversion assumes 24-byte slots");

extern HashEntry* hash_table;

// Sets settings.hash_size from megabytes and releases the table; hash_init allocates it again.
void hash_set_size(int hsize);
// Allocates settings.hash_size zeroed entries, halving the count while the memory is not there.
void hash_init();
void hash_clear();
void hash_free();

struct SearchData;

// Probe outcome that forbids the null move without giving a value.
constexpr int VAL_AVOID_NULL = -32766;
// Scores beyond this magnitude depend on the distance from the root.
constexpr int HASH_DIST_BOUND = 5000;

int score_to_hash(int score, int dist);
int score_from_hash(int stored, int dist);
HashEntry* hash_slot(uint64_t key);
void hash_store(int depth, int score, int type, uint64_t key, Move move, int root_ply);
// The node probe: a value, VAL_AVOID_NULL or VAL_NONE; *hash_move gets the slot's move.
int hash_probe(SearchData* sd, uint64_t key, int depth, int alpha, int beta, int dist,
               Move* hash_move);
// The move of the slot of `key` when the slot holds that key, else NULLMOVE.
Move hash_probe_move(uint64_t key);
// How full the table is for an interface: the per mille of its first 1000 slots that a search
// from `root_ply` wrote, as their priority shows.
int hash_full_permille(int root_ply);
