/*
 * Resets a search's counters, flags, variation and best move before a new search, leaving root_ply
 * and the two clock limits as they were.
 */
#include <cstring>
#include "search/search.h"

void clear_search_data(SearchData* sd) {
    sd->stop = 0;
    sd->stop_code = 0;
    sd->depth = 0;
    sd->root_moves = 0;
    sd->root_moves_left = 0;
    sd->nodes = 0;
    sd->qnodes = 0;
    sd->hash_hits = 0;
    sd->hash_probes = 0;
    sd->seldepth = 0;
    sd->tbhits = 0;
    sd->nodes_before_iteration = 0;
    sd->qnodes_before_iteration = 0;
    sd->start_time = 0;
    sd->branching_factor = 0.0;
    sd->root_move = NULLMOVE;
    sd->pv.length = 0;
    memset(sd->pv.move, 0, sizeof sd->pv.move);
    sd->best_move = NULLMOVE;
    // A zero count alone empties the list; its old entries stay behind it.
    sd->near.count = 0;
}
