#pragma once
// Fully legal move generation with exact gives-check flags.
#include "board/move.h"

struct GenInfo {
    int from;
    int to;
    int ep_capture;
    int promotion;
    int castle;
    Bitboard check_rq;
    Bitboard check_bq;
    Bitboard pinned;
    Bitboard discoverers;
    Bitboard target;
};

void gen_moves(const Board* board, MoveList* move_list);
bool list_has_move(const MoveList* move_list, Move move);
// Whether `move` is one of the position's legal moves: a move from the table or the book may
// belong to another position of the same key.
bool is_legal_move(const Board* board, Move move);
void gen_pc_moves(const Board* board, MoveList* move_list, int type, int to);
bool move_is_check(const Board* board, const GenInfo* info, Move move);
void prepare_gen(const Board* board, GenInfo* info);
Bitboard attacked_squares(const Board* board, int color);
void add_move(const Board* board, GenInfo* info, MoveList* move_list);
void add_pawn_push(const Board* board, GenInfo* info, MoveList* move_list);
void add_pawn_capture(const Board* board, GenInfo* info, MoveList* move_list);
void gen_king_moves(const Board* board, GenInfo* info, MoveList* move_list);
void gen_knight_moves(const Board* board, GenInfo* info, MoveList* move_list);
void gen_diag_moves(const Board* board, GenInfo* info, MoveList* move_list);
void gen_straight_moves(const Board* board, GenInfo* info, MoveList* move_list);
