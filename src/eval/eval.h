#pragma once
// Static evaluation: tapered middlegame/endgame sums, the pawn hash, king safety. What the
// evaluation's own modules and its tests share besides is in eval_internal.h.
#include "board/board.h"

struct PawnHashEntry;

// The calling thread's pawn hash: every thread that evaluates has its own. init_eval gives the
// starting thread one; a search's helper threads make theirs with new_pawn_hash.
extern thread_local constinit PawnHashEntry* pawn_hash;

// Square masks and the pawn hash; called at start-up right after the attack tables.
void init_eval();
// Empties every slot of the calling thread's pawn hash.
void clear_pawn_hash();
// An empty pawn hash table, or null when the memory is not there; free it with free_pawn_hash.
PawnHashEntry* new_pawn_hash();
void free_pawn_hash(PawnHashEntry* table);
void free_eval();

// Score from the side to move's point of view.
int evaluate(const Board* board);
