/*
 * Exercises weakened play from end to end: a rating becomes a level, the level is written into the
 * search limits, the search keeps the root moves scored close to its best, and a seeded random
 * draw may play one of those instead. Settings and the strength generator are global, so tests
 * that change settings hold a guard, and those that depend on the draws seed the generator first.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "search/strength.h"
#include "search_support.h"

namespace {

// Restores the settings a test changes.
struct SettingsGuard {
    // Copied when the guard is constructed, so a test must declare the guard before its first
    // change to the settings.
    Settings saved = settings;
    ~SettingsGuard() { settings = saved; }
};

TEST(StrengthLevel, WeakerLevelsGetLessOfEverythingButChance) {
    const StrengthLevel low = strength_level(STRENGTH_ELO_MIN), mid = strength_level(1700),
                        high = strength_level(STRENGTH_ELO_MAX);
    EXPECT_LT(low.nodes, mid.nodes);
    EXPECT_LT(mid.nodes, high.nodes);
    // Neighbouring levels may share a spread or a percentage, so equality passes here, while the
    // node counts must rise strictly.
    EXPECT_GE(low.spread, high.spread);
    EXPECT_GE(low.lesser_pct, high.lesser_pct);
    EXPECT_GT(high.spread, 0);
    // Outside the scale: its ends.
    EXPECT_EQ(strength_level(STRENGTH_ELO_MIN - 500).nodes, low.nodes);
    EXPECT_EQ(strength_level(STRENGTH_ELO_MAX + 500).nodes, high.nodes);
}

TEST(StrengthLevel, LimitsOnlyWhenAskedAndKeepsTighterLimits) {
    SettingsGuard guard;
    settings.limit_strength = 0;
    SearchLimits limits = unlimited_search(64);
    limits.threads = 4;
    strength_limit(&limits);
    // Zero nodes means no node limit, and it has to survive the call while the strength limit is
    // switched off.
    EXPECT_EQ(limits.nodes, 0u);
    EXPECT_EQ(limits.spread, 0);
    EXPECT_EQ(limits.threads, 4);

    settings.limit_strength = 1;
    settings.elo = STRENGTH_ELO_MIN;
    const StrengthLevel level = strength_level(STRENGTH_ELO_MIN);
    // The same limits go in again, still with 0 nodes and 4 threads. The 0 must not count as the
    // tighter limit, and the threads must drop to one.
    strength_limit(&limits);
    EXPECT_EQ(limits.nodes, level.nodes);
    EXPECT_EQ(limits.spread, level.spread);
    EXPECT_EQ(limits.lesser_pct, level.lesser_pct);
    EXPECT_EQ(limits.threads, 1);
    // A GUI's own node limit stays when it is tighter, and so does its depth.
    SearchLimits tight = unlimited_search(3);
    tight.nodes = 100;
    strength_limit(&tight);
    EXPECT_EQ(tight.nodes, 100u);
    EXPECT_EQ(tight.depth, 3);
}

TEST(StrengthRandom, SeedGivesTheStreamAndLeavesTheSharedGeneratorAlone) {
    SettingsGuard guard;
    // The setting matches the seed passed below, because a changed setting restarts the generator
    // at the next draw.
    settings.strength_seed = 12345;
    const int32_t shared = rand_state;
    std::vector<uint64_t> first, second;
    strength_seed(12345);
    for (int i = 0; i < 8; i++) first.push_back(strength_random());
    strength_seed(12345);
    for (int i = 0; i < 8; i++) second.push_back(strength_random());
    EXPECT_EQ(first, second);
    EXPECT_EQ(rand_state, shared);
    // A new seed in the settings starts the generator again from it.
    settings.strength_seed = 99;
    // Only the setting has changed, so this draw must equal the first one after an explicit
    // seeding with 99.
    const uint64_t after_change = strength_random();
    strength_seed(99);
    EXPECT_EQ(strength_random(), after_change);
    EXPECT_NE(after_change, first[0]);
}

// Keeps the moves in the order given, so callers list the best one first. The caller must not pass
// more moves than the arrays hold.
NearBest near_of(std::initializer_list<std::pair<Move, int>> moves) {
    NearBest near{};
    for (const auto& [move, score] : moves) {
        near.move[near.count] = move;
        near.score[near.count++] = score;
    }
    return near;
}

TEST(StrengthChoose, LesserMovesOnlyWithinTheRules) {
    SettingsGuard guard;
    settings.strength_seed = 7;
    strength_seed(7);
    auto t = search_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const Move best = san(&t->board, "e4"), other = san(&t->board, "d4"), third = san(&t->board, "Nf3");
    struct Case {
        const char* what;
        NearBest near;
        int pct;
        bool lesser;  // a lesser move is played every time
    };
    // Most refusals run at 100 percent, so a rule and not luck must keep the best move. The mate
    // scores differ by only 2, well inside the margin of 50, which leaves the mate itself as the
    // reason.
    const std::vector<Case> cases = {
        {"no chance", near_of({{best, 30}, {other, 20}}), 0, false},
        {"no other move near", near_of({{best, 30}}), 100, false},
        {"a mate is never given up", near_of({{best, MATE_SCORE - 5}, {other, MATE_SCORE - 7}}), 100, false},
        {"nor a mated line shortened", near_of({{best, -MATE_SCORE + 8}, {other, -MATE_SCORE + 6}}), 100, false},
        {"the search's move is not the list's best", near_of({{other, 30}, {third, 20}}), 100, false},
        {"certain chance", near_of({{best, 30}, {other, 20}, {third, 0}}), 100, true},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 20; i++) {
            const Move chosen = strength_choose(&c.near, best, 50, c.pct);
            if (c.lesser) EXPECT_TRUE(chosen == other || chosen == third) << c.what;
            else EXPECT_EQ(chosen, best) << c.what;
        }
    }
    // The closer move is the likelier one.
    const NearBest near = near_of({{best, 30}, {other, 29}, {third, -19}});
    // The lesser moves trail by 1 and by 49, both inside the margin of 50. At 100 percent the best
    // move is never drawn, so every draw not counted here went to the third move, which must turn
    // up at least once in 400.
    int closer = 0;
    for (int i = 0; i < 400; i++) closer += strength_choose(&near, best, 50, 100) == other;
    EXPECT_GT(closer, 300);
    EXPECT_LT(closer, 400);
}

// The root moves close to the best come with their scores; the rest, which failed low, do not.
TEST(StrengthSpread, NearBestMovesAreTheCloseOnes) {
    const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    auto t = search_from_fen(fen);
    t->search.limits = unlimited_search(4);
    t->search.limits.spread = 40;
    const int white = search_root(&t->search, &t->board);
    const NearBest near = t->search.sd.near;
    // The checks below read entry 0 and need at least one other move beside the best.
    ASSERT_GE(near.count, 2);
    ASSERT_LT(near.count, 10);
    EXPECT_EQ(near.move[0], t->search.sd.best_move);
    EXPECT_EQ(near.score[0], white);
    std::vector<std::string> moves;
    for (int k = 0; k < near.count; k++) {
        // The margin is strict: with a best score of 30 and a spread of 40, a move at -9 is kept
        // and one at -10 is not.
        EXPECT_GT(near.score[k], near.score[0] - 40);
        EXPECT_LE(near.score[k], near.score[0]);
        moves.push_back(move_text(near.move[k]));
    }
    // Developing moves are close; a knight left en prise is not.
    EXPECT_NE(std::find(moves.begin(), moves.end(), "b1c3"), moves.end());
    EXPECT_EQ(std::find(moves.begin(), moves.end(), "f3g5"), moves.end());
    EXPECT_EQ(std::find(moves.begin(), moves.end(), "a2a3"), moves.end());

    // A move that wins a queen leaves nothing near it; without a spread nothing is kept.
    auto q = search_from_fen("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
    q->search.limits = unlimited_search(3);
    q->search.limits.spread = 40;
    search_root(&q->search, &q->board);
    // The best move is itself an entry, so a count of one means that no other move came close.
    EXPECT_EQ(q->search.sd.near.count, 1);
    EXPECT_EQ(move_text(q->search.sd.best_move), "d2d5");
    // The same setup is searched again with only the spread changed, so the entry from the
    // previous search must not linger.
    q->search.limits.spread = 0;
    search_root(&q->search, &q->board);
    EXPECT_EQ(q->search.sd.near.count, 0);
}

}  // namespace
