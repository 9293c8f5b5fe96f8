#pragma once
// Search bookkeeping shared by the driver, the alpha-beta and quiescence searches.
#include <cstdint>
#include "board/move.h"
#include "shell/util.h"

struct Chess;

constexpr int MATE_SCORE = 30000;
constexpr int VAL_NONE = -32767;
// Beyond this magnitude a score is a mate score for the null move and bitbase rules.
constexpr int MATE_BOUND = MATE_SCORE - 256;
// Nodes this far from the root or farther are left to the quiescence search alone.
constexpr int MAX_SEARCH_DIST = MAX_PLY - 1;
constexpr int FUTILITY_MARGIN = 100;
// Ordering score of a plain quiet move: futility, reductions and the quiescence cut key on it.
constexpr int PLAIN_SCORE = -24000;

enum Action { ACTION_IMMEDIATE = 1, ACTION_MOVE_NOW = 2, ACTION_CANCEL = 3, ACTION_NONE = 4 };

struct PvLine {
    int length;
    Move move[MAX_PLY];
};

struct SearchData {
    int stop;
    int stop_code;
    int depth;
    int root_moves;
    int root_moves_left;
    int root_ply;
    uint64_t nodes;
    uint64_t qnodes;
    uint64_t hash_hits;
    uint64_t hash_probes;
    int64_t start_time;
    int64_t soft_limit;
    int64_t hard_limit;
    double branching_factor;
    char root_move_san[TEXT_SIZE];
    PvLine pv;
    Move best_move;
};

void clear_search_data(SearchData* sd);
// Monotonic milliseconds: every use is a difference, a limit or a seed.
int64_t get_ms();

// Driver: iterative deepening on a copy of chess->board; score from White's point of view.
int search_root(Chess* chess, Move stop_move);
// The soft and hard limits from the clock fields of the engine context.
void set_time_limits(const Chess* chess, SearchData* sd, int64_t now);
void print_search_stats(const SearchData* sd, int64_t elapsed_ms);
// A score as the xboard thinking line gives it: a mate as XBOARD_MATE + N for mate in N moves
// (negated when mated), so that the interface can show it as a mate; any other score as it is.
constexpr int XBOARD_MATE = 100000;
int xboard_score(int score);

// Alpha-beta below the root and the quiescence search, on chess->search_board.
int search(Chess* chess, int alpha, int beta, int depth, int pv_node, PvLine* pv);
int qsearch(Chess* chess, int alpha, int beta, int depth);

// Every 1024 main-search nodes: the clock, then waiting input. True when the search must stop
// (sd.stop is set then, and sd.stop_code for a command that stopped it).
bool poll_search(Chess* chess);

// Move ordering.
extern Move killers[MAX_PLY][2];
void clear_killers();
void update_killers(int dist, Move move);
void score_moves(const Board* board, Move hash_move, int dist, MoveList* move_list);
void score_qmoves(const Board* board, MoveList* move_list);
// Brings the best-scored move of positions i.. to position i and returns it.
Move select_move(MoveList* move_list, int i);
// Legal captures only (the quiescence search below its first ply).
void gen_captures(const Board* board, MoveList* move_list);

// The outside bitbase library's probe, set while the library is loaded (null otherwise).
using EgbbProbeFn = int (*)(int player, int w_king, int b_king, int piece1, int square1,
                            int piece2, int square2, int piece3, int square3);
extern EgbbProbeFn egbb_probe_fn;
