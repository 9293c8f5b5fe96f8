#pragma once
// The position: squares a8 = 0 .. h1 = 63, bitboards, the per-ply record stack, Zobrist keys.
#include <cstdint>

using Bitboard = uint64_t;
using Move = uint32_t;

enum Color { WHITE = 0, BLACK = 1 };
enum PieceType { EMPTY = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };
enum PieceSlot { BB_ALL = 0, BB_BQ = 7, BB_RQ = 8 };
enum CastleRight { WHITE_OO = 1, WHITE_OOO = 2, BLACK_OO = 4, BLACK_OOO = 8 };

enum Square {
    A8, B8, C8, D8, E8, F8, G8, H8,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A1, B1, C1, D1, E1, F1, G1, H1
};

constexpr int MAX_GAME_PLY = 1024;  // a game (from its FEN move number) never goes past this
constexpr int MAX_PLY = 128;        // deepest search line
// Game plies plus a full search line plus the quiescence tail, with room to spare.
constexpr int POSINFO_SIZE = MAX_GAME_PLY + 2 * MAX_PLY;

constexpr int file_of(int sq) { return sq & 7; }
constexpr int row_of(int sq) { return sq >> 3; }

struct PosInfo {
    // Rights as the key counts them: they fall only when the king or that rook moves.
    int castle_rights;
    // The rights that can still be used: a subset of castle_rights whose king and rook have
    // never left home. Capturing a rook on its corner ends only this one.
    int castle_usable;
    int ep_sq;
    int fifty;
    int in_check;
    Move move;
    uint64_t pawn_key;
    uint64_t key;
};

// The four castling rights by bit index: White's O-O, White's O-O-O, Black's O-O, Black's O-O-O.
constexpr int CASTLE_SLOTS = 4;
inline int castle_slot(int right) { return __builtin_ctz(unsigned(right)); }

struct Board {
    int nmoves;
    // Full moves the record stack does not count: a FEN's move number past what nmoves can index
    // (then nmoves starts from the set-up position), or history a long game dropped. 0 otherwise.
    int move_offset;
    int color;
    int king_sq[2];
    int mailbox[64];
    int material[2];
    int phase;
    Bitboard all_pieces;
    Bitboard pieces[2][9];
    // Chess960: a right is the rook on castle_rook_sq of its slot (the king's home is where the
    // king stands while it holds a right); castle_kept gives by square the usable rights a move
    // from or to that square keeps. In standard chess these stay unused.
    int chess960;
    int castle_rook_sq[CASTLE_SLOTS];
    int castle_kept[64];
    PosInfo* posp;
    PosInfo posinfo[POSINFO_SIZE];
};

extern const int piece_value[7];
extern const int phase_weight[7];
constexpr int max_phase = 24;

extern const Bitboard sq_bit[64];

extern uint64_t zob_color;
extern uint64_t zob_castle[2][2];
// Chess960 rights by colour and rook file, drawn apart so that no standard key moves.
extern uint64_t zob_castle960[2][8];
extern uint64_t zob_piece[2][8][64];
extern uint64_t zob_ep[64];
extern int32_t rand_state;

void init_zobrist();
// One step of the generator from any state; next_random steps rand_state.
int32_t park_miller_step(int32_t x);
int32_t next_random();
uint64_t rand64();

// The key of the held rights `rights` of `board` (standard or Chess960).
uint64_t castle_key(const Board* board, int rights);
// Rights whose king and rook stand on their home squares, whatever the history.
int castle_rights_at_home(const Board* board);
bool board_is_ok(const Board* board);
// Copies a board and re-points posp into the copy.
void board_copy(Board* dst, const Board* src);
// The full-move number of the position, as FEN and the game record write it.
inline int board_move_number(const Board* board) { return board->move_offset + board->nmoves / 2 + 1; }
// Drops the oldest records so that the game may go on: what stays is the current position and
// at most `keep` records before it, never more than its fifty-move window (nothing older can
// repeat). The parity of nmoves and the move number stay.
void board_drop_history(Board* board, int keep);
// True while the game may take one more move and still leave room for a full search line.
bool board_has_room(const Board* board);
// How many earlier positions of the fifty-move window are this one, counted up to `enough`
// (1: is it a repetition at all; 2: is it the third occurrence). A FEN may carry a clock larger
// than the records before it, so the walk stops at the bottom of the stack. Inline: the search
// asks at every node.
inline int board_repetitions(const Board* board, int enough) {
    const PosInfo* pos = board->posp;
    if (pos->fifty < 4) return 0;
    const int below = int(pos - board->posinfo);
    const int back = pos->fifty < below ? pos->fifty : below;
    int count = 0;
    for (int k = 1; k <= back && count < enough; k++)
        if ((pos - k)->key == pos->key) count++;
    return count;
}
// A position by its parts, as a text gives them, for board_from_parts.
struct BoardParts {
    int codes[64];      // by square: +type for a White piece, -type for a Black one, 0 for none
    int color;          // to move
    int castle_rights;  // asked for; one whose king or rook is away from home is dropped
    int chess960;       // castling by the rules of Chess960, with the rooks of castle_rook_sq
    int castle_rook_sq[CASTLE_SLOTS];  // Chess960: the rook of each asked-for right
    int ep_sq;          // 0 for none; dropped unless a pawn of the other side has just double-stepped over it
    int fifty;
    int nmoves;         // plies below the position in the record stack (its parity: color)
    int move_offset;    // full moves before those the stack counts
};
// Builds the position of `parts` on `board`, with no history: 0, or -1 when it is no legal
// position (pawns on a back rank, the side not to move in check, a king missing), which leaves
// `board` as it was.
int board_from_parts(Board* board, const BoardParts* parts);
// Keys computed from scratch (reference for the incremental ones).
uint64_t board_key(const Board* board);
uint64_t board_pawn_key(const Board* board);

// Parallel bit count: without -mpopcnt the builtin becomes a library call. In a function built
// for the popcount instruction (BR_POPCOUNT_CLONES) the compiler makes this one instruction.
inline int popcount(Bitboard b) {
    b = b - ((b >> 1) & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((b * 0x0101010101010101ULL) >> 56);
}
// The bit-counting hot functions are built twice, once for processors with the popcount
// instruction; the loader picks the copy the processor can run, so the program runs on any x86-64.
// What they call is inlined into both copies, so that their callees count with it too.
// ThreadSanitizer's runtime is not up yet when the loader picks the copy, and crashes there.
// BRINDLE_PORTABLE_POPCOUNT builds the portable count alone (to check that copy's node counts).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(BRINDLE_PORTABLE_POPCOUNT)
#define BR_POPCOUNT_CLONES __attribute__((flatten, target_clones("popcnt", "default")))
#else
#define BR_POPCOUNT_CLONES
#endif
inline int lsb(Bitboard b) { return b ? __builtin_ctzll(b) : 63; }
