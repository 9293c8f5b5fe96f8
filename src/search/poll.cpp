/*
 * Decides when a running search must stop and carries changed limits into it. The search calls
 * poll_search at intervals; a stop is recorded in SearchData, where the nodes still open see it
 * and return.
 */
#include <climits>
#include "search/search.h"
#include "search/threads.h"

void apply_time_limits(SearchContext* s) {
    SearchData* sd = &s->sd;
    if (s->limits.infinite) {
        sd->soft_limit = sd->hard_limit = INT64_MAX;
    } else {
        sd->soft_limit = s->limits.soft_limit;
        sd->hard_limit = s->limits.hard_limit;
    }
}

void watch_clock(SearchContext* s) {
    if (s->helper) return;
    if (s->sd.hard_limit != INT64_MAX) {
        s->clock_flag = clock_watch(s->sd.hard_limit);
    } else if (s->clock_flag) {
        clock_unwatch();
        s->clock_flag = nullptr;
    }
}

// A stop by the clock or a limit leaves stop_code alone: only the hook's answers set it.
static bool stop_search(SearchData* sd, int stop_code) {
    sd->stop = 1;
    if (stop_code) sd->stop_code = stop_code;
    return true;
}

bool poll_search(SearchContext* s) {
    SearchData* sd = &s->sd;
    const int64_t now = get_ms();
    // Past soft_limit alone the search stops only while root_moves_left equals root_moves;
    // otherwise it may run on to hard_limit.
    if (now > sd->hard_limit || (now > sd->soft_limit && sd->root_moves_left == sd->root_moves))
        return stop_search(sd, 0);
    if (s->limits.nodes && sd->nodes + sd->qnodes + helper_nodes() >= s->limits.nodes)
        return stop_search(sd, 0);
    if (!s->hooks.poll) return false;
    switch (s->hooks.poll(s->hooks.context, &s->limits)) {
    case POLL_MOVE_NOW:
        return stop_search(sd, STOP_MOVE_NOW);
    case POLL_CANCEL:
        return stop_search(sd, STOP_CANCEL);
    case POLL_NEW_LIMITS:
        // The hook wrote to s->limits, but the clock test above reads the copies in SearchData.
        // They are refreshed first because watch_clock takes its hard_limit from there.
        apply_time_limits(s);
        watch_clock(s);
        return false;
    default:
        return false;
    }
}
