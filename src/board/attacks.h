#pragma once
// Precomputed attack and geometry tables; magic lookups for sliders.
#include "board/board.h"

extern Bitboard knight_atk[64];
extern Bitboard king_atk[64];
extern Bitboard pawn_atk[2][64];
extern Bitboard rank_file_lines[64];
extern Bitboard diagonal_lines[64];
extern Bitboard ray[64][64];
extern Bitboard between[64][64];
extern Bitboard front_file[2][64];
extern Bitboard front_zone[2][64];
extern Bitboard passed_zone[2][64];
extern Bitboard support_zone[2][64];
extern Bitboard near_zone[64];

extern Bitboard bishop_mask[64];
extern Bitboard rook_mask[64];
extern const Bitboard bishop_magic[64];
extern const Bitboard rook_magic[64];
extern const int bishop_shift[64];
extern const int rook_shift[64];
extern Bitboard* bishop_table[64];
extern Bitboard* rook_table[64];

void init_attack_tables();

constexpr Bitboard NOT_A_FILE = 0xFEFEFEFEFEFEFEFEULL;
constexpr Bitboard NOT_H_FILE = 0x7F7F7F7F7F7F7F7FULL;
// The squares a set of pawns of `color` attacks toward the a-file and toward the h-file, by
// shifts of the whole set. The generators keep the two apart: each has its own origin offset.
inline Bitboard pawn_attacks_west(Bitboard pawns, int color) {
    return (color == WHITE ? pawns >> 9 : pawns << 7) & NOT_H_FILE;
}
inline Bitboard pawn_attacks_east(Bitboard pawns, int color) {
    return (color == WHITE ? pawns >> 7 : pawns << 9) & NOT_A_FILE;
}
inline Bitboard pawn_attacks(Bitboard pawns, int color) {
    return pawn_attacks_west(pawns, color) | pawn_attacks_east(pawns, color);
}

inline Bitboard bishop_attacks(int s, Bitboard occ) {
    return bishop_table[s][((occ & bishop_mask[s]) * bishop_magic[s]) >> bishop_shift[s]];
}
inline Bitboard rook_attacks(int s, Bitboard occ) {
    return rook_table[s][((occ & rook_mask[s]) * rook_magic[s]) >> rook_shift[s]];
}
inline Bitboard queen_attacks(int s, Bitboard occ) {
    return bishop_attacks(s, occ) | rook_attacks(s, occ);
}
