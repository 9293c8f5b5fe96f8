/*
 * Runs the engine as a process of its own, feeds it console commands and checks what it prints.
 * One test plays a whole game and makes both sides' moves on a board of its own, so the FEN
 * printed after each reply can be compared with an independent one. The other gives each case a
 * scripted input and matches the output against a pattern.
 */
#include <gtest/gtest.h>

#include <string>

#include "search/search_support.h"
#include "shell/text_match.h"
#include "support/engine_process.h"

namespace {

// The brace after the score belongs to the result line, as in "1-0 {Black resigns}", so a bare
// score elsewhere does not count.
bool has_result(const std::string& text) {
    return text.find("1-0 {") != std::string::npos || text.find("0-1 {") != std::string::npos ||
           text.find("1/2-1/2 {") != std::string::npos;
}

// The user plays White at the console with the first legal move of every position; the engine
// answers each move until the game ends by the rules or by resignation.
TEST(EngineGame, ConsoleGameToTheEnd) {
    auto board = std::make_unique<Board>();
    ASSERT_EQ(fen_to_board(board.get(), INITIAL_FEN), 0);
    ScratchDir dir;
    EngineProcess engine(dir.path());
    engine.send("sd 2\ndebug\n");
    // Consumes the output up to the first prompt, so that each later chunk starts with the answer
    // to the move just sent.
    ASSERT_NE(engine.read_until("Debugging mode ON\nWhite(1): "), "");
    bool ended = false;
    int engine_moves = 0;
    // Each pass plays the user's move and the engine's reply, so the limit allows up to 1200
    // half-moves. It keeps a game that never ends from running on.
    for (int ply = 0; ply < 600 && !ended; ply++) {
        MoveList list;
        gen_moves(board.get(), &list);
        // An empty list here means the game was over although the engine had announced no result.
        ASSERT_GT(list.count, 0);
        const std::string mine = move_text(list.move[0]);
        // Must come before the reply is parsed, because move_from_str reads it in the position
        // after this move.
        make_move(board.get(), list.move[0]);
        engine.send(mine + "\n");
        const std::string chunk = engine.read_until("): ");
        ASSERT_NE(chunk, "") << "no prompt after " << mine;
        ended = has_result(chunk);
        const size_t at = chunk.find("move ");
        // Without a reply the game must be over, through the user's move or a resignation.
        if (at == std::string::npos) {
            ASSERT_TRUE(ended) << chunk;
            break;
        }
        // For "move e7e5" and a newline, the text starts 5 characters after the match and the
        // newline lies 9 after it, so 9 - 5 = 4 characters are taken.
        const std::string reply = chunk.substr(at + 5, chunk.find('\n', at) - at - 5);
        const Move move = move_from_str(board.get(), reply.c_str());
        ASSERT_NE(move, NULLMOVE) << reply;
        ASSERT_NE(move, MOVE_ERROR) << reply;
        make_move(board.get(), move);
        engine_moves++;
        // After each engine move: the statistics, the score, then the board and FEN.
        char fen[TEXT_SIZE];
        board_to_fen(board.get(), fen);
        EXPECT_NE(chunk.find("Main nodes searched: "), std::string::npos) << chunk;
        EXPECT_NE(chunk.find("\nScore: "), std::string::npos) << chunk;
        EXPECT_NE(chunk.find(std::string("Fen: ") + fen + "\n"), std::string::npos) << chunk;
        ended = ended || has_result(chunk);
    }
    EXPECT_TRUE(ended);
    EXPECT_GT(engine_moves, 0);
    engine.send("quit\n");
    EXPECT_EQ(engine.wait().status, 0);
}

TEST(EngineGame, PositionsAtTheEnginesTurn) {
    struct Case {
        const char* what;
        std::string input;
        std::string expected;  // a pattern for the output after the start-up report
    };
    // A pattern that ends in the prompt of the side that was to move shows that no move was made.
    // In the last case two go commands still play, Black's move 511 and White's 512, and the third
    // gets the error.
    const Case cases[] = {
        {"mate in two found", "post\nsd 4\nsetboard r5k1/5ppp/8/8/8/8/1Q3PPP/1R4K1 w - - 0 1\ngo\n",
         ".* 3  \\+299\\.97  00:0[0-9]  [ 0-9]{10}  Qb8\\+ Rxb8 Rxb8#\n.*move b2b8\n.*"},
        {"lost position resigns", "sd 3\nsetboard k7/p1K4p/P7/8/8/8/8/4R3 b - - 0 1\ngo\n",
         ".*1-0 \\{Black resigns\\}\nBlack\\(1\\): $"},
        {"white resigns too", "sd 3\nsetboard 4r3/8/8/8/8/p7/P1k4P/K7 w - - 0 1\ngo\n",
         ".*0-1 \\{White resigns\\}\nWhite\\(1\\): $"},
        {"no move: stalemate", "setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo\n",
         ".*1/2-1/2 \\{Stalemate\\}\nBlack\\(1\\): $"},
        {"no move: mate", "setboard k6R/8/1K6/8/8/8/8/8 b - - 0 1\ngo\n",
         ".*1-0 \\{White mates\\}\nBlack\\(1\\): $"},
        // The game record holds no more moves: the engine stops instead of moving.
        {"game too long", "sd 1\nsetboard 8/p7/3k4/8/8/3K4/P7/8 b - - 0 511\ngo\ngo\ngo\n",
         ".*Black\\(511\\): move [a-h1-8]{4}\n.*White\\(512\\): move [a-h1-8]{4}\n.*"
         "Black\\(512\\): Error \\(game too long, engine stops playing\\)\nBlack\\(512\\): $"},
    };
    for (const Case& c : cases) {
        EngineResult r = run_engine(c.input);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_TRUE(full_match(after_startup(r.out), c.expected)) << c.what;
    }
}

}  // namespace
