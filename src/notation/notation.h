#pragma once
// FEN, coordinate notation and SAN.
#include "board/move.h"

constexpr Move MOVE_ERROR = 1;
extern const char* const INITIAL_FEN;

// With `chess960` the castling field may name rooks by file (HAha) as well as KQkq.
int fen_to_board(Board* board, const char* fen, bool chess960 = false);
void board_to_fen(const Board* board, char* fen);

int piece_to_char(int type);
int char_to_piece(int c);
int promotion_to_char(int type);
int char_to_promotion(int c);
int file_to_char(int file);
int rank_to_char(int rank);

int sq_from_str(const char* sq_str);
bool is_move_str(const char* word);
void move_to_str(Move move, char* str_move);
Move move_from_str(const Board* board, const char* str_move);
void move_to_san(char* san_move, Board* board, Move move);
Move san_to_move(Board* board, const char* san_move);
// True when `word` has the shape of a SAN move: [KQRBN][a-h][1-8]x, each optional, then the
// target square, an optional promotion (=Q or Q) and an optional + or #; or O-O, O-O-O with
// an optional + or #. It looks at no position.
bool is_san_str(const char* word);
