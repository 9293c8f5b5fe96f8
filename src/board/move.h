#pragma once
// The 32-bit move word and the fixed-size move list.
#include "board/board.h"

constexpr Move NULLMOVE = 0;
// No score: a stopped search's value, a table entry or a book move that gives none.
constexpr int VAL_NONE = -32767;
constexpr Move CASTLE_FLAG = 0x8000000;
constexpr Move QS_CASTLE_FLAG = 0x10000000;
constexpr Move CHECK_FLAG = 0x20000000;
// A Chess960 castling: with CASTLE_FLAG, and the rook's square where an en-passant pawn's would be.
constexpr Move CASTLE960_FLAG = 0x40000000;

// Any legal position has at most 218 moves.
constexpr int MAX_NMOVES = 256;

inline int get_from(Move m) { return m & 0x3F; }
inline int get_to(Move m) { return (m >> 6) & 0x3F; }
inline int get_pc(Move m) { return (m >> 12) & 7; }
inline int get_capt(Move m) { return (m >> 15) & 7; }
inline int get_prom(Move m) { return (m >> 18) & 7; }
inline int get_epsq(Move m) { return (m >> 21) & 0x3F; }
inline bool move_is_castle(Move m) { return (m & CASTLE_FLAG) != 0; }
inline bool move_is_qs_castle(Move m) { return (m & QS_CASTLE_FLAG) != 0; }
inline bool move_gives_check(Move m) { return (m & CHECK_FLAG) != 0; }
inline bool move_is_castle960(Move m) { return (m & CASTLE960_FLAG) != 0; }
// The castling rook's square of a Chess960 castling.
inline int get_castle_rook(Move m) { return get_epsq(m); }
// Where the rook of a castling ends, given the king's square.
inline int castle_rook_target(Move m, int king_from) { return (king_from & ~7) + (move_is_qs_castle(m) ? 3 : 5); }

struct MoveList {
    Move move[MAX_NMOVES];
    int score[MAX_NMOVES];
    int count;
};
