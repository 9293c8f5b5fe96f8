/*
 * Drives xboard_command inside the test process, one line at a time, and checks the printed reply,
 * the return value and the changes in the Chess context and the global settings. The large table
 * covers single commands after an optional series of preparing lines; the tests after it cover
 * analyze mode, word lookup, hints from the hash table, bitbase and book modes, and the game log.
 * Settings and the hash table are shared by the tests, so settings are reset for each test and
 * table row, and the hint test puts back the slot it overwrites. xboard_command starts no search
 * here, so moves for both sides can simply be fed in.
 */
#include <cstring>
#include <sys/stat.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "board/makemove.h"
#include "search/hash.h"
#include "shell/game_support.h"
#include "shell/lines.h"
#include "xboard/gui_support.h"
#include "xboard/xboard.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string FEATURES =
    "feature myname=\"Brindle-1.0\" ping=1 setboard=1 playother=1 san=0 usermove=0 time=1 draw=0 "
    "variants=\"normal,fischerandom\" colors=0 sigint=0 sigterm=0 reuse=1 analyze=1 ics=0 name=1 pause=0 nps=0 "
    "debug=0 memory=1 smp=0 egt=\"" + EGT_TYPES + "\" done=1\n";

// What one line did apart from its effect on the context: its standard output, and the return
// value, which is 0 to go on and -1 to end the program.
struct LineRun {
    std::string out;
    int result;
    int64_t t0, t1;  // the clock just before and after the line ran
};

// Splits the line as the shell would and hands it to xboard_command with standard output captured.
// The two clock readings enclose the call, so a deadline computed inside it can be checked against
// a window instead of an exact value. Standard error is not captured; tests that expect a message
// there capture it themselves.
LineRun run_line(Chess* chess, const char* line) {
    CommandLine command;
    split_command_line(&command, line);
    LineRun run;
    testing::internal::CaptureStdout();
    run.t0 = get_ms();
    run.result = xboard_command(chess, &command);
    run.t1 = get_ms();
    run.out = testing::internal::GetCapturedStdout();
    return run;
}

// Gives the full FEN, so a comparison also covers the side to move, castling rights, the en
// passant square and both move counters.
std::string fen_of(const Chess& chess) {
    char fen[TEXT_SIZE];
    board_to_fen(&chess.board, fen);
    return fen;
}

class Xboard : public testing::Test {
protected:
    // Runs before each test, so a book mode or load type left by one test does not reach the next.
    // CommandTable calls reset_settings again for each row, because its rows share a single test.
    void SetUp() override { reset_settings(); }

    // Defaults, except the entry count, which must keep matching the allocated table.
    static void reset_settings() {
        uint64_t entries = settings.hash_entries;
        settings = default_settings;
        settings.hash_entries = entries;
    }

    // A game in xboard mode from `fen` (the initial position when null) with the engine as Black.
    std::unique_ptr<Chess> fresh_game(const char* fen) {
        auto chess = game_from_fen(fen ? fen : START);
        // The same side that new gives the engine, so a row without preparing lines starts as a
        // game does after new.
        chess->engine_color = BLACK;
        return chess;
    }
};

using Check = std::function<void(const Chess&, const LineRun&)>;

// One row of CommandTable. The lines in `before` build up the state, and only the effect of `line`
// is judged. `reply` is the exact standard output, so an empty string demands silence.
struct CommandCase {
    const char* what;
    const char* fen;                  // null: the initial position
    std::vector<const char*> before;  // lines run first, their output not checked
    const char* line;
    const char* reply;
    Check check;                      // null: the context must not change at all
};

// Builds a check of the three clock fields, with base and increment in milliseconds. "level 0 2:30
// 12" gives 2 * 60000 + 30 * 1000 = 150000 and 12 * 1000 = 12000. Negative amounts become 0, and a
// level line that breaks off keeps the words it did have: "level 40" still sets 40 moves. The
// arguments are captured by value because the check runs long after this call has returned.
Check clock(int moves, int base, int increment) {
    return [=](const Chess& c, const LineRun&) {
        EXPECT_EQ(c.moves_per_tc, moves);
        EXPECT_EQ(c.time_per_tc, base);
        EXPECT_EQ(c.time_increment, increment);
    };
}

// Builds a check of the position and the game-over flag. Only the pointer to the FEN is captured,
// so the text must outlive the table; literals and the constants of this file do. With the default
// 0, the undo row after a mate also proves that the game is open again.
Check position(const char* fen, int game_over = 0) {
    return [=](const Chess& c, const LineRun&) {
        EXPECT_EQ(fen_of(c), fen);
        EXPECT_EQ(c.game_over, game_over);
    };
}

const char* const AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
const char* const SET_UP = "4k3/8/8/8/8/8/8/R3K3 w - - 7 30";

// A refused setboard in xboard mode: the position stays, the game state too, and it is marked.
void refused_position(const Chess& c, const LineRun& run) {
    // Refusal is an ordinary reply: the return value stays 0 and the session goes on.
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(fen_of(c), START);
    // A refused setboard leaves the engine's side alone, while an accepted one sets it to
    // COLOR_UNSET.
    EXPECT_EQ(c.engine_color, BLACK);
    // While this mark is set, e2e4 is answered as illegal although the board still shows the
    // initial position, and go does nothing. An accepted setboard, new or leaving xboard mode
    // clears it.
    EXPECT_EQ(c.position_refused, 1);
}

TEST_F(Xboard, CommandTable) {
    // The default settings leave the thread count to start-up; until then the option shows 1.
    const std::string protover_reply = default_option_features(1) + FEATURES;
    // The protover row keeps a pointer into protover_reply, so that string has to live as long as
    // the table. Some rows work in pairs to pin a limit from both sides. remove takes back two
    // half-moves or none: with one move played, or one move after a set-up position, nothing
    // changes. The game set up at move 511 has room for three more half-moves and refuses the
    // fourth.
    const std::vector<CommandCase> cases = {
        // protocol and silently accepted words
        {"protover 2", nullptr, {}, "protover 2", protover_reply.c_str(), nullptr},
        {"protover 1", nullptr, {}, "protover 1", "Xboard protocol 2 or newer is needed.\n",
         [](const Chess& c, const LineRun&) { EXPECT_EQ(c.protocol, PROTO_CONSOLE); }},
        {"xboard leaves xboard mode", nullptr, {}, "xboard", "Xboard mode disabled.\n",
         [](const Chess& c, const LineRun&) { EXPECT_EQ(c.protocol, PROTO_CONSOLE); }},
        {"accepted", nullptr, {}, "accepted setboard", "", nullptr},
        {"rejected", nullptr, {}, "rejected usermove", "", nullptr},
        {"otim", nullptr, {}, "otim 1000", "", nullptr},
        {"computer", nullptr, {}, "computer", "", nullptr},
        {"? outside a search", nullptr, {}, "?", "", nullptr},
        {"random", nullptr, {}, "random", "", nullptr},
        {"hard turns pondering on", nullptr, {}, "hard", "", [](const Chess& c, const LineRun&) { EXPECT_EQ(c.ponder, 1); }},
        {"easy turns it off", nullptr, {"hard"}, "easy", "", [](const Chess& c, const LineRun&) { EXPECT_EQ(c.ponder, 0); }},
        {"rating", nullptr, {}, "rating 2100 1800", "", nullptr},
        {"ics", nullptr, {}, "ics freechess.org", "", nullptr},
        {"variant normal", nullptr, {}, "variant normal", "", nullptr},
        {"other variants", nullptr, {}, "variant suicide", "Error (unsupported variant): suicide\n", nullptr},
        {"unknown word", nullptr, {}, "foo bar", "Error (unknown command): foo\n", nullptr},
        {"upper-case move", nullptr, {}, "E2E4", "Error (unknown command): E2E4\n", nullptr},
        {"exit outside analyze mode", nullptr, {}, "exit", "Error (unknown command): exit\n", nullptr},
        {"status outside analyze mode", nullptr, {}, ".", "Error (unknown command): .\n", nullptr},
        {"quit", nullptr, {}, "quit", "",
         [](const Chess&, const LineRun& r) { EXPECT_EQ(r.result, -1); }},

        // who plays
        {"force", nullptr, {}, "force", "", [](const Chess& c, const LineRun&) { EXPECT_EQ(c.engine_color, COLOR_NONE); }},
        {"go", nullptr, {"force"}, "go", "", [](const Chess& c, const LineRun&) { EXPECT_EQ(c.engine_color, WHITE); }},
        {"go with Black to move", nullptr, {"force", "e2e4"}, "go", "",
         [](const Chess& c, const LineRun&) { EXPECT_EQ(c.engine_color, BLACK); }},
        {"playother", nullptr, {"force"}, "playother", "",
         [](const Chess& c, const LineRun&) { EXPECT_EQ(c.engine_color, BLACK); }},
        {"new keeps the clock, depth and post", nullptr, {"force", "e2e4", "level 40 5 0", "sd 7", "post", "result 1-0"},
         "new", "", [](const Chess& c, const LineRun&) {
             // The preparing lines change the side, the position, the clock, the depth, post and
             // the result. new resets the position, the engine's side and the game-over flag, and
             // leaves the other three as they were set.
             EXPECT_EQ(fen_of(c), START);
             EXPECT_EQ(c.engine_color, BLACK);
             EXPECT_EQ(c.game_over, 0);
             // Five minutes from "level 40 5 0": 5 * 60000 ms.
             EXPECT_EQ(c.time_per_tc, 300000);
             EXPECT_EQ(c.max_depth, 7);
             EXPECT_EQ(c.post, 1);
         }},

        // clock
        {"level 40 5 0", nullptr, {}, "level 40 5 0", "", clock(40, 300000, 0)},
        {"level minutes:seconds", nullptr, {}, "level 0 2:30 12", "", clock(0, 150000, 12000)},
        {"level decimal increment", nullptr, {}, "level 40 5 0.5", "", clock(40, 300000, 500)},
        {"level 5: reads no seconds", nullptr, {}, "level 0 5: 0", "", clock(0, 300000, 0)},
        {"level :30 reads no minutes", nullptr, {}, "level 0 :30 0", "", clock(0, 30000, 0)},
        {"level negative budgets", nullptr, {}, "level 0 -5 -3", "", clock(0, 0, 0)},
        {"level without words", nullptr, {}, "level", "MOVES_PER_TC parameter is needed.\n", nullptr},
        {"level with one word keeps it", nullptr, {}, "level 40", "TIME_PER_TC parameter is needed.\n", clock(40, 0, 0)},
        {"level with two words", nullptr, {}, "level 40 5", "TIME_INCREMENT parameter is needed.\n", clock(40, 300000, 0)},
        {"st 10", nullptr, {"level 40 5 2", "time 6000"}, "st 10", "",
         [](const Chess& c, const LineRun& r) {
             // Ten seconds are 10000 ms, and 200 ms are held back, which leaves 9800; likewise st
             // 0.5 gives 500 - 200 = 300, and st 0 stops at 0 instead of going negative. Base and
             // increment get the same value, and the 40 moves per period set earlier are cleared.
             clock(0, 9800, 9800)(c, r);
             // The deadline set by the earlier time 6000 must not outlive the change to a fixed
             // time per move.
             EXPECT_EQ(c.clock_deadline, 0);
         }},
        {"st decimal", nullptr, {}, "st 0.5", "", clock(0, 300, 300)},
        {"st 0 gives no negative budget", nullptr, {}, "st 0", "", clock(0, 0, 0)},
        {"st huge saturates", nullptr, {}, "st 99999999999", "", clock(0, 2147483647, 2147483647)},
        {"sd 12", nullptr, {}, "sd 12", "", [](const Chess& c, const LineRun&) { EXPECT_EQ(c.max_depth, 12); }},
        {"sd 0", nullptr, {}, "sd 0", "", nullptr},
        {"sd -3", nullptr, {}, "sd -3", "", nullptr},
        {"sd junk", nullptr, {}, "sd x", "", nullptr},
        {"time 6000", nullptr, {}, "time 6000", "",
         [](const Chess& c, const LineRun& r) {
             // time counts in hundredths of a second, so 6000 is 60 seconds or 60000 ms. The
             // deadline is a point on the clock, counted from a moment between t0 and t1, hence
             // the lower bound from t0 and the upper one from t1. With time 0 or a negative time
             // the field is 0, which stands for no deadline.
             EXPECT_GE(c.clock_deadline, r.t0 + 60000);
             EXPECT_LE(c.clock_deadline, r.t1 + 60000);
         }},
        {"time 0", nullptr, {"time 6000"}, "time 0", "",
         [](const Chess& c, const LineRun&) { EXPECT_EQ(c.clock_deadline, 0); }},
        {"time -5", nullptr, {"time 6000"}, "time -5", "",
         [](const Chess& c, const LineRun&) { EXPECT_EQ(c.clock_deadline, 0); }},

        // answers
        {"ping", nullptr, {}, "ping 17", "pong 17\n", nullptr},
        {"ping echoes the word", nullptr, {}, "ping   abc def", "pong abc\n", nullptr},
        {"ping without a number", nullptr, {}, "ping", "A ping number is needed.\n", nullptr},
        {"post", nullptr, {}, "post", "", [](const Chess& c, const LineRun&) { EXPECT_EQ(c.post, 1); }},
        {"nopost", nullptr, {"post"}, "nopost", "", [](const Chess& c, const LineRun&) { EXPECT_EQ(c.post, 0); }},
        {"name", nullptr, {}, "name Deep   Thought", "",
         [](const Chess& c, const LineRun&) { EXPECT_STREQ(c.opponent_name, "Deep   Thought"); }},
        {"bk without a book", nullptr, {}, "bk", "The opening book is empty or it doesn't exist\n", nullptr},
        {"hint with nothing known", nullptr, {}, "hint", "", nullptr},

        // result
        // The engine (Black) lost: learning starts a book, although this game has no moves to add.
        {"result", nullptr, {}, "result 1-0 {White mates}", "Creating a new opening book...\n",
         [](const Chess& c, const LineRun&) { EXPECT_EQ(c.game_over, 1); }},
        {"result draw", nullptr, {}, "result 1/2-1/2", "", [](const Chess& c, const LineRun&) { EXPECT_EQ(c.game_over, 1); }},
        {"result invalid", nullptr, {}, "result *", "Invalid result string: *\n",
         [](const Chess& c, const LineRun&) { EXPECT_EQ(c.game_over, 1); }},
        {"result without a word", nullptr, {}, "result", "A result string is needed.\n", nullptr},

        // positions and take-backs
        {"setboard", nullptr, {"e2e4"}, "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 7 30", "",
         [](const Chess& c, const LineRun&) {
             EXPECT_EQ(fen_of(c), SET_UP);
             // The position came from the interface without saying who plays it, so the engine has
             // no side until a later command gives it one.
             EXPECT_EQ(c.engine_color, COLOR_UNSET);
             EXPECT_EQ(c.game_over, 0);
         }},
        // A refused position leaves the board, and marks it as not the interface's.
        {"setboard without a FEN", nullptr, {}, "setboard", "A valid FEN string is needed.\ntellusererror Illegal position\n",
         refused_position},
        {"setboard with blanks only", nullptr, {}, "setboard   ",
         "A valid FEN string is needed.\ntellusererror Illegal position\n", refused_position},
        {"setboard invalid", nullptr, {}, "setboard 8/8/8/8/8/8/8/8 w - - 0 1",
         "Invalid FEN string: 8/8/8/8/8/8/8/8 w - - 0 1\ntellusererror Illegal position\n", refused_position},
        {"a move after a refused setboard", nullptr, {"setboard 8/8/8 w - - 0 1"}, "e2e4", "Illegal move: e2e4\n", nullptr},
        {"go after a refused setboard", nullptr, {"setboard 8/8/8 w - - 0 1"}, "go", "", nullptr},
        {"setboard after a refused one", nullptr, {"setboard 8/8/8 w - - 0 1"}, "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 7 30",
         "", [](const Chess& c, const LineRun&) {
             // An accepted position replaces the board and lifts the mark in the same step.
             EXPECT_EQ(fen_of(c), SET_UP);
             EXPECT_EQ(c.position_refused, 0);
         }},
        {"new after a refused setboard", nullptr, {"setboard 8/8/8 w - - 0 1"}, "new", "",
         [](const Chess& c, const LineRun&) { EXPECT_EQ(c.position_refused, 0); }},
        {"the console after a refused setboard", nullptr, {"setboard 8/8/8 w - - 0 1"}, "xboard", "Xboard mode disabled.\n",
         [](const Chess& c, const LineRun&) {
             EXPECT_EQ(c.position_refused, 0);
             // Leaving xboard mode lifts the mark but keeps the board that was there before the
             // refused setboard.
             EXPECT_EQ(fen_of(c), START);
         }},
        {"undo at the start", nullptr, {}, "undo", "", nullptr},
        {"undo after e4", nullptr, {"e2e4"}, "undo", "", position(START)},
        {"undo reopens a finished game", nullptr, {"f2f3", "e7e5", "g2g4", "d8h4"}, "undo",
         "", position("rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3 0 2")},
        {"undo stops at a set-up position", SET_UP, {}, "undo", "", nullptr},
        {"undo after a move from a set-up position", SET_UP, {"a1a2"}, "undo", "", position(SET_UP)},
        {"remove", nullptr, {"e2e4", "e7e5"}, "remove", "", position(START)},
        {"remove with one move played", nullptr, {"e2e4"}, "remove", "", nullptr},
        {"remove stops at a set-up position", SET_UP, {"a1a2"}, "remove", "", nullptr},

        // table size and bitbase path
        {"memory 7", nullptr, {}, "memory 7", "Hash size must be between 8 and 1024 MB.\n", nullptr},
        {"memory 1025", nullptr, {}, "memory 1025", "Hash size must be between 8 and 1024 MB.\n", nullptr},
        {"memory without a number", nullptr, {}, "memory", "Hash size must be between 8 and 1024 MB.\n", nullptr},
        {"memory 8", nullptr, {}, "memory 8", "",
         [](const Chess&, const LineRun&) {
             // The count is no power of two, so a slot is found by remainder, as in the hint test.
             // The table now has this size, and reset_settings carries the count into the rows
             // that follow.
             EXPECT_EQ(settings.hash_entries, 349525u);
             EXPECT_NE(hash_table, nullptr);
         }},
        {"egtpath without words", nullptr, {}, "egtpath", "Egt type and path are needed.\n", nullptr},
        {"egtpath of another type", nullptr, {}, "egtpath nalimov /tb", "Unknown egt type: nalimov\n", nullptr},
        {"egtpath without a path", nullptr, {}, "egtpath scorpio", "Egt path is needed.\n", nullptr},
        {"egtpath adds the slash and turns bitbases on", nullptr, {}, "egtpath scorpio /opt/egbb", "",
         [](const Chess&, const LineRun&) {
             // The stored path ends in exactly one slash: it is added here, and the next row shows
             // that one already given is not doubled.
             EXPECT_STREQ(settings.egbb_path, "/opt/egbb/");
             EXPECT_EQ(settings.egbb_load_type, EGBB_4MEN);
         }},
        {"egtpath keeps a trailing slash", nullptr, {}, "egtpath scorpio /opt/egbb/", "",
         [](const Chess&, const LineRun&) { EXPECT_STREQ(settings.egbb_path, "/opt/egbb/"); }},

        // options: a value the option does not take changes nothing
        {"option of no such name", nullptr, {}, "option Foo=1", "Error (bad option value): Foo=1\n", nullptr},
        {"option names are case-sensitive", nullptr, {}, "option book mode=off",
         "Error (bad option value): book mode=off\n", nullptr},
        {"option name ends at the =", nullptr, {}, "option Book Mode =off",
         "Error (bad option value): Book Mode =off\n", nullptr},
        {"option without a name", nullptr, {}, "option", "Error (bad option value): \n", nullptr},
        {"option reply quotes the argument text", nullptr, {}, "option   Foo", "Error (bad option value): Foo\n", nullptr},
        {"combo without a value", nullptr, {}, "option Book Mode", "Error (bad option value): Book Mode\n", nullptr},
        {"combo word of no choice", nullptr, {}, "option Book Mode=dsk", "Error (bad option value): Book Mode=dsk\n", nullptr},
        {"combo words are case-sensitive", nullptr, {}, "option Egbb Load Type=5MEN",
         "Error (bad option value): Egbb Load Type=5MEN\n", nullptr},
        {"check takes 0 or 1", nullptr, {}, "option Book Learning=2", "Error (bad option value): Book Learning=2\n", nullptr},
        {"check takes no config word", nullptr, {}, "option Log File=on", "Error (bad option value): Log File=on\n", nullptr},
        {"check with an empty value", nullptr, {}, "option Egbb Five Men=", "Error (bad option value): Egbb Five Men=\n", nullptr},
        {"spin below its range", nullptr, {}, "option Egbb Cache=0", "Error (bad option value): Egbb Cache=0\n", nullptr},
        {"spin above its range", nullptr, {}, "option Egbb Cache=2048", "Error (bad option value): Egbb Cache=2048\n", nullptr},
        {"spin range tighter than the key's", nullptr, {}, "option Perft Threads=1025",
         "Error (bad option value): Perft Threads=1025\n", nullptr},
        {"spin without digits", nullptr, {}, "option Perft Threads=many", "Error (bad option value): Perft Threads=many\n", nullptr},
        {"button with a value", nullptr, {}, "option Clear Hash=1", "Error (bad option value): Clear Hash=1\n", nullptr},
        {"spin above the search thread range", nullptr, {}, "option Search Threads=257",
         "Error (bad option value): Search Threads=257\n", nullptr},
        {"Elo below the scale", nullptr, {}, "option UCI_Elo=1349", "Error (bad option value): UCI_Elo=1349\n", nullptr},
        {"Elo above the scale", nullptr, {}, "option UCI_Elo=2001", "Error (bad option value): UCI_Elo=2001\n", nullptr},
        {"strength limit takes 0 or 1", nullptr, {}, "option UCI_LimitStrength=true",
         "Error (bad option value): UCI_LimitStrength=true\n", nullptr},
        {"strength limit and Elo", nullptr, {"option UCI_LimitStrength=1"}, "option UCI_Elo=1800", "",
         [](const Chess&, const LineRun&) {
             // Setting the Elo leaves the limit switched on by the preparing line. 1800 lies
             // inside the scale, whose ends show in the rows above: 1349 and 2001 are both
             // refused.
             EXPECT_EQ(settings.limit_strength, 1);
             EXPECT_EQ(settings.elo, 1800);
         }},

        // cores sets the search threads as the option does; the last of the two wins
        {"cores", nullptr, {}, "cores 4", "",
         [](const Chess&, const LineRun&) { EXPECT_EQ(settings.search_threads, 4); }},
        {"cores after the option", nullptr, {"option Search Threads=3"}, "cores 6", "",
         [](const Chess&, const LineRun&) { EXPECT_EQ(settings.search_threads, 6); }},
        {"the option after cores", nullptr, {"cores 6"}, "option Search Threads=2", "",
         [](const Chess&, const LineRun&) { EXPECT_EQ(settings.search_threads, 2); }},
        {"cores beyond the engine's most", nullptr, {}, "cores 1000", "",
         [](const Chess&, const LineRun&) { EXPECT_EQ(settings.search_threads, 256); }},
        {"cores 0", nullptr, {}, "cores 0", "Error (bad core count): 0\n", nullptr},
        {"cores without a number", nullptr, {}, "cores", "Error (bad core count): \n", nullptr},
        {"cores with a word", nullptr, {}, "cores  many", "Error (bad core count): many\n", nullptr},

        // moves
        {"e2e4", nullptr, {}, "e2e4", "", position(AFTER_E4)},
        {"illegal move", nullptr, {}, "e2e5", "Illegal move: e2e5\n", nullptr},
        {"promotion letter in upper case", nullptr, {}, "e7e8Q", "Error (unknown command): e7e8Q\n", nullptr},
        {"trailing letter", nullptr, {}, "e2e4x", "Error (unknown command): e2e4x\n", nullptr},
        {"move after mate", nullptr, {"f2f3", "e7e5", "g2g4", "d8h4"}, "a2a3",
         "Error (the game is over, move rejected)\n", nullptr},
        {"malformed move after mate", nullptr, {"f2f3", "e7e5", "g2g4", "d8h4"}, "e2e4x",
         "Error (unknown command): e2e4x\n", nullptr},
        {"move after a result", nullptr, {"result 0-1"}, "e2e4", "Error (the game is over, move rejected)\n", nullptr},
        {"mate is announced", nullptr, {"f2f3", "e7e5", "g2g4"}, "d8h4", "0-1 {Black mates}\n",
         position("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 1)},
        // A game may not grow past the record stack.
        {"the last move that fits", "4k1r1/8/8/8/8/8/8/4K1R1 w - - 0 511", {"g1g2", "g8g7"}, "g2g1", "",
         position("4k3/6r1/8/8/8/8/8/4K1R1 b - - 3 512")},
        {"a move past the stack", "4k1r1/8/8/8/8/8/8/4K1R1 w - - 0 511", {"g1g2", "g8g7", "g2g1"}, "g7g8",
         "Error (game too long, move rejected)\n", nullptr},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are global and the rows before this one have changed them. A row has to
        // give the same result wherever it stands in the table.
        reset_settings();
        auto chess = fresh_game(c.fen);
        // Preparing lines go through the same path as the tested one, but their output is dropped.
        // A mistake in one of them shows up only through the checks on the last line.
        for (const char* line : c.before) run_line(chess.get(), line);
        uint64_t hash_entries = settings.hash_entries;
        Settings saved = settings;
        // A byte copy of the whole context, taken after the preparing lines so that only the
        // tested line can make a difference. Pointers in it, such as board.posp, are compared as
        // addresses; what they point to outside the struct is not covered.
        std::vector<unsigned char> bytes((unsigned char*)chess.get(), (unsigned char*)(chess.get() + 1));
        LineRun run = run_line(chess.get(), c.line);
        EXPECT_EQ(run.out, c.reply);
        // A row with its own check is held only to what that check looks at, the return value
        // included. A row without one makes the strictest demand: return 0 and leave context and
        // settings exactly as they were.
        if (c.check) {
            c.check(*chess, run);
        } else {
            EXPECT_EQ(run.result, 0);
            EXPECT_EQ(memcmp(bytes.data(), chess.get(), sizeof(Chess)), 0) << "the context changed";
            EXPECT_EQ(memcmp(&saved, &settings, sizeof settings), 0) << "the settings changed";
            EXPECT_EQ(settings.hash_entries, hash_entries);
        }
    }
}

// Commands that would change the game setup are answered as unknown words in analyze mode, while
// ping and random keep working.
TEST_F(Xboard, AnalyzeModeRefusesNormalCommands) {
    struct ModeCase {
        const char* line;
        const char* reply;
    };
    const std::vector<ModeCase> cases = {
        {"force", "Error (unknown command): force\n"},
        {"level 40 5 0", "Error (unknown command): level\n"},
        {"hard", "Error (unknown command): hard\n"},
        {"ping 3", "pong 3\n"},
        {"random", ""},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.line);
        auto chess = fresh_game(nullptr);
        // The flag is set by hand, so the command filter is tested without a running analysis.
        chess->analyze = 1;
        LineRun run = run_line(chess.get(), c.line);
        EXPECT_EQ(run.out, c.reply);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(chess->engine_color, BLACK);
        // Had "level 40 5 0" been carried out, this would be 40.
        EXPECT_EQ(chess->moves_per_tc, 0);
    }
    // Moves are still accepted in this mode: e2e4 is played without a word and changes the
    // position.
    auto chess = fresh_game(nullptr);
    chess->analyze = 1;
    EXPECT_EQ(run_line(chess.get(), "e2e4").out, "");
    EXPECT_EQ(fen_of(*chess), AFTER_E4);
    // quit is no game command: it ends the program in this mode too.
    const LineRun quit = run_line(chess.get(), "quit");
    EXPECT_EQ(quit.out, "");
    EXPECT_EQ(quit.result, -1);
}

// Checks which table entry a word leads to without running it. Only the form of a move counts
// here, not its legality: four characters for two squares, with at most one lower-case promotion
// letter. So a7a8q is a move in any position, while e2e4x and e7e8Q lead to no entry. Leading
// blanks are skipped, and a blank line has no entry.
TEST_F(Xboard, LookupByFirstWord) {
    struct LookupCase {
        const char* line;
        const char* entry;  // its name, "move" for the move entry, null for no entry
    };
    const std::vector<LookupCase> cases = {
        {"ping 5", "ping"}, {"   go", "go"}, {"e2e4", "move"}, {"a7a8q", "move"}, {"e2e4x", nullptr}, {"e2e4qq", nullptr},
        {"e7e8Q", nullptr}, {"E2E4", nullptr}, {"Ping 5", nullptr}, {"", nullptr}, {"   ", nullptr},
        {"?", "?"}, {".", "."}, {"variant normal", "variant"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLine line;
        split_command_line(&line, c.line);
        const XbCommand* cmd = find_xboard_command(line.word);
        // The move entry is recognised by its place in the table, since the words that reach it
        // differ with each move. EXPECT_STREQ takes two null pointers as equal, so a null `entry`
        // demands that nothing was found.
        if (cmd == &xboard_commands[XB_MOVE]) EXPECT_STREQ("move", c.entry);
        else EXPECT_STREQ(cmd ? cmd->name : nullptr, c.entry);
    }
}

TEST_F(Xboard, HintNamesTheTableMoveInSan) {
    auto chess = fresh_game(nullptr);
    Board* board = &chess->board;
    const uint64_t index = board->posp->key % settings.hash_entries;
    // Kept so that the last line can put the slot back; the table outlives this test.
    const HashEntry saved = hash_read(index);
    HashEntry slot = saved;
    slot.key = board->posp->key;
    // The move is stored in the engine's own form, and hint has to turn it into SAN: g1f3 becomes
    // Nf3.
    slot.move = move_from_str(board, "g1f3");
    hash_write(index, slot);
    EXPECT_EQ(run_line(chess.get(), "hint").out, "Hint: Nf3\n");
    // A slot of another key, or a move that is not legal here (a collision), gives no hint.
    slot.key = board->posp->key ^ 1;
    // The slot stays at this position's index, but its key differs in one bit, so it belongs to
    // another position and must be ignored.
    hash_write(index, slot);
    EXPECT_EQ(run_line(chess.get(), "hint").out, "");
    slot.key = board->posp->key;
    slot.move = move_from_str(board, "e2e4") ^ 0x7;
    // Now the key matches again and the changed low bits spoil the move. The key test lets it
    // through, so it takes the legality test to keep it from being shown.
    hash_write(index, slot);
    EXPECT_EQ(run_line(chess.get(), "hint").out, "");
    hash_write(index, saved);
}

// egtpath may switch bitbases on, but it must not override a choice already made. EGBB_NONE
// differs from EGBB_OFF in this: it stays as it is, like the smart and five-men types.
TEST_F(Xboard, EgtpathTurnsOnlyOffIntoFourMen) {
    const std::vector<std::pair<int, int>> cases = {
        {EGBB_OFF, EGBB_4MEN}, {EGBB_NONE, EGBB_NONE}, {EGBB_SMART, EGBB_SMART}, {EGBB_5MEN, EGBB_5MEN}};
    for (const auto& [before, after] : cases) {
        auto chess = fresh_game(nullptr);
        settings.egbb_load_type = before;
        EXPECT_EQ(run_line(chess.get(), "egtpath scorpio /opt/egbb").out, "");
        EXPECT_EQ(settings.egbb_load_type, after) << before;
    }
}

TEST_F(Xboard, BookCommandsFollowTheBookMode) {
    auto chess = fresh_game(nullptr);
    // The mode is tested before the book itself: switched off, bk says so, while in memory mode it
    // reports that there is no book to read.
    settings.book_mode = BOOK_OFF;
    EXPECT_EQ(run_line(chess.get(), "bk").out, "Opening book is disabled\n");
    settings.book_mode = BOOK_MEM;
    EXPECT_EQ(run_line(chess.get(), "bk").out, "The opening book is empty or it doesn't exist\n");
    // On disk a lookup opens the file; a missing one is reported once and the book is off.
    settings.book_mode = BOOK_DISK;
    copy_string(settings.book_path, "no-such-book.bin", TEXT_SIZE);
    testing::internal::CaptureStderr();
    // The first lookup fails and says so on standard error, so standard output stays empty. It
    // also switches the book off, and therefore the second bk gives the disabled reply.
    EXPECT_EQ(run_line(chess.get(), "bk").out, "");
    EXPECT_EQ(run_line(chess.get(), "bk").out, "Opening book is disabled\n");
    // Exactly one message for two commands: the second did not try the file again.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open file no-such-book.bin: does not exist\n");
}

TEST_F(Xboard, OpponentMovesGoToTheGameLog) {
    // The log is written under a relative name, so the test runs inside a directory of its own.
    InScratchDir scratch(1);
    auto chess = fresh_game(nullptr);
    // force lets the lines play both sides. The closing e2e5 is illegal and must leave nothing in
    // the log.
    for (const char* line : {"force", "e2e4", "e7e5", "g1f3", "e2e5"}) run_line(chess.get(), line);
    EXPECT_EQ(scratch.dir().read("gamelog.txt"), "\n1. e4 e5\n2. Nf3");
    // A set-up position with Black to move: no number until White moves.
    run_line(chess.get(), "setboard 4k3/8/8/8/8/8/8/R3K3 b - - 0 20");
    // setboard starts a new game for the log as well: the old file is gone before the next move.
    EXPECT_FALSE(scratch.dir().exists("gamelog.txt"));
    for (const char* line : {"e8d8", "a1a8"}) run_line(chess.get(), line);
    // Black's first move is added with a blank and no number. White's reply then opens a line with
    // 21, since the FEN starts at move 20 and the number rises after Black's move.
    EXPECT_EQ(scratch.dir().read("gamelog.txt"), " Kd8\n21. Ra8+");
}

// Said once: file logging is then off, and the game goes on.
TEST_F(Xboard, UnopenableGameLogStillPlaysTheMove) {
    InScratchDir scratch(1);
    auto chess = fresh_game(nullptr);
    // A directory under the log's name makes opening it for writing fail whatever rights the user
    // running the test has.
    ASSERT_EQ(mkdir("gamelog.txt", 0700), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_line(chess.get(), "e2e4").out, "");
    EXPECT_EQ(run_line(chess.get(), "e7e5").out, "");
    // Two moves but one message: the first failure turns logging off, so the second move makes no
    // attempt.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open file gamelog.txt: Is a directory; file logging is off\n");
    EXPECT_EQ(settings.logfile, 0);
    // Both moves reached the board although neither could be logged.
    EXPECT_EQ(chess->board.nmoves, 2);
}

}  // namespace
