#pragma once
// What the evaluation's modules share: the square masks, the pawn hash's slots, the sums and
// the terms the tests look at one by one, and small square helpers.
#include <cstdint>
#include <cstdlib>
#include "board/board.h"
#include "eval/eval.h"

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

// Middlegame and endgame sums, White's view unless said otherwise.
struct EvalSums {
    int mg;
    int eg;
};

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

// The square as White sees it: Black's pieces read the tables rank-mirrored.
inline int relative_sq(int c, int sq) { return c == WHITE ? sq : sq ^ 56; }

// Rank counted from c's own side, 1..8.
inline int relative_rank(int c, int sq) { return c == WHITE ? 8 - row_of(sq) : row_of(sq) + 1; }

inline int step_ahead(int c, int sq) { return c == WHITE ? sq - 8 : sq + 8; }

inline int promotion_sq(int c, int sq) { return c == WHITE ? file_of(sq) : 56 + file_of(sq); }

inline int king_distance(int a, int b) {
    int df = std::abs(file_of(a) - file_of(b));
    int dr = std::abs(row_of(a) - row_of(b));
    return df > dr ? df : dr;
}

// Passed and candidate pawns grow in value by rank: (x + 128) / 256.
inline int rank_scale(int x) { return (x + 128) / 256; }

// A side whose pieces make king safety matter: a queen and more than a queen's worth of pieces.
inline bool is_dangerous(const Board* board, int c) {
    return board->pieces[c][QUEEN] != 0 && board->material[c] > 975;
}
