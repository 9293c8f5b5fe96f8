#pragma once
// Building the opening book from PGN game collections.
#include <cstdio>
#include "book/book.h"
#include "core/util.h"

enum PgnResult {
    RESULT_DRAW = 0,
    RESULT_WHITE_WINS = 1,
    RESULT_BLACK_WINS = 2,
    RESULT_UNKNOWN = 3,
    RESULT_ERROR = 4  // no further Result tag
};

// A PGN file being read: the stream, the line count for messages, and what the tag lines have
// told about the game being read, so that games are kept apart even when one has no moves.
struct PgnReader {
    FILE* fp;
    int line;             // line of the read position, from 1
    bool in_movetext;     // move text was read since the last tag line
    unsigned tags_seen;   // standard tags seen in the current tag section
    int game;             // counts the tag sections that started a new game
    int pending_result;   // a Result tag of the next game met while reading moves, or -1
    bool has_fen;
    bool other_variant;   // the game's Variant tag names a variant other than standard chess
    bool fen_dropped;     // the game's FEN tag line was too long to read: its start is unknown
    bool line_start;      // the next character begins a line
    char fen[TEXT_SIZE];
};

// What an import did with a file's games.
struct PgnStats {
    int games;     // Result tags found
    int decisive;  // of them won by one side
    int used;      // decisive games with at least one half-move replayed
    int plies;     // half-moves replayed into the book
    int cut;       // decisive games that ended early at a word that is no legal move
    int skipped;   // decisive games with moves not read: their FEN could not be read
    bool stopped;  // a quit came before the end of the file
};

// Imports one PGN file into the book tree; the number of new positions, or -1. `stop`, asked
// every 20 ms between games when given, ends the import early (stats->stopped).
int pgn_read(const char* filename, BookNode** tree, PgnStats* stats = nullptr, StopCheck stop = nullptr);

void pgn_open(PgnReader* reader, FILE* fp);
// Reads lines up to the next Result tag and returns its code.
int pgn_next_result(PgnReader* reader);
// The next token of move text: its length (a word), 0 (something skipped) or -1 at the end.
int pgn_read_token(char* token, int size, PgnReader* reader);
int pgn_line_number(const PgnReader* reader);
