/*
 * Hashes a position by XORing pseudo-random 64-bit numbers, one for each feature present.
 * init_zobrist fills the tables from a fixed seed and has to run before the key functions, because
 * zeroed tables give every position the key 0. board_key recomputes the full key from the board
 * and takes its castling part from castle_key.
 */
#include "board/board.h"

uint64_t zob_color;
uint64_t zob_castle[2][2];
uint64_t zob_castle960[2][8];
uint64_t zob_piece[2][8][64];
uint64_t zob_ep[64];
int32_t rand_state = 1;

// Park-Miller minimal standard generator by Schrage's method: no product leaves 32 bits.
int32_t park_miller_step(int32_t x) {
    // The state must stay within 1..2147483646. The difference can go negative: x = 127773 gives 0
    // - 2836, and adding the modulus makes it 2147480811.
    x = 16807 * (x % 127773) - 2836 * (x / 127773);
    if (x <= 0) x += 2147483647;
    return x;
}

int32_t next_random() {
    rand_state = park_miller_step(rand_state);
    return rand_state;
}

uint64_t rand64() {
    // Separate statements fix the order of the three draws. Each has 31 bits: a fills bits 0-30, b
    // bits 31-61, and the low two bits of c the top.
    uint64_t a = uint64_t(next_random());
    uint64_t b = uint64_t(next_random());
    uint64_t c = uint64_t(next_random());
    return a ^ (b << 31) ^ (c << 62);
}

// The draw order is fixed: book files store positions by these keys.
void init_zobrist() {
    rand_state = 1;
    zob_color = rand64();
    for (int c = WHITE; c <= BLACK; c++) {
        zob_castle[c][0] = rand64();
        zob_castle[c][1] = rand64();
        for (int type = PAWN; type <= KING; type++)
            for (int sq = 0; sq < 64; sq++) zob_piece[c][type][sq] = rand64();
    }
    for (int sq = 0; sq < 64; sq++) zob_ep[sq] = rand64();
    // A stream of their own, and the state put back: later draws stay what they were.
    const int32_t saved = rand_state;
    rand_state = 960;
    for (int c = WHITE; c <= BLACK; c++)
        for (int file = 0; file < 8; file++) zob_castle960[c][file] = rand64();
    rand_state = saved;
}

uint64_t castle_key(const Board* board, int rights) {
    uint64_t key = 0;
    if (board->chess960) {
        // Here a right is keyed by its rook's file, so the same right with the rook on another
        // file changes the key.
        for (int slot = 0; slot < CASTLE_SLOTS; slot++)
            if (rights & (1 << slot)) key ^= zob_castle960[slot >> 1][file_of(board->castle_rook_sq[slot])];
        return key;
    }
    if (rights & WHITE_OO) key ^= zob_castle[WHITE][0];
    if (rights & WHITE_OOO) key ^= zob_castle[WHITE][1];
    if (rights & BLACK_OO) key ^= zob_castle[BLACK][0];
    if (rights & BLACK_OOO) key ^= zob_castle[BLACK][1];
    return key;
}

uint64_t board_pawn_key(const Board* board) {
    uint64_t key = 0;
    for (int c = WHITE; c <= BLACK; c++)
        for (Bitboard b = board->pieces[c][PAWN]; b; b &= b - 1) key ^= zob_piece[c][PAWN][lsb(b)];
    return key;
}

uint64_t board_key(const Board* board) {
    uint64_t key = 0;
    for (int c = WHITE; c <= BLACK; c++)
        for (int type = PAWN; type <= KING; type++)
            for (Bitboard b = board->pieces[c][type]; b; b &= b - 1) key ^= zob_piece[c][type][lsb(b)];
    key ^= castle_key(board, board->posp->castle_rights);
    // Square 0 means no en passant square, so zob_ep[0] is drawn but not used here.
    if (board->posp->ep_sq != 0) key ^= zob_ep[board->posp->ep_sq];
    if (board->color == BLACK) key ^= zob_color;
    return key;
}
