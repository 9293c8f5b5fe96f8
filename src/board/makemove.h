#pragma once
// Make and unmake moves with incremental keys, material, phase and check state.
#include "board/move.h"

void make_move(Board* board, Move move);
void undo_move(Board* board);
void make_null_move(Board* board);
void undo_null_move(Board* board);

// The key after `move` for all but the moves that change castling rights, the en-passant square
// or capture en passant (for those it is some other key): enough to fetch a table slot early.
inline uint64_t key_after_hint(const Board* board, Move move) {
    const int s = board->color;
    const int p = get_pc(move), q = get_prom(move), x = get_capt(move), to = get_to(move);
    uint64_t key = board->posp->key ^ zob_color ^ zob_piece[s][p][get_from(move)];
    key ^= zob_piece[s][q ? q : p][to];
    if (x) key ^= zob_piece[s ^ 1][x][to];
    if (board->posp->ep_sq) key ^= zob_ep[board->posp->ep_sq];
    return key;
}
