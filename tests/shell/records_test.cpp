/*
 * Plays short games through the game code and checks the PGN text that write_pgn appends to
 * games.pgn. The moves go in with notes from the log functions, and the finished text is compared
 * with a record put together here from tags, movetext and result. Every game runs in its own
 * scratch directory, so each test starts without a games.pgn. The remaining tests cover the cases
 * where no file may appear, the date format and the escaping of tag values.
 */
#include <string>
#include <vector>
#include "board/makemove.h"
#include "shell/game_support.h"
#include "shell/records.h"

namespace {

std::string today() {
    char date[TEXT_SIZE];
    get_date(date);
    return date;
}

std::string tags(const std::string& date, const char* white, const char* black, const char* result) {
    return "[Event \"?\"]\n[Site \"?\"]\n[Date \"" + date + "\"]\n[Round \"?\"]\n[White \"" + white + "\"]\n[Black \"" +
           black + "\"]\n[Result \"" + result + "\"]\n";
}

// One half-move of a game: the engine's, with its score or book mark, or the opponent's.
struct Played {
    const char* move;  // coordinates
    bool engine;
    int score;
    bool book;
};

// Plays the moves through the game path, logging each as the main loop and the interpreter do.
void play(Chess* chess, const std::vector<Played>& moves) {
    // Each move string is read against the current board, so the list must be in playing order and
    // legal from the game's starting position.
    for (const Played& p : moves) {
        const Move move = move_from_str(&chess->board, p.move);
        // A failed ASSERT leaves only this function; the calling test goes on with the moves
        // played so far.
        ASSERT_TRUE(move != NULLMOVE && move != MOVE_ERROR) << p.move;
        char san[TEXT_SIZE];
        // The SAN text has to be made before the move is, because it describes the move from the
        // position in which it is played.
        move_to_san(san, &chess->board, move);
        if (p.engine) log_move(chess, san, p.score, p.book);
        else log_opponent_move(chess, san);
        make_game_move(chess, move);
    }
}

// The record as written, with today's date (read before and after, in case midnight passed).
std::string expect_record(const std::string& text, const std::string& before, const std::string& tail_tags,
                          const char* white, const char* black, const char* result, const std::string& moves) {
    const std::string tail = tail_tags + moves + " " + result + "\n\n\n";
    // A text that fits the earlier date is returned as it is, so the caller's EXPECT_EQ succeeds.
    // Otherwise the record is built with the date read now, which either matches after midnight or
    // shows the difference in the failure message.
    return text == tags(before, white, black, result) + tail ? text : tags(today(), white, black, result) + tail;
}

TEST(GameRecord, BuildsTheRecordFromTheGameBoard) {
    struct Case {
        const char* what;
        const char* fen;
        std::vector<Played> moves;
        const char* result;
        const char* white;
        const char* black;
        const char* white_tag;
        const char* black_tag;
        std::string setup;  // the SetUp and FEN tags
        std::string movetext;
    };
    // The opponent's moves carry no note. The engine's scores are in hundredths: 21 gives {+0.21},
    // -1 gives {-0.01} and 0 gives {0.00} without a sign. A book move shows {book} in place of its
    // score, and VAL_NONE gives no note at all.
    auto opp = [](const char* m) { return Played{m, false, 0, false}; };
    auto eng = [](const char* m, int score, bool book = false) { return Played{m, true, score, book}; };
    const std::vector<Case> cases = {
        {"engine plays White", INITIAL_FEN, {eng("e2e4", 5, true), opp("e7e5"), eng("g1f3", 21), opp("b8c6")}, "1-0",
         "Brindle", "Bob", "Brindle", "Bob", "", "\n1. e4 {book} e5\n2. Nf3 {+0.21} Nc6"},
        {"scores of zero, minus one and none", INITIAL_FEN,
         {opp("d2d4"), eng("d7d5", 0), opp("c2c4"), eng("e7e6", -1), opp("g1f3"), eng("g8f6", VAL_NONE)}, "0-1", "x",
         "Brindle", "x", "Brindle", "", "\n1. d4 d5 {0.00}\n2. c4 e6 {-0.01}\n3. Nf3 Nf6"},
        {"set-up position with Black to move", "4k3/8/8/8/8/8/8/R3K3 b - - 0 20", {eng("e8d8", -1), opp("a1a8")},
         "1-0", "", "Brindle", "?", "Brindle",
         "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K3 b - - 0 20\"]\n", "\n20... Kd8 {-0.01}\n21. Ra8+"},
        {"set-up position with White to move", "4k3/8/8/8/8/8/8/R3K3 w - - 3 41", {opp("a1a7")}, "*", "Brindle", "",
         "Brindle", "?", "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K3 w - - 3 41\"]\n", "\n41. Ra7"},
        {"names with quotes and backslashes are escaped", INITIAL_FEN, {opp("d2d4")}, "1/2-1/2", "Bob \"the\" \\o/",
         "Brindle", "Bob \\\"the\\\" \\\\o/", "Brindle", "", "\n1. d4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InScratchDir scratch(1);
        auto chess = game_from_fen(c.fen);
        play(chess.get(), c.moves);
        // What another engine in the same folder logs is not this game.
        scratch.dir().write("gamelog.txt", "\n1. a3");
        // The date is read before the record is written; expect_record reads it again afterwards.
        const std::string before = today();
        write_pgn(chess.get(), c.result, c.white, c.black);
        const std::string text = scratch.dir().read("games.pgn");
        EXPECT_EQ(text, expect_record(text, before, c.setup, c.white_tag, c.black_tag, c.result, c.movetext));
        // A second result appends the same game again.
        write_pgn(chess.get(), c.result, c.white, c.black);
        EXPECT_EQ(scratch.dir().read("games.pgn"), text + text);
    }
}

// A note belongs to its move: after a take-back another move from the same position has none.
TEST(GameRecord, ATakenBackMoveLeavesNoNote) {
    InScratchDir scratch(1);
    auto chess = game_from_fen(INITIAL_FEN);
    // The score of 30 would show as {+0.30} if the note outlived the undone move.
    play(chess.get(), {{"e2e4", true, 30, false}});
    undo_move(&chess->board);
    play_game_move(chess.get(), "d2d4");
    const std::string before = today();
    write_pgn(chess.get(), "1-0", "a", "b");
    const std::string text = scratch.dir().read("games.pgn");
    EXPECT_EQ(text, expect_record(text, before, "", "a", "b", "1-0", "\n1. d4"));
}

TEST(GameRecord, DateIsLocalYearMonthDay) {
    const std::string date = today();
    // The size is asserted first, since the loop expects dots at indexes 4 and 7 of ten
    // characters, as in 2024.01.31.
    ASSERT_EQ(date.size(), 10u);
    for (size_t i = 0; i < date.size(); i++) EXPECT_TRUE(i == 4 || i == 7 ? date[i] == '.' : isdigit(date[i])) << date;
}

TEST(GameRecord, NothingIsWrittenWithoutLoggingOrBeforeAnyMove) {
    {
        // The braces end this scratch directory's life before the loop below sets up its own.
        InScratchDir scratch(0);
        auto chess = game_from_fen(INITIAL_FEN);
        play_game_move(chess.get(), "e2e4");
        write_pgn(chess.get(), "1-0", "a", "b");
        EXPECT_FALSE(scratch.dir().exists("games.pgn"));
    }
    // A set-up position alone is not a game either: with no move played there is no file and no
    // message on standard error.
    for (const char* fen : {INITIAL_FEN, "4k3/8/8/8/8/8/8/R3K3 b - - 0 20"}) {
        SCOPED_TRACE(fen);
        InScratchDir scratch(1);
        auto chess = game_from_fen(fen);
        testing::internal::CaptureStderr();
        write_pgn(chess.get(), "1-0", "a", "b");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(scratch.dir().exists("games.pgn"));
    }
}

TEST(GameRecord, EscapedValuesAreCutBetweenPairs) {
    struct Case { std::string in; size_t size; std::string out; };
    // The size counts the terminator. With size 4, a"bc keeps the a and the escaped quote, 3
    // characters plus the terminator, while ab"c stops after ab because the pair would need 5
    // bytes. In 512 bytes 255 pairs take 510, and one more would not fit.
    const std::vector<Case> cases = {
        {"plain", 256, "plain"},
        {"a\"b\\c", 256, "a\\\"b\\\\c"},
        {"abcdef", 4, "abc"},
        {"ab\"c", 4, "ab"},  // the pair would not fit with the terminator
        {"a\"bc", 4, "a\\\""},
        {std::string(300, '"'), 512, [] { std::string s; for (int i = 0; i < 255; i++) s += "\\\""; return s; }()},
    };
    for (const Case& c : cases) {
        // The buffer has exactly the size passed on, so a write past the limit would leave the
        // allocation.
        std::vector<char> out(c.size);
        escape_tag_value(out.data(), c.in.c_str(), c.size);
        EXPECT_EQ(std::string(out.data()), c.out) << c.in;
    }
}

}  // namespace
