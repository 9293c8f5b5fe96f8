#include "uci/go.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include "core/util.h"
#include "notation/notation.h"
#include "shell/lines.h"

// The go words that take a number, in the order of the fields they fill.
enum GoWord { GO_WTIME, GO_BTIME, GO_WINC, GO_BINC, GO_MOVESTOGO, GO_DEPTH, GO_NODES, GO_MATE, GO_MOVETIME, GO_PERFT };
static const char* const NUMBER_WORDS[] = {"wtime", "btime", "winc", "binc", "movestogo", "depth",
                                           "nodes", "mate", "movetime", "perft"};

static bool is_go_word(const char* word) {
    for (const char* w : NUMBER_WORDS)
        if (!strcmp(word, w)) return true;
    return !strcmp(word, "infinite") || !strcmp(word, "ponder") || !strcmp(word, "searchmoves");
}

bool read_value(const char* word, int64_t* value) {
    if (!word) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll(word, &end, 10);
    if (end == word || *end != '\0') return false;
    *value = errno == ERANGE ? (v < 0 ? INT64_MIN : INT64_MAX) : v;
    return true;
}

// A year: no clock holds more, and adding it to the time now cannot overflow.
constexpr int64_t TIME_CAP_MS = INT64_C(365) * 24 * 3600 * 1000;

static int to_int(int64_t v) { return int(std::clamp<int64_t>(v, 0, INT_MAX)); }

static void set_number(GoArgs* go, int which, int64_t v) {
    switch (which) {
    // A clock already run out (some interfaces send it below 0) has no time left.
    case GO_WTIME: go->time[WHITE] = std::max<int64_t>(v, 0); break;
    case GO_BTIME: go->time[BLACK] = std::max<int64_t>(v, 0); break;
    case GO_WINC: go->inc[WHITE] = std::max<int64_t>(v, 0); break;
    case GO_BINC: go->inc[BLACK] = std::max<int64_t>(v, 0); break;
    case GO_MOVESTOGO: go->moves_to_go = to_int(v); break;
    case GO_DEPTH: go->depth = to_int(v); break;
    case GO_NODES: go->nodes = v > 0 ? uint64_t(v) : 0; break;
    case GO_MATE: go->mate = to_int(v); break;
    // Kept as given, so that a depth out of range can be refused.
    case GO_PERFT: go->perft_depth = int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); break;
    default: go->movetime = std::max<int64_t>(v, 0); break;
    }
}

static void add_root_move(GoArgs* go, const Board* board, const char* word, char* refused) {
    const Move m = move_from_str(board, word);
    if (m == NULLMOVE || m == MOVE_ERROR) {
        if (!refused[0]) copy_string(refused, word, TEXT_SIZE);
        return;
    }
    if (std::find(go->root_moves, go->root_moves + go->root_count, m) == go->root_moves + go->root_count)
        go->root_moves[go->root_count++] = m;
}

void parse_go(const Board* board, char* args, GoArgs* go, char* refused) {
    BR_ASSERT(board != nullptr);
    *go = GoArgs{};
    go->time[WHITE] = go->time[BLACK] = -1;
    go->movetime = -1;
    refused[0] = '\0';
    char* cursor = args;
    char* word = next_word(nullptr, " ", &cursor);
    while (word) {
        char* next = nullptr;  // a word already split off that is to be read next
        if (!strcmp(word, "infinite")) {
            go->infinite = true;
        } else if (!strcmp(word, "ponder")) {
            go->ponder = true;
        } else if (!strcmp(word, "searchmoves")) {
            // The moves run up to the next go word.
            while ((next = next_word(nullptr, " ", &cursor)) && !is_go_word(next))
                if (go->root_count < MAX_NMOVES) add_root_move(go, board, next, refused);
            if (!next) break;
        } else {
            int k = 0;
            while (k < int(std::size(NUMBER_WORDS)) && strcmp(word, NUMBER_WORDS[k])) k++;
            if (k == int(std::size(NUMBER_WORDS))) {
                if (!go->unknown[0]) copy_string(go->unknown, word, TEXT_SIZE);
            } else {
                // Even without a depth, perft asks for a count and no search.
                if (k == GO_PERFT) go->perft = true;
                // A number that is missing or malformed leaves the field alone and is read as a word.
                int64_t v;
                next = next_word(nullptr, " ", &cursor);
                if (read_value(next, &v)) {
                    set_number(go, k, v);
                    next = nullptr;
                }
            }
        }
        word = next ? next : next_word(nullptr, " ", &cursor);
    }
}

bool go_is_timed(const GoArgs* go, int color) {
    return !go->infinite && !go->ponder && (go->movetime >= 0 || go->time[color] >= 0);
}

ClockState go_clock(const GoArgs* go, int color, int overhead_ms, bool after_book, int64_t now) {
    ClockState clock{};
    clock.reserve_ms = overhead_ms;
    if (go->movetime >= 0) {
        // No clock to keep a reserve on: the time per move, less the overhead, is all of it.
        clock.increment = int(std::clamp<int64_t>(go->movetime - overhead_ms, 1, INT_MAX));
        return clock;
    }
    // A time already run out still sets a deadline: now. Far beyond any game, a time is capped.
    if (go->time[color] >= 0) clock.deadline = now + std::min(go->time[color], TIME_CAP_MS);
    clock.increment = int(std::min<int64_t>(go->inc[color], INT_MAX));
    clock.moves_to_go = go->moves_to_go;
    clock.after_book = after_book;
    return clock;
}

// A long game settles where a move spends about the increment. Spending all of it however little
// is left drifts the clock down to the overhead; spending at most a thirtieth of the time left
// (never below a third of the increment) settles it near eighteen increments.
constexpr int64_t INCREMENT_RESERVE = 30;

// The limits of a timed go: movetime as go_clock gives it; a clock as time_limits allots it, but
// with the increment held back as above and no move taking more than a third of the time left
// (soft) or running past half of it (hard), however few moves are to go.
static void uci_time_plan(const GoArgs* go, int color, int overhead_ms, bool after_book, int64_t now,
                          int64_t* soft_limit, int64_t* hard_limit) {
    ClockState clock = go_clock(go, color, overhead_ms, after_book, now);
    if (go->movetime >= 0) {
        time_limits(&clock, now, soft_limit, hard_limit);
        return;
    }
    BR_ASSERT(go->time[color] >= 0);
    const int64_t available = std::max<int64_t>(std::min(go->time[color], TIME_CAP_MS) - overhead_ms, 0);
    clock.increment = int(std::clamp<int64_t>(available / INCREMENT_RESERVE, clock.increment / 3, clock.increment));
    time_limits(&clock, now, soft_limit, hard_limit);
    *soft_limit = std::min(*soft_limit, now + available / 3);
    *hard_limit = std::min(*hard_limit, now + available / 2);
}

SearchLimits go_limits(const GoArgs* go, int color, int overhead_ms, bool after_book,
                       int default_depth, int64_t now) {
    SearchLimits limits = unlimited_search(go->depth > 0 ? go->depth : default_depth);
    limits.nodes = go->nodes;
    limits.mate = go->mate;
    limits.root_count = go->root_count;
    std::copy(go->root_moves, go->root_moves + go->root_count, limits.root_moves);
    if (go_is_timed(go, color)) {
        limits.infinite = false;
        uci_time_plan(go, color, overhead_ms, after_book, now, &limits.soft_limit, &limits.hard_limit);
    }
    return limits;
}
