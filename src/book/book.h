#pragma once
// The opening book: positions by Zobrist key with game and win counts, held in an AVL tree
// (mode mem) or binary-searched in the sorted book file (mode disk); move choice and learning.
#include <cstdint>
#include <cstdio>
#include "board/move.h"
#include "core/util.h"

struct BookNode {
    uint64_t key;
    uint16_t games;
    uint16_t wins;  // won by the side that moved into the position
    // The counts the book file held when the node was read (0 for a position new to it): a save
    // adds only the difference to the file as it is by then, which another engine may have changed.
    uint16_t loaded_games;
    uint16_t loaded_wins;
    BookNode* left;
    BookNode* right;
    int32_t height;  // 0 for a leaf; an empty subtree counts as -1
};

// One file record: key (8), games (2), wins (2), little-endian.
constexpr int BOOK_RECORD_SIZE = 12;
constexpr int BOOK_MAX_GAMES = 65535;
// Learning and PGN import use only the first half-moves of a game.
constexpr int LEARN_PLIES = 26;

// Set by every book_add and cleared by a save that wrote it all; the save at exit writes only
// when it is set.
extern bool book_modified;
// The book file last read that something else wrote (other programs call their books book.bin
// too: any file that is not whole records with strictly rising keys), or empty. It is read like
// ours, but book_save never writes over it.
extern char book_foreign_file[TEXT_SIZE];

// Decides once whether file fields must be byte-swapped on this host.
void book_init_byte_order();

int book_score(int games, int wins);

BookNode* book_insert(BookNode* tree, uint64_t key, int games, int wins);
BookNode* book_find(BookNode* tree, uint64_t key);
// One more book game for `key`; points is 2 when the side that moved into it won, else 0.
// Returns 1 for a new position, 0 for one already in the book.
int book_add(uint64_t key, int points, BookNode** tree);
void book_free(BookNode* tree);

int book_load(const char* filename, BookNode** tree);
// Adds what this run learned to the file as it is on disk now, under a lock beside it, and puts
// the result in place in one rename. A foreign file is refused: -1, the file untouched, and a
// line saying that the changes stay in memory.
int book_save(const char* filename, BookNode* tree);
// Reads the file through without loading it (the disk mode's start) to tell whether it is ours:
// 1, or 0 for a foreign file (announced and remembered as book_load does), -1 when unreadable.
int book_check_file(const char* filename);

long book_npos(FILE* fp);
// The score of `key` in an open sorted book file, or VAL_NONE.
int book_search_file(FILE* fp, uint64_t key, long npos);

// The legal moves of `board` with the book score of the position each leads to (VAL_NONE when
// it is not in the book); returns their sum, or -1 when the disk book cannot be used.
int book_moves(Board* board, MoveList* move_list, BookNode* tree);
// The move whose running score sum first exceeds r mod tot_score (moves scoring 0 never win).
Move book_pick(const MoveList* move_list, int tot_score, int32_t r);
// Room for the candidates of a book choice, each "SAN NN%".
constexpr int BOOK_CHOICE_SIZE = 2048;
// A book move for the side to move, or NULLMOVE; `choice` (BOOK_CHOICE_SIZE, or null) gets the
// candidates with a share of 1% or more, as "e4 52%, d4 48%".
Move book_choose(Board* board, BookNode* tree, char* choice);
void book_list(Board* board, BookNode* tree);
// Learning is the user's choice (`settings.learn`), kept whatever the mode; it works only while the
// book is in memory.
bool book_learning_active();
void book_learn(const Board* board, int winner, BookNode** tree);
