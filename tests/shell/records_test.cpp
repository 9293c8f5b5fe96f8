#include <string>
#include <vector>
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

TEST(GameRecord, AppendsTagsTheGameLogAndTheResult) {
    struct Case {
        const char* what;
        const char* log;
        const char* result;
        const char* white;
        const char* black;
        const char* white_tag;
        const char* black_tag;
    };
    const std::vector<Case> cases = {
        {"engine plays White", "\n1. e4 {book} e5\n2. Nf3 {+0.21} Nc6", "1-0", "Brindle", "Bob", "Brindle", "Bob"},
        {"set-up position with Black to move", " e5 {-0.01}\n2. Nf3", "0-1", "", "Brindle", "", "Brindle"},
        {"names with quotes and backslashes are escaped", "\n1. d4", "1/2-1/2", "Bob \"the\" \\o/", "Brindle",
         "Bob \\\"the\\\" \\\\o/", "Brindle"},
        {"an unknown result word is written as it came", "\n1. c4", "*", "Brindle", "x", "Brindle", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InScratchDir scratch(1);
        scratch.dir().write("gamelog.txt", c.log);
        const std::string before = today();
        write_pgn(c.result, c.white, c.black);
        const std::string text = scratch.dir().read("games.pgn");
        const std::string tail = std::string(c.log) + " " + c.result + "\n\n\n";
        const std::string date = text == tags(before, c.white_tag, c.black_tag, c.result) + tail ? before : today();
        EXPECT_EQ(text, tags(date, c.white_tag, c.black_tag, c.result) + tail);
        // The game log stays: a second result appends the same game again.
        write_pgn(c.result, c.white, c.black);
        EXPECT_EQ(scratch.dir().read("games.pgn"), text + text);
        EXPECT_EQ(scratch.dir().read("gamelog.txt"), c.log);
    }
}

TEST(GameRecord, DateIsLocalYearMonthDay) {
    const std::string date = today();
    ASSERT_EQ(date.size(), 10u);
    for (size_t i = 0; i < date.size(); i++) EXPECT_TRUE(i == 4 || i == 7 ? date[i] == '.' : isdigit(date[i])) << date;
}

TEST(GameRecord, NothingIsWrittenWithoutLoggingOrWithoutAGameLog) {
    {
        InScratchDir scratch(0);
        scratch.dir().write("gamelog.txt", "\n1. e4");
        write_pgn("1-0", "a", "b");
        EXPECT_FALSE(scratch.dir().exists("games.pgn"));
    }
    InScratchDir scratch(1);
    testing::internal::CaptureStderr();
    write_pgn("1-0", "a", "b");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open file gamelog.txt: does not exist\n");
    EXPECT_EQ(scratch.dir().read("games.pgn"), "");
}

TEST(GameRecord, EscapedValuesAreCutBetweenPairs) {
    struct Case { std::string in; size_t size; std::string out; };
    const std::vector<Case> cases = {
        {"plain", 256, "plain"},
        {"a\"b\\c", 256, "a\\\"b\\\\c"},
        {"abcdef", 4, "abc"},
        {"ab\"c", 4, "ab"},  // the pair would not fit with the terminator
        {"a\"bc", 4, "a\\\""},
        {std::string(300, '"'), 512, [] { std::string s; for (int i = 0; i < 255; i++) s += "\\\""; return s; }()},
    };
    for (const Case& c : cases) {
        std::vector<char> out(c.size);
        escape_tag_value(out.data(), c.in.c_str(), c.size);
        EXPECT_EQ(std::string(out.data()), c.out) << c.in;
    }
}

}  // namespace
