#include "search/strength.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include "core/settings.h"
#include "core/util.h"

// Levels measured against the scale's reference at three of its points; between two of them the
// budget follows a straight line on a log scale, the spread and the chance a straight line.
static const StrengthLevel ANCHORS[] = {{2000, 100, 42}, {8000, 45, 20}, {250000, 10, 5}};
static const int ANCHOR_ELO[] = {STRENGTH_ELO_MIN, 1700, STRENGTH_ELO_MAX};
static_assert(std::size(ANCHORS) == std::size(ANCHOR_ELO));

StrengthLevel strength_level(int elo) {
    elo = std::clamp(elo, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
    int k = 1;
    while (k + 1 < int(std::size(ANCHORS)) && elo > ANCHOR_ELO[k]) k++;
    const StrengthLevel& lo = ANCHORS[k - 1];
    const StrengthLevel& hi = ANCHORS[k];
    const double t = double(elo - ANCHOR_ELO[k - 1]) / double(ANCHOR_ELO[k] - ANCHOR_ELO[k - 1]);
    StrengthLevel level;
    level.nodes = uint64_t(std::exp(std::log(double(lo.nodes)) + t * std::log(double(hi.nodes) / double(lo.nodes))));
    level.spread = int(std::lround(lo.spread + t * (hi.spread - lo.spread)));
    level.lesser_pct = int(std::lround(lo.lesser_pct + t * (hi.lesser_pct - lo.lesser_pct)));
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

uint64_t strength_random() {
    if (!seeded || seeded_with != settings.strength_seed) strength_seed(settings.strength_seed);
    return splitmix64_next(&random_state);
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
