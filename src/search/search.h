#pragma once
// Search bookkeeping shared by the driver, the alpha-beta and quiescence searches.
#include <atomic>
#include <cstdint>
#include <memory>
#include "board/board.h"
#include "board/move.h"
#include "core/util.h"
#include "search/limits.h"
#include "search/order.h"

constexpr int MATE_SCORE = 30000;
// Beyond this magnitude a score is a mate score for the null move and bitbase rules.
constexpr int MATE_BOUND = MATE_SCORE - 256;
// A mate score as the interfaces show it, in moves: N when the side to move mates in N moves,
// -N when it is mated in N.
inline int mate_moves(int score) {
    return score > 0 ? (MATE_SCORE - score + 1) / 2 : -((MATE_SCORE + score) / 2);
}
// Nodes this far from the root or farther are left to the quiescence search alone.
constexpr int MAX_SEARCH_DIST = MAX_PLY - 1;
constexpr int FUTILITY_MARGIN = 100;

// Why the hook stopped a search (SearchData::stop_code); STOP_NONE when the clock, a limit or
// nothing stopped it.
enum StopCode { STOP_NONE = 0, STOP_MOVE_NOW, STOP_CANCEL };

struct PvLine {
    int length;
    Move move[MAX_PLY];
};

// The line of a node that a move raised alpha at: that move, then the line below it.
inline void pv_splice(PvLine* pv, Move move, const PvLine* line) {
    pv->move[0] = move;
    for (int k = 0; k < line->length; k++) pv->move[k + 1] = line->move[k];
    pv->length = line->length + 1;
}

// The root moves of the last completed iteration that scored less than the limits' spread below
// its best move, with their exact scores, the best first.
struct NearBest {
    int depth;  // of that iteration
    int count;
    Move move[MAX_NMOVES];
    int score[MAX_NMOVES];
};

struct SearchData {
    int stop;
    int stop_code;  // a StopCode
    int depth;
    int root_moves;
    int root_moves_left;
    int root_ply;
    // The counters of the search, from its start (they only grow).
    uint64_t nodes;
    uint64_t qnodes;
    uint64_t hash_hits;
    uint64_t hash_probes;
    int seldepth;     // deepest distance from the root reached in this search, quiescence included
    uint64_t tbhits;  // bitbase probes that gave a score, in this search
    // nodes and qnodes when the iteration in progress began; 0 once the search is over.
    uint64_t nodes_before_iteration;
    uint64_t qnodes_before_iteration;
    int64_t start_time;
    int64_t soft_limit;
    int64_t hard_limit;
    double branching_factor;
    Move root_move;  // the root move being searched (on the root board: each front end formats it)
    PvLine pv;
    Move best_move;
    NearBest near;  // filled only when the limits ask for a spread
};

void clear_search_data(SearchData* sd);

// Main + quiescence nodes of the iteration in progress; once the search is over, of all of it.
inline uint64_t iteration_nodes(const SearchData* sd) {
    return sd->nodes - sd->nodes_before_iteration + sd->qnodes - sd->qnodes_before_iteration;
}

// One line of a search that looks for several (MultiPV): a root move, its score from the side to
// move's point of view, the depth it was searched to and its variation, the move first.
struct RootLine {
    Move move;
    int score;
    int depth;
    bool kept;  // a move that keeps the Syzygy tables' result (every move when they rank none)
    PvLine pv;
};

// What the root search leaves of its lines: those of the last completed depth, best first.
struct RootLines {
    int count;  // 0 before a depth is completed
    int depth;
    RootLine line[MAX_SEARCH_LINES];
    RootLine work[MAX_SEARCH_LINES];  // the depth in progress
    // When the tables ranked the root: the front end's root moves (0: all), whose others the
    // lines after the kept moves are taken from.
    int asked_count;
    Move asked[MAX_NMOVES];
};

// The search's own state: its board, its counters, what it was asked and whom it tells.
struct SearchContext {
    Board board;  // the search board
    SearchData sd;
    SearchLimits limits;
    SearchHooks hooks;
    Killers killers;
    // 0 for the search a front end started; k for the k-th helper thread of one, which probes
    // no bitbases and, when k is odd, starts one ply deeper.
    int helper = 0;
    // Other threads search the same root: moves one of them is searching are put off.
    bool shared = false;
    // Read at every node: once raised, the search stops there. A helper's is its pool's stop;
    // the main search's is the timer's (clock_flag) once its first iteration is done, so that
    // there is always a searched move to play.
    const std::atomic<bool>* stop_flag = nullptr;
    const std::atomic<bool>* clock_flag = nullptr;  // raised past the hard limit; null: none watched
    // The lines of the main search's last completed depth, made by its first search; helpers
    // have none and look for one line.
    std::unique_ptr<RootLines> lines;
    // The root's score by the Syzygy tables (win, draw or loss, as a node would score it), shown
    // for any search score that is not a mate; VAL_NONE when the tables do not know the root.
    int root_tb_score = VAL_NONE;
};

// Iterative deepening from `root` under s->limits, calling s->hooks; the score from White's
// point of view, the move in s->sd.best_move (NULLMOVE only when there is no legal move, or
// when limits.depth < 1 lets no iteration run).
int search_root(SearchContext* s, const Board* root);
// Its first step: the search board a copy of `root`, the clock limits of s->limits, the counters
// and the killers cleared.
void search_begin(SearchContext* s, const Board* root);
// The variation a front end shows for an iteration: its PV, continued from the transposition
// table up to `depth` moves while the table's moves are legal. The number of moves written to
// `moves` (room for MAX_PLY).
int iteration_pv(const Board* root, const PvLine* pv, int depth, Move* moves);

// For tests: called at every alpha-beta node when set (to make nodes slow on purpose).
extern void (*search_node_hook)();

// Alpha-beta below the root and the quiescence search, on s->board.
int search(SearchContext* s, int alpha, int beta, int depth, int pv_node, PvLine* pv);
int qsearch(SearchContext* s, int alpha, int beta, int depth);

// Every 1024 main-search nodes: the clock, the node limit, then the input hook. True when the
// search must stop (sd.stop is set then, and sd.stop_code when the hook stopped it).
bool poll_search(SearchContext* s);
// The clock limits of s->limits in s->sd (none when the search is infinite).
void apply_time_limits(SearchContext* s);
// The main search's hard limit, sd.hard_limit, handed to the timer thread (clock_flag).
void watch_clock(SearchContext* s);
