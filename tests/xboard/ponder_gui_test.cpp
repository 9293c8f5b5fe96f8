// Pondering as XBoard drives it: after `hard` the engine thinks on the reply it expects (and
// names it in a hint before its first thinking line) until the opponent's move or a command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>
#include "board/makemove.h"
#include "xboard/gui_support.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Moves of this size take a loaded machine (or a sanitizer build) a while.
constexpr int MOVE_TIMEOUT_MS = 60000;

// The game after `moves` (coordinates) from the initial position.
std::unique_ptr<Chess> game_after(const std::vector<std::string>& moves) {
    auto game = game_from_fen(START);
    for (const std::string& text : moves) {
        const Move move = move_from_str(&game->board, text.c_str());
        EXPECT_TRUE(move != NULLMOVE && move != MOVE_ERROR) << text;
        if (move == NULLMOVE || move == MOVE_ERROR) break;
        make_move(&game->board, move);
    }
    return game;
}

std::string fen_after(const std::vector<std::string>& moves) {
    char fen[TEXT_SIZE];
    board_to_fen(&game_after(moves)->board, fen);
    return fen;
}

std::string coordinates(Move move) {
    char text[TEXT_SIZE];
    move_to_str(move, text);
    return text;
}

// The depth of a thinking line; 0 for any other line.
int thinking_depth(const std::string& line) {
    return !line.empty() && isdigit((unsigned char)line[0]) ? std::stoi(line) : 0;
}

// Its centiseconds (the third number).
int thinking_centis(const std::string& line) {
    size_t at = line.find(' ');
    at = line.find(' ', at + 1);
    return std::stoi(line.substr(at + 1));
}

// An engine that has played White's first move after `hard` and ponders on the reply it expects.
struct Pondering : GuiEngine {
    std::string played;  // its move, in coordinates
    std::string reply;   // the reply it ponders on, from its hint
    std::string line;    // the last line read
    int depth = 0;       // of the last thinking line read

    explicit Pondering(const char* clock) {
        engine.send(std::string("new\nhard\npost\n") + clock + "go\n");
        played = next_move(nullptr, MOVE_TIMEOUT_MS);
        EXPECT_NE(played, "") << "no first move";
        next_line();
        EXPECT_EQ(line.rfind("Hint: ", 0), 0u) << line;
        auto game = game_after({played});
        const std::string san = line.substr(std::min<size_t>(line.size(), 6));
        const Move move = san_to_move(&game->board, san.c_str());
        EXPECT_TRUE(move != NULLMOVE && move != MOVE_ERROR) << san;
        reply = coordinates(move);
        next_line();
        EXPECT_EQ(depth, 2) << "the first ponder line: " << line;
    }
    // Reads one line; a thinking line sets `depth`.
    void next_line(int timeout_ms = MOVE_TIMEOUT_MS) {
        const std::string text = engine.read_until("\n", timeout_ms);
        line = text.empty() ? "" : text.substr(0, text.size() - 1);
        if (thinking_depth(line)) depth = thinking_depth(line);
    }
    // A legal reply other than the one pondered on.
    std::string other_reply() {
        auto game = game_after({played});
        MoveList list;
        gen_moves(&game->board, &list);
        for (int i = 0; i < list.count; i++)
            if (coordinates(list.move[i]) != reply) return coordinates(list.move[i]);
        return "";
    }
    // The thinking lines up to the next move: whether their depths went back (a new search)
    // and whether every other line is one of `allowed`.
    struct Thinking {
        std::string move;
        bool restarted = false;
        bool consecutive = true;  // each depth one more than the one before (or 2 after a restart)
        std::vector<std::string> others;
    };
    Thinking read_to_move() {
        Thinking t;
        for (;;) {
            const int before = depth;
            next_line();
            if (line.empty()) return t;
            if (line.rfind("move ", 0) == 0) {
                t.move = line.substr(5);
                return t;
            }
            if (!thinking_depth(line)) {
                t.others.push_back(line);
                continue;
            }
            if (depth <= before) t.restarted = true;
            if (depth != before + 1 && depth != 2) t.consecutive = false;
        }
    }
};

// The opponent's move during pondering: the reply pondered on goes on as the engine's own search
// under its clock from then on; any other reply starts a search of the real position. Lines of
// action 1 sent with it are answered at once.
TEST(PonderGui, TheOpponentsMoveArrives) {
    struct Case {
        const char* what;
        const char* clock;
        bool hit;
        int wait_depth;   // the reply is sent after a ponder line of this depth ...
        int wait_centis;  // ... and this much thinking
        int64_t at_least_ms;  // from the reply to the move
    };
    const std::vector<Case> cases = {
        {"the expected reply: the thinking goes on", "st 2\n", true, 4, 0, 1000},
        // Pondered longer than the 1.4 s the move gets: it still takes them.
        {"the expected reply after long thought: the clock runs from it", "st 1\n", true, 2, 200, 1000},
        {"another reply: a new search", "st 1\n", false, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pondering p(c.clock);
        while (p.depth < c.wait_depth || thinking_centis(p.line) < c.wait_centis) {
            p.next_line();
            ASSERT_NE(p.line, "") << "pondering stopped at depth " << p.depth;
            ASSERT_NE(thinking_depth(p.line), 0) << p.line;
        }
        const std::string sent = c.hit ? p.reply : p.other_reply();
        const int64_t t0 = wall_ms();
        p.engine.send("time 3000\notim 3000\nping 5\n" + sent + "\n");
        const Pondering::Thinking t = p.read_to_move();
        const int64_t took = wall_ms() - t0;
        ASSERT_NE(t.move, "") << "no move";
        EXPECT_TRUE(legal_in(fen_after({p.played, sent}).c_str(), t.move)) << t.move;
        EXPECT_EQ(t.others, std::vector<std::string>{"pong 5"});
        EXPECT_EQ(t.restarted, !c.hit);
        EXPECT_TRUE(t.consecutive);
        EXPECT_GE(took, c.at_least_ms);
        // Still White, and pondering again.
        p.next_line();
        EXPECT_EQ(p.line.rfind("Hint: ", 0), 0u) << p.line;
        p.engine.send("quit\n");
        EXPECT_EQ(p.engine.wait(MOVE_TIMEOUT_MS).status, 0);
    }
}

// Commands that stop the pondering: its result is dropped, the command is carried out, and the
// engine plays the side it played before unless the command says otherwise.
TEST(PonderGui, CommandsDuringPondering) {
    struct Case {
        const char* what;
        const char* stop;    // sent while the engine ponders; "ping 1" follows
        const char* then;    // sent once it has answered the ping; "R" is the reply pondered on
        bool new_game;       // the next move answers 1. e4 of a new game, else the reply
        const char* before;  // what comes before the next search's thinking
        bool ponders_after;
    };
    const std::vector<Case> cases = {
        {"easy: no more pondering", "easy\n", "R\n", false, "", false},
        {"force, then go", "force\n", "R\nping 2\ngo\n", false, "pong 2\n", true},
        {"new: the engine is Black", "new\n", "e2e4\n", true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pondering p("st 1\n");
        p.engine.send(std::string(c.stop) + "ping 1\n");
        ASSERT_NE(p.engine.read_until("pong 1\n", MOVE_TIMEOUT_MS), "");
        std::string then = c.then;
        if (then[0] == 'R') then.replace(0, 1, p.reply);
        p.engine.send(then);
        std::string before;
        const std::string move = p.next_move(&before, MOVE_TIMEOUT_MS);
        ASSERT_NE(move, "") << "no move";
        const std::vector<std::string> moves = c.new_game ? std::vector<std::string>{"e2e4"}
                                                          : std::vector<std::string>{p.played, p.reply};
        EXPECT_TRUE(legal_in(fen_after(moves).c_str(), move)) << move;
        // A search of its own: its thinking starts at depth 2.
        ASSERT_EQ(before.rfind(c.before, 0), 0u) << before;
        EXPECT_EQ(before.compare(strlen(c.before), 2, "2 "), 0) << before;
        // Pondering prints its hint and first line before it first looks at the input.
        p.engine.send("ping 3\n");
        const std::string after = p.engine.read_until("pong 3\n", MOVE_TIMEOUT_MS);
        if (c.ponders_after) EXPECT_EQ(after.rfind("Hint: ", 0), 0u) << after;
        else EXPECT_EQ(after, "pong 3\n");
        p.engine.send("quit\n");
        EXPECT_EQ(p.engine.wait(MOVE_TIMEOUT_MS).status, 0);
    }
}

TEST(PonderGui, QuitAndTheEndOfInputEndIt) {
    for (bool close_input : {false, true}) {
        SCOPED_TRACE(close_input ? "end of input" : "quit");
        Pondering p("st 1\n");
        if (close_input) p.engine.close_input();
        else p.engine.send("quit\n");
        const EngineResult r = p.engine.wait(MOVE_TIMEOUT_MS);
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
