#pragma once
// Game moves, the end-of-game rules and the game log.
#include "shell/chess.h"

// Plays a legal move of the game board, shows the board at the console and tests for the end.
void make_game_move(Chess* chess, Move move);
// The result line of a game that has ended in `board`, or null while it goes on.
const char* game_end_line(const Board* board);
// The reply expected to `played`, just made on `after` (the pondering of both front ends): the
// second of the `count` moves of the variation that chose it, else the table's move for `after`;
// NULLMOVE when there is none or it is not legal. A variation that starts with another move (the
// last search's, after a book move) says nothing about this one.
Move expected_reply(const Board* after, Move played, const Move* pv, int count);
// Prints the result line and sets game_over when the game has ended; otherwise changes nothing.
void check_game_end(Chess* chess);
// Marks the game as ended by `line` (a result line, "\n" included), which go repeats.
void end_game(Chess* chess, const char* line);
// A take-back or a new game: the game goes on.
void reopen_game(Chess* chess);

// Appends an engine move (SAN taken before the move) with its score from White's point of view,
// or a book mark, to the game log; VAL_NONE writes no score.
void log_move(Chess* chess, const char* str_move, int score, bool book);
// Appends the opponent's move (SAN taken before the move) to the game log, unannotated.
void log_opponent_move(Chess* chess, const char* str_move);

// The annotation written after a move in the game log and the game record: " {book}",
// " {+0.25}", " {-1.30}", or nothing for a move without a score.
void format_move_note(char* text, const MoveNote* note);
// The note logged for the move `san` from `board` (a replay of the game), or null.
const MoveNote* game_move_note(const Chess* chess, const Board* board, const char* san);
