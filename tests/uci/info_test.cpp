/*
 * Checks the text of the UCI info lines: scores, finished iterations and the move being searched.
 * A variation written as coordinate moves is played out into a PvLine, wrapped in an
 * IterationInfo, passed through iteration_pv to get the moves to print, and then formatted and
 * compared as a whole string. The hash table is shared state here, because iteration_pv may
 * lengthen a variation from it, so the iteration tests start from a cleared table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "board/makemove.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "search/search.h"
#include "shell/game_support.h"
#include "uci/info.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The distance to mate in plies is 30000 less the absolute score. A winning side rounds up to
// moves, so 29997 is 3 plies and mate 2; a losing side rounds down, so -29745 is 255 plies and
// mate -127. At 256 plies, 29744, the score is still centipawns.
TEST(UciScore, CentipawnsOrMovesToMate) {
    const struct {
        int score;
        const char* text;
    } cases[] = {
        {0, "cp 0"}, {35, "cp 35"}, {-120, "cp -120"}, {5001, "cp 5001"},
        {29744, "cp 29744"}, {-29744, "cp -29744"},
        // The same conversion as the xboard mate scores: mate in moves, negative when mated.
        {29999, "mate 1"}, {29998, "mate 1"}, {29997, "mate 2"}, {29745, "mate 128"},
        {-29998, "mate -1"}, {-29996, "mate -2"}, {-29745, "mate -127"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        char text[32];
        uci_score_text(c.score, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

class IterationLine : public testing::Test {
protected:
    // Entries left by an earlier test could add moves to a variation shorter than its depth.
    void SetUp() override { hash_clear(); }

    static PvLine pv_of(const Board* root, const std::vector<const char*>& moves) {
        static Board scratch;
        board_copy(&scratch, root);
        PvLine pv{};
        for (const char* text : moves) {
            // Each text is read in the position reached by the moves before it, so the move has to
            // be made on the scratch board before the next one is parsed.
            const Move m = move_from_str(&scratch, text);
            EXPECT_TRUE(m != NULLMOVE && m != MOVE_ERROR) << text;
            pv.move[pv.length++] = m;
            make_move(&scratch, m);
        }
        return pv;
    }

    static std::string line(const Board* root, const PvLine* pv, int depth, int score, int64_t ms,
                            uint64_t nodes, int hashfull = 0, int line_number = 1, int multipv = 1) {
        // The fields are filled by position: depth + 4 comes out as seldepth and the fixed 3 as
        // tbhits.
        const IterationInfo info = {root, depth, depth + 4, score, ms, nodes, 3, pv, line_number, multipv};
        Move moves[MAX_PLY];
        const int count = iteration_pv(root, pv, depth, moves);
        char text[INFO_LINE_SIZE];
        format_iteration_info(&info, hashfull, moves, count, text, sizeof text);
        return text;
    }
};

TEST_F(IterationLine, GivesTheCountsAndTheVariationInCoordinates) {
    auto game = game_from_fen(START);
    const PvLine pv = pv_of(&game->board, {"e2e4", "e7e5", "g1f3"});
    // Speed is nodes * 1000 / ms: 123456 * 1000 / 250 = 493824.
    EXPECT_EQ(line(&game->board, &pv, 3, 35, 250, 123456, 12),
              "info depth 3 seldepth 7 score cp 35 nodes 123456 nps 493824 hashfull 12 tbhits 3 time 250 "
              "pv e2e4 e7e5 g1f3\n");
    // Before a millisecond has passed there is no speed to give.
    EXPECT_EQ(line(&game->board, &pv, 1, -20, 0, 21),
              "info depth 1 seldepth 5 score cp -20 nodes 21 nps 0 hashfull 0 tbhits 3 time 0 pv e2e4\n");

    auto mate = game_from_fen("4k3/1P6/8/8/8/8/8/K7 w - - 0 1");
    const PvLine promotion = pv_of(&mate->board, {"b7b8q", "e8e7", "b8b7"});
    EXPECT_EQ(line(&mate->board, &promotion, 3, 29997, 5, 900),
              "info depth 3 seldepth 7 score mate 2 nodes 900 nps 180000 hashfull 0 tbhits 3 time 5 "
              "pv b7b8q e8e7 b8b7\n");
}

// With several lines asked for each names its place, even the only line of a root with one move;
// with one asked for, none does.
TEST_F(IterationLine, NumbersTheLinesWhenSeveralAreAskedFor) {
    auto game = game_from_fen(START);
    const PvLine pv = pv_of(&game->board, {"d2d4"});
    EXPECT_EQ(line(&game->board, &pv, 1, 12, 0, 40, 0, 2, 3),
              "info depth 1 seldepth 5 multipv 2 score cp 12 nodes 40 nps 0 hashfull 0 tbhits 3 time 0 pv d2d4\n");
    EXPECT_EQ(line(&game->board, &pv, 1, 12, 0, 40, 0, 1, 2),
              "info depth 1 seldepth 5 multipv 1 score cp 12 nodes 40 nps 0 hashfull 0 tbhits 3 time 0 pv d2d4\n");
    EXPECT_EQ(line(&game->board, &pv, 1, 12, 0, 40, 0, 1, 1),
              "info depth 1 seldepth 5 score cp 12 nodes 40 nps 0 hashfull 0 tbhits 3 time 0 pv d2d4\n");
}

// Past the end of the search's line the table's moves continue it, up to the depth, while they
// are legal; a move that is not legal where it stands ends it.
TEST_F(IterationLine, ContinuesTheVariationFromTheTable) {
    auto game = game_from_fen(START);
    const PvLine pv = pv_of(&game->board, {"e2e4"});
    static Board after;
    board_copy(&after, &game->board);
    make_move(&after, pv.move[0]);
    // Both moves are parsed while Black is to move, since e7e5 would not be legal once the reply
    // is made.
    const Move reply = move_from_str(&after, "c7c5");
    const Move black_move = move_from_str(&after, "e7e5");
    // Stored under the key of the position after e2e4, so this must come before make_move changes
    // the key.
    hash_store(4, 10, HASH_EXACT, after.posp->key, reply, 0);
    make_move(&after, reply);
    // A Black move, stored for a position with White to move.
    hash_store(4, 10, HASH_EXACT, after.posp->key, black_move, 0);
    // Depth 4 leaves room for three more moves: c7c5 is taken from the table, then e7e5 is refused
    // with White to move, and the line stops at two.
    EXPECT_EQ(line(&game->board, &pv, 4, 30, 10, 100),
              "info depth 4 seldepth 8 score cp 30 nodes 100 nps 10000 hashfull 0 tbhits 3 time 10 pv e2e4 c7c5\n");
    // At depth 1 the search's own move already fills the line, so the stored reply is not added.
    EXPECT_EQ(line(&game->board, &pv, 1, 30, 10, 100),
              "info depth 1 seldepth 5 score cp 30 nodes 100 nps 10000 hashfull 0 tbhits 3 time 10 pv e2e4\n");
}

TEST(ProgressLine, NamesTheMoveBeingSearched) {
    auto game = game_from_fen(START);
    const Move m = move_from_str(&game->board, "g1f3");
    char text[INFO_LINE_SIZE];
    format_progress_info(2500000, 1250, 37, m, 4, text, sizeof text);
    EXPECT_STREQ(text, "info nodes 2500000 nps 2000000 time 1250 hashfull 37 currmove g1f3 currmovenumber 4\n");
}

}  // namespace
