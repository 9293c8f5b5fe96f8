#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "book/book.h"
#include "search/search_support.h"
#include "shell/game_support.h"
#include "xboard/ponder.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

Move move_in(const Board* board, const char* text) {
    const Move move = move_from_str(board, text);
    EXPECT_TRUE(move != NULLMOVE && move != MOVE_ERROR) << text;
    return move;
}

// A move written "^g1f3" is read in the initial position, so that it belongs to no later one.
Move move_or_stray(const Board* board, const char* text) {
    if (text[0] != '^') return move_in(board, text);
    auto start = game_from_fen(START);
    return move_in(&start->board, text + 1);
}

// The game after `moves` from the initial position, the engine the side that made the last of
// them, and the last search's variation `pv`, which starts in the position before that move.
std::unique_ptr<Chess> game_after(const std::vector<const char*>& moves, const std::vector<const char*>& pv) {
    hash_clear();
    auto chess = game_from_fen(START);
    Board before;
    for (const char* text : moves) {
        board_copy(&before, &chess->board);
        make_move(&chess->board, move_in(&chess->board, text));
    }
    PvLine* line = &chess->search.sd.pv;
    line->length = 0;
    for (const char* text : pv) {
        const Move move = move_or_stray(&before, text);
        line->move[line->length++] = move;
        if (text[0] != '^') make_move(&before, move);
    }
    chess->engine_color = chess->board.color ^ 1;
    return chess;
}

TEST(ExpectedReply, FromTheVariationElseTheTable) {
    struct Case {
        const char* what;
        std::vector<const char*> pv;
        const char* table;  // the table's move for the position after 1. e4, or null
        const char* reply;  // null for none
    };
    const std::vector<Case> cases = {
        {"the variation's second move", {"e2e4", "c7c5", "g1f3"}, "e7e5", "c7c5"},
        {"a variation of one move: the table", {"e2e4"}, "e7e5", "e7e5"},
        {"a variation of another move: the table", {"d2d4", "d7d5"}, "e7e5", "e7e5"},
        {"no variation, no table move", {"e2e4"}, nullptr, nullptr},
        {"an illegal second move is not replaced", {"e2e4", "^g1f3"}, "e7e5", nullptr},
        {"an illegal table move (a key collision)", {"e2e4"}, "^e2e3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto chess = game_after({"e2e4"}, c.pv);
        const Board* board = &chess->board;
        if (c.table) hash_store(1, 0, HASH_EXACT, board->posp->key, move_or_stray(board, c.table), board->nmoves);
        const Move expected = c.reply ? move_in(board, c.reply) : NULLMOVE;
        const PvLine* pv = &chess->search.sd.pv;
        EXPECT_EQ(expected_reply(board, board->posp->move, pv->move, pv->length), expected);
    }
}

// Where pondering is pointless or not asked for, ponder returns at once, without a search.
TEST(Ponder, NotWhereItIsPointless) {
    struct Case {
        const char* what;
        std::vector<const char*> moves;
        std::vector<const char*> pv;
        void (*change)(Chess* chess);
    };
    const std::vector<Case> cases = {
        {"pondering off", {"e2e4"}, {"e2e4", "e7e5"}, [](Chess* c) { c->ponder = 0; }},
        {"at the console", {"e2e4"}, {"e2e4", "e7e5"}, [](Chess* c) { c->protocol = PROTO_CONSOLE; }},
        {"in analyze mode", {"e2e4"}, {"e2e4", "e7e5"}, [](Chess* c) { c->analyze = 1; }},
        {"the game is over", {"e2e4"}, {"e2e4", "e7e5"}, [](Chess* c) { c->game_over = 1; }},
        {"the engine plays the side to move", {"e2e4"}, {"e2e4", "e7e5"}, [](Chess* c) { c->engine_color = BLACK; }},
        {"no expected reply", {"e2e4"}, {"e2e4"}, nullptr},
        {"the reply mates", {"f2f3", "e7e5", "g2g4"}, {"g2g4", "d8h4"}, nullptr},
        {"the reply leads into the book",
         {"e2e4"},
         {"e2e4", "e7e5"},
         [](Chess* c) {
             // A book position two half-moves on: after 1. e4 e5 2. Nf3.
             Board board;
             board_copy(&board, &c->board);
             make_move(&board, move_in(&board, "e7e5"));
             make_move(&board, move_in(&board, "g1f3"));
             c->book = book_insert(c->book, board.posp->key, 10, 5);
         }},
    };
    const int book_mode = settings.book_mode;
    settings.book_mode = BOOK_MEM;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto chess = game_after(c.moves, c.pv);
        chess->ponder = 1;
        if (c.change) c.change(chess.get());
        int score = 0;
        int64_t hit_time = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ponder(chess.get(), chess->board.posp->move, &score, &hit_time), PONDER_NONE);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        book_free(chess->book);
    }
    settings.book_mode = book_mode;
}

}  // namespace
