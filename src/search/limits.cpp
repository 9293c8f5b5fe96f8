#include "search/limits.h"

#include <climits>

// Share of the remaining time when the rest of the game is one period.
constexpr int64_t MOVES_TO_GO_GUESS = 45;

SearchLimits unlimited_search(int depth) {
    SearchLimits limits{};
    limits.depth = depth;
    limits.soft_limit = limits.hard_limit = INT64_MAX;
    limits.infinite = true;
    limits.stop_move = NULLMOVE;
    limits.threads = 1;
    limits.multipv = 1;
    return limits;
}

void time_limits(const ClockState* clock, int64_t now, int64_t* soft_limit, int64_t* hard_limit) {
    const int64_t reserve = clock->deadline - clock->reserve_ms > 0 ? clock->deadline - clock->reserve_ms : 0;
    const int64_t available = reserve > 0 ? reserve - now : 0;
    int64_t share = clock->moves_to_go < 1 ? available / MOVES_TO_GO_GUESS : available / clock->moves_to_go;
    // The first search after the book has saved time to spend.
    if (clock->after_book) share *= 2;
    *soft_limit = now + share + clock->increment;
    *hard_limit = now + 6 * share + clock->increment;
    if (reserve > 0 && reserve < *hard_limit) *hard_limit = reserve;
}
