#pragma once
// Polyglot opening books, the format other engines and GUIs share: read-only, consulted before
// our own book. One book is open at a time, on the main thread only.
#include <cstdint>
#include "board/move.h"

// The key the format gives a position (its own Zobrist table and rules, not ours).
uint64_t polyglot_key(const Board* board);

// Opens the book at `path` in place of the one open before: its size must be whole records and
// its keys in order, or it is reported and not used. An empty path closes the book. 0 when a
// book is open afterwards, else -1.
int polyglot_open(const char* path);
void polyglot_close();
bool polyglot_loaded();
// Records of the open book.
int64_t polyglot_records();

// A book move for the side to move, or NULLMOVE; `choice` (BOOK_CHOICE_SIZE, or null) gets the
// candidates with a share of 1% or more, as "e4 52%, d4 48%".
Move polyglot_choose(Board* board, bool best, char* choice);
// Prints the book moves of the position with their weights and shares (nothing without a book).
void polyglot_list(Board* board);
