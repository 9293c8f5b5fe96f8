/*
 * Checks the order in which the search tries moves: the scores a move list gets, the selection
 * that reads them, and the killer moves that feed them. The score cases put one position through
 * both the main and the quiescence scoring. The selection cases use hand-written scores, so they
 * fail independently of the scoring. Each test clears its own local killers before storing any.
 */
#include "search_support.h"

namespace {

struct ScoreCase {
    const char* fen;
    const char* move;  // SAN
    // Null for a killer or for hash_move means the case has none.
    const char* killer0;
    const char* killer1;
    const char* hash_move;
    int main_score;
    int qs_score;
};

void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.move; }

class OrderingScore : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(OrderingScore, MainAndQuiescenceSchemes) {
    const ScoreCase& c = GetParam();
    auto t = search_from_fen(c.fen);
    Board* board = &t->board;
    Killers killers;
    clear_killers(&killers);
    // The newest killer takes slot 0, so killer1 goes in first and killer0 pushes it down to slot
    // 1. With Ra3 stored before Ra2, Ra2 scores 4 and Ra3 scores 3.
    if (c.killer1) update_killers(&killers, 0, san(board, c.killer1));
    if (c.killer0) update_killers(&killers, 0, san(board, c.killer0));
    const Move hash_move = c.hash_move ? san(board, c.hash_move) : NULLMOVE;
    const Move move = san(board, c.move);
    ASSERT_NE(move, NULLMOVE);

    MoveList list;
    gen_moves(board, &list);
    score_moves(board, &killers, hash_move, 0, &list);
    MoveList qlist;
    // Generated from the same position as the first list, so one index finds the move in both.
    gen_moves(board, &qlist);
    score_qmoves(board, &qlist);
    for (int i = 0; i < list.count; i++) {
        if (list.move[i] != move) continue;
        EXPECT_EQ(list.score[i], c.main_score);
        EXPECT_EQ(qlist.score[i], c.qs_score);
        return;
    }
    FAIL() << "move not generated";
}

const char* const QUEEN_VS_PAWN = "4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1";
const char* const PROMOTION = "8/1P6/8/7k/8/8/8/4K3 w - - 0 1";
const char* const KNIGHT_VS_BISHOP = "4k3/8/2p5/3b4/8/4N3/8/4K3 w - - 0 1";
const char* const QUIET = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";

// Qxd5 wins a pawn but loses the queen to exd5: 70 - 975 = -905. As the hash move it scores 2000
// instead; quiescence scoring is given no hash move, so that score stays the same.
const ScoreCase score_cases[] = {
    {QUEEN_VS_PAWN, "Qxd5", nullptr, nullptr, nullptr, 70 - 975, PLAIN_SCORE},
    {QUEEN_VS_PAWN, "Qxd5", nullptr, nullptr, "Qxd5", 2000, PLAIN_SCORE},
    {PROMOTION, "b8=Q", nullptr, nullptr, nullptr, 975 - 70, 975 - 70},
    {PROMOTION, "b8=N", nullptr, nullptr, nullptr, 325 - 70, 325 - 70},
    {KNIGHT_VS_BISHOP, "Nxd5", nullptr, nullptr, nullptr, 1, 1},
    {QUIET, "Ra2", nullptr, nullptr, nullptr, PLAIN_SCORE, PLAIN_SCORE},
    {QUIET, "Ra2", "Ra2", "Ra3", nullptr, 4, PLAIN_SCORE},
    {QUIET, "Ra3", "Ra2", "Ra3", nullptr, 3, PLAIN_SCORE},
    // A check outranks being a killer.
    {QUIET, "Ra8+", "Ra8+", nullptr, nullptr, -150, -1500},
};

INSTANTIATE_TEST_SUITE_P(Cases, OrderingScore, ::testing::ValuesIn(score_cases));

// Selection order for a list whose scores are given, moves numbered 1, 2, ...
std::vector<Move> selection_order(const std::vector<int>& scores) {
    MoveList list;
    list.count = int(scores.size());
    for (int i = 0; i < list.count; i++) {
        list.move[i] = Move(i + 1);
        list.score[i] = scores[i];
    }
    std::vector<Move> order;
    // The index must rise from 0, because each call swaps its pick into place i. Scores 3, 4, 4
    // give move 2 first and leave 2, 1, 3; the next call then swaps move 3 ahead of move 1.
    for (int i = 0; i < list.count; i++) order.push_back(select_move(&list, i));
    return order;
}

TEST(OrderingSelection, BestFirstWithSwaps) {
    struct Case {
        std::vector<int> scores;
        std::vector<Move> order;
    };
    const Case cases[] = {
        // Equal scores keep generation order: no later score is strictly higher.
        {{PLAIN_SCORE, PLAIN_SCORE, PLAIN_SCORE}, {1, 2, 3}},
        // Taking move 3 from further down moves move 1 into its place.
        {{PLAIN_SCORE, PLAIN_SCORE, 5, PLAIN_SCORE}, {3, 2, 1, 4}},
        // The earlier of two equal best scores wins.
        {{3, 4, 4}, {2, 3, 1}},
        {{2000, 300, 4, 3, 2, -150, -905, PLAIN_SCORE}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{PLAIN_SCORE, -905, -150, 4, 1, 3, 2000}, {7, 4, 6, 5, 3, 2, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(selection_order(c.scores), c.order);
}

TEST(OrderingSelection, QuietListTakenInGenerationOrder) {
    auto t = search_from_fen(INITIAL_FEN);
    // Selection may swap entries of the scored list, so the second list keeps the generated order
    // for comparison.
    MoveList list, generated;
    gen_moves(&t->board, &list);
    gen_moves(&t->board, &generated);
    Killers killers;
    clear_killers(&killers);
    score_moves(&t->board, &killers, NULLMOVE, 0, &list);
    for (int i = 0; i < list.count; i++) {
        EXPECT_EQ(list.score[i], PLAIN_SCORE);
        EXPECT_EQ(select_move(&list, i), generated.move[i]);
    }
}

TEST(OrderingKillers, NewestFirstAndNoDuplicates) {
    Killers killers;
    clear_killers(&killers);
    update_killers(&killers, 5, 11);
    EXPECT_EQ(killers.move[5][0], 11u);
    EXPECT_EQ(killers.move[5][1], NULLMOVE);
    update_killers(&killers, 5, 22);
    // Storing the newest killer again must change nothing; a plain shift would put 22 in both
    // slots and lose 11.
    update_killers(&killers, 5, 22);
    EXPECT_EQ(killers.move[5][0], 22u);
    EXPECT_EQ(killers.move[5][1], 11u);
    update_killers(&killers, 5, 11);
    EXPECT_EQ(killers.move[5][0], 11u);
    EXPECT_EQ(killers.move[5][1], 22u);
    EXPECT_EQ(killers.move[4][0], NULLMOVE);
    clear_killers(&killers);
    EXPECT_EQ(killers.move[5][0], NULLMOVE);
}

}  // namespace
