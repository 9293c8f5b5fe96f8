#include "search/strength.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include "core/settings.h"
#include "core/util.h"

// Node budgets measured against the scale's reference at three of its points; between them the
// budget follows a straight line on a log scale.
struct Anchor {
    int elo;
    double nodes;
};
static const Anchor ANCHORS[] = {{STRENGTH_ELO_MIN, 2500}, {1700, 8000}, {STRENGTH_ELO_MAX, 160000}};
constexpr int SPREAD_AT_MAX = 10, SPREAD_AT_MIN = 60;
constexpr int LESSER_PCT_AT_MAX = 5, LESSER_PCT_AT_MIN = 25;

static uint64_t budget_at(int elo) {
    int k = 1;
    while (k + 1 < int(std::size(ANCHORS)) && elo > ANCHORS[k].elo) k++;
    const Anchor& lo = ANCHORS[k - 1];
    const Anchor& hi = ANCHORS[k];
    const double t = double(elo - lo.elo) / double(hi.elo - lo.elo);
    return uint64_t(std::exp(std::log(lo.nodes) + t * (std::log(hi.nodes) - std::log(lo.nodes))));
}

StrengthLevel strength_level(int elo) {
    elo = std::clamp(elo, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
    const int below = STRENGTH_ELO_MAX - elo;
    const int range = STRENGTH_ELO_MAX - STRENGTH_ELO_MIN;
    StrengthLevel level;
    level.nodes = budget_at(elo);
    level.spread = SPREAD_AT_MAX + below * (SPREAD_AT_MIN - SPREAD_AT_MAX) / range;
    level.lesser_pct = LESSER_PCT_AT_MAX + below * (LESSER_PCT_AT_MIN - LESSER_PCT_AT_MAX) / range;
    return level;
}

void strength_limit(SearchLimits* limits) {
    if (!settings.limit_strength) return;
    const StrengthLevel level = strength_level(settings.elo);
    limits->nodes = limits->nodes ? std::min(limits->nodes, level.nodes) : level.nodes;
    limits->spread = level.spread;
    limits->lesser_pct = level.lesser_pct;
    // Helpers would make the budget's outcome depend on the machine's scheduling.
    limits->threads = 1;
}

static uint64_t random_state = 0;
static uint64_t seeded_with = 0;
static bool seeded = false;

void strength_seed(uint64_t seed) {
    seeded_with = seed;
    seeded = true;
    random_state = seed ? seed : uint64_t(get_ms()) * 0x9E3779B97F4A7C15ull + 1;
}

// splitmix64: every state gives a well-mixed output, so any seed serves.
uint64_t strength_random() {
    if (!seeded || seeded_with != settings.strength_seed) strength_seed(settings.strength_seed);
    uint64_t z = (random_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Move strength_choose(const NearBest* near, Move best, int spread, int lesser_pct) {
    // One draw for every choice, so that how far the stream has run depends only on the moves.
    const uint64_t roll = strength_random();
    if (near->count < 2 || near->move[0] != best) return best;
    const int top = near->score[0];
    if (top > MATE_BOUND || top < -MATE_BOUND || int(roll % 100) >= lesser_pct) return best;
    // Weights fall linearly with the loss: a move at the spread's edge still has weight 1.
    int total = 0;
    for (int k = 1; k < near->count; k++) total += spread + 1 - (top - near->score[k]);
    int pick = int((roll / 100) % uint64_t(total));
    for (int k = 1; k < near->count; k++) {
        pick -= spread + 1 - (top - near->score[k]);
        if (pick < 0) return near->move[k];
    }
    return best;
}
