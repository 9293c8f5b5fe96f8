#pragma once
// The words of a UCI go command and the search limits they stand for.
#include <cstdint>
#include "core/util.h"
#include "search/limits.h"

struct GoArgs {
    int64_t time[2];    // wtime, btime in ms; -1 when not given
    int64_t inc[2];     // winc, binc in ms
    int moves_to_go;    // 0 when not given
    int depth;          // 0 when not given
    uint64_t nodes;     // 0 when not given
    int mate;           // 0 when not given
    int64_t movetime;   // -1 when not given
    bool infinite;
    bool ponder;
    int root_count;     // searchmoves: the legal ones given, without repeats; 0 for none
    Move root_moves[MAX_NMOVES];
    // go perft N counts the move tree instead of searching; a missing or malformed N leaves 0.
    bool perft;
    int perft_depth;
    char unknown[TEXT_SIZE];  // the first word go does not know; empty when there is none
};

// Reads the words after go (the text is split in place). Unknown words and words of a
// searchmoves list that are no legal move of `board` are skipped: the first unknown one is
// kept in go->unknown, the first such searchmoves word is copied to `refused` (a TEXT_SIZE
// buffer, empty when there is none).
void parse_go(const Board* board, char* args, GoArgs* go, char* refused);

// True when the side to move plays on a clock: movetime, or its own remaining time, given and
// neither infinite nor ponder asked for.
bool go_is_timed(const GoArgs* go, int color);
// A whole word of decimal digits with an optional sign; large values saturate.
bool read_value(const char* word, int64_t* value);

// The clock of the side to move that the go words describe, for a search that starts at `now`;
// `overhead_ms` is kept back on the real clock (Move Overhead). movetime M gives both limits
// now + M - overhead, at least 1 ms.
ClockState go_clock(const GoArgs* go, int color, int overhead_ms, bool after_book, int64_t now);

// The limits of the search of go for `color` to move, started at `now`: timed by the clock of
// go_clock (movetime as it says; a clock with the increment spent in full only while thirty of
// them are left, the soft limit at most a third and the hard limit at most half of the time left
// less the overhead), or without a clock (infinite and ponder, and a go with no time for this
// side). The depth is the given one, else `default_depth`.
SearchLimits go_limits(const GoArgs* go, int color, int overhead_ms, bool after_book,
                       int default_depth, int64_t now);
