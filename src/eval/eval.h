#pragma once
// Static evaluation: tapered middlegame/endgame sums, the pawn hash, king safety.
#include <cstdint>
#include "board/board.h"

constexpr Bitboard LIGHT_SQUARES = 0x55AA55AA55AA55AAULL;
constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ULL;

extern Bitboard file_mask[8];
extern Bitboard adjacent_files[8];
extern Bitboard rank7_mask[2];
extern Bitboard rank8_mask[2];

constexpr int PAWN_HASH_SIZE = 32768;
// Key 1 marks an empty slot.
constexpr uint64_t PAWN_HASH_EMPTY = 1;

struct PawnHashEntry {
    Bitboard passers;
    uint64_t key;
    int32_t mg;
    int32_t eg;
};

// The calling thread's pawn hash: every thread that evaluates has its own. init_eval gives the
// starting thread one; a search's helper threads make theirs with new_pawn_hash.
extern thread_local constinit PawnHashEntry* pawn_hash;

// Middlegame and endgame sums, White's view unless said otherwise.
struct EvalSums {
    int mg;
    int eg;
};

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
// The two sums before the phase blend, White's view.
void eval_sums(const Board* board, EvalSums* sums);

// Pawn material, structure (through the pawn hash) and passed pawns.
void eval_pawns(const Board* board, EvalSums* sums);
// One pawn of colour c: structure terms into pawn_mg/pawn_eg, passed-pawn terms into sums,
// both signed for White's view; sq joins passers when the pawn is passed.
void eval_pawn(const Board* board, int c, int sq, EvalSums* sums, int* pawn_mg, int* pawn_eg,
               Bitboard* passers);
void eval_passer(const Board* board, int c, int sq, EvalSums* sums);
// Rule of the square for a passed pawn against an opponent without pieces.
bool pawn_unstoppable(const Board* board, int c, int sq);

// Shelter and storm around c's king, as c's own (non-positive) middlegame term.
int king_shelter(const Board* board, int c);
// Squares attacked by c's pawns and pieces (not the king); *weight gets c's attack weight.
Bitboard attack_map(const Board* board, int c, int* weight);
// King attack bonuses into sums->mg.
void eval_king_attack(const Board* board, EvalSums* sums);
