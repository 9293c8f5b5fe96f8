#pragma once
// What a front end asks of a search and how the search talks back: the limits of one search,
// the clock state they come from, and two hooks, one the front end answers (waiting input) and
// one it formats (each finished iteration). Nothing here knows a protocol.
#include <cstdint>
#include "board/board.h"
#include "board/move.h"

struct PvLine;

struct SearchLimits {
    int depth;           // the last iteration to start (xboard sd, UCI depth)
    int64_t soft_limit;  // get_ms() time after which no new iteration is worth starting
    int64_t hard_limit;  // get_ms() time at which the search stops at its next clock check
    bool infinite;       // no clock: only the depth, the hooks or the other limits end it
    uint64_t nodes;      // main + quiescence nodes after which it stops; 0 for none
    int mate;            // stop once a mate in this many moves (or fewer) is found; 0 for none
    Move stop_move;      // an iteration whose best move this is ends the search; NULLMOVE for none
    int root_count;      // the root searches only root_moves[0..root_count); 0 for every move
                         // (a list that names no legal move counts as none)
    Move root_moves[MAX_NMOVES];
    int threads;         // search threads, the calling one included (Lazy SMP); below 2: it alone
    int multipv;         // root lines to find, best first (MultiPV); below 2: the best move alone
    bool no_tablebases;  // the Syzygy tables are neither probed nor rank the root (the benchmark)
    int spread;          // root moves within this many centipawns of the best get exact scores
                         // (SearchData::near); 0: only the best move's score is exact
    int lesser_pct;      // with a spread: the chance in percent of playing one of those moves
};

// The most lines a search looks for: more than a position has legal moves.
constexpr int MAX_SEARCH_LINES = 256;

// A search without limits but its depth: no clock, no node or mate limit, every root move, one
// thread.
SearchLimits unlimited_search(int depth);

// What the time allotment needs to know of a clock.
struct ClockState {
    int64_t deadline;    // get_ms() time at which the engine's clock runs out; 0 for none
    int64_t reserve_ms;  // kept back on the clock: 800 in xboard mode, Move Overhead in UCI
    int increment;       // ms added to each move's share (xboard st: the whole time per move)
    int moves_to_go;     // moves to the next time control; 0 when the rest of the game is one period
    bool after_book;     // the first search after the book: there is saved time to spend
};

// The soft and hard limits of a search started at `now` on `clock`.
void time_limits(const ClockState* clock, int64_t now, int64_t* soft_limit, int64_t* hard_limit);

// What the input hook tells the search.
enum PollAnswer {
    POLL_CONTINUE = 0,  // nothing that concerns the search (a line may have been handled)
    POLL_MOVE_NOW,      // stop and play the best move found so far
    POLL_CANCEL,        // stop; the result is not wanted
    POLL_NEW_LIMITS,    // go on under the limits the hook wrote (a ponder hit); counted from now
};

// One finished iteration, for the front end to print.
struct IterationInfo {
    const Board* root;   // the position searched
    int depth;
    int seldepth;        // deepest distance from the root reached so far, quiescence included
    int score;           // from the side to move's point of view
    int64_t elapsed_ms;
    uint64_t nodes;      // main + quiescence, all iterations so far
    uint64_t tbhits;     // bitbase probes that gave a score, so far in this search
    const PvLine* pv;
    int line;            // 1 for the best line; k for the k-th best when several are shown
    int multipv;         // the lines asked for: above 1, each is shown with its number
};

struct SearchHooks {
    void* context;
    // Called where the search polls (every 1024 main nodes, after its clock and node checks);
    // may be null (nothing waits). A PollAnswer.
    int (*poll)(void* context, SearchLimits* limits);
    // Called after every completed iteration, depth 1 included, once for each of its lines, best
    // first; may be null.
    void (*iteration)(void* context, const IterationInfo* info);
};
