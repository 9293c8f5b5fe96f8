#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "uci/uci_support.h"
#include "xboard/gui_support.h"

namespace {

// Rook takes the queen: one move far ahead of the rest.
const std::string CAPTURE = "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1";
// Ra6 mates in two; the other moves do not.
const std::string MATE = "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1";
const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// One numbered line of a UCI analysis.
struct PvInfo {
    int depth = 0;
    int multipv = 0;  // 0: the line has no number
    int score = 0;    // centipawns; a mate in N as 30000 - N, mated in N as -30000 + N
    std::string score_text;
    std::vector<std::string> pv;
};

std::string joined_moves(const std::vector<std::string>& moves) {
    std::string text;
    for (const std::string& m : moves) text += (text.empty() ? "" : " ") + m;
    return text;
}

int score_value(const std::string& kind, int n) {
    if (kind == "cp") return n;
    return n > 0 ? 30000 - n : -30000 - n;
}

std::vector<PvInfo> pv_infos(const std::string& out) {
    std::vector<PvInfo> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        if (text.rfind("info depth ", 0) != 0) continue;
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        PvInfo info;
        for (size_t k = 1; k + 1 < w.size(); k++) {
            if (w[k] == "depth") info.depth = std::stoi(w[k + 1]);
            else if (w[k] == "multipv") info.multipv = std::stoi(w[k + 1]);
            else if (w[k] == "score" && k + 2 < w.size()) {
                info.score = score_value(w[k + 1], std::stoi(w[k + 2]));
                info.score_text = w[k + 1] + " " + w[k + 2];
            } else if (w[k] == "pv") {
                info.pv.assign(w.begin() + long(k) + 1, w.end());
                break;
            }
        }
        lines.push_back(info);
    }
    return lines;
}

// Every depth from 1 to `depth` gives `count` lines numbered 1..count, with distinct first moves
// among `allowed` (any legal move when empty), scores not rising and legal variations; the
// best move is the first line's of the last depth.
void expect_lines(const std::string& out, const std::string& fen, int depth, int count,
                  const std::set<std::string>& allowed = {}) {
    const std::vector<PvInfo> lines = pv_infos(out);
    ASSERT_EQ(lines.size(), size_t(depth * count)) << out;
    for (int d = 1; d <= depth; d++) {
        SCOPED_TRACE("depth " + std::to_string(d));
        std::set<std::string> firsts;
        for (int k = 0; k < count; k++) {
            const PvInfo& line = lines[size_t((d - 1) * count + k)];
            EXPECT_EQ(line.depth, d);
            EXPECT_EQ(line.multipv, k + 1);
            ASSERT_FALSE(line.pv.empty());
            EXPECT_TRUE(legal_line(fen, line.pv)) << joined_moves(line.pv);
            if (!allowed.empty()) {
                EXPECT_TRUE(allowed.count(line.pv[0])) << line.pv[0];
            }
            firsts.insert(line.pv[0]);
            if (k > 0) {
                EXPECT_LE(line.score, lines[size_t((d - 1) * count + k - 1)].score);
            }
        }
        EXPECT_EQ(firsts.size(), size_t(count));
    }
    EXPECT_EQ(bestmove_of(out), lines[size_t((depth - 1) * count)].pv[0]);
}

std::string analysis(const std::string& fen, int multipv, const std::string& go, const std::string& config = "threads = 1\n") {
    UciEngine uci(config);
    uci.send("setoption name MultiPV value " + std::to_string(multipv) + "\nposition fen " + fen + "\n" + go + "\n");
    const std::string out = uci.until_bestmove(120000);
    EXPECT_NE(out, "") << "no bestmove";
    EXPECT_EQ(uci.quit().status, 0);
    return out;
}

TEST(UciMultiPv, ThreeLinesPerDepthBestFirst) {
    struct Case {
        const std::string& fen;
        int depth;
        const char* best;
        const char* best_score;  // of the last depth; null: any
    };
    const Case cases[] = {
        {CAPTURE, 6, "d2d5", nullptr},
        {MATE, 6, "a1a6", "mate 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const std::string out = analysis(c.fen, 3, "go depth " + std::to_string(c.depth));
        expect_lines(out, c.fen, c.depth, 3);
        const std::vector<PvInfo> lines = pv_infos(out);
        ASSERT_EQ(lines.size(), size_t(3 * c.depth));
        const PvInfo& first = lines[lines.size() - 3];
        EXPECT_EQ(first.pv[0], c.best);
        if (c.best_score) {
            EXPECT_EQ(first.score_text, c.best_score);
        }
        // The best line stands far above the next: a queen, or a mate.
        EXPECT_GT(first.score - lines[lines.size() - 2].score, 500);
    }
}

// Fewer moves than lines: as many lines as moves, from the root or from searchmoves.
TEST(UciMultiPv, NoMoreLinesThanMoves) {
    struct Case {
        const char* what;
        std::string fen;
        int multipv;
        std::string go;
        int lines;
        std::set<std::string> allowed;
    };
    const std::vector<Case> cases = {
        {"two legal moves", "7k/8/8/8/8/8/8/K6q w - - 0 1", 5, "go depth 4", 2, {}},
        {"searchmoves fewer than lines", START, 3, "go depth 4 searchmoves e2e4 d2d4", 2, {"e2e4", "d2d4"}},
        {"lines among searchmoves", START, 3, "go depth 4 searchmoves a2a3 e2e4 d2d4 g1f3 b1c3", 3,
         {"a2a3", "e2e4", "d2d4", "g1f3", "b1c3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_lines(analysis(c.fen, c.multipv, c.go), c.fen, 4, c.lines, c.allowed);
    }
}

// Lines of the expected output file, by case: "uci D FEN" or "xboard D FEN", then its lines.
struct Recorded {
    std::string protocol;
    int depth;
    std::string fen;
    std::vector<std::string> lines;
};

std::vector<Recorded> recorded_cases() {
    std::ifstream in(std::string(BRINDLE_DATA_DIR) + "/search/single-line.txt");
    EXPECT_TRUE(in.good()) << "tests/data/search/single-line.txt";
    std::vector<Recorded> cases;
    for (std::string text; std::getline(in, text);) {
        if (text.empty() || text[0] == '#') continue;
        if (text.rfind("uci ", 0) == 0 || text.rfind("xboard ", 0) == 0) {
            std::istringstream words(text);
            Recorded r;
            words >> r.protocol >> r.depth;
            std::getline(words >> std::ws, r.fen);
            cases.push_back(r);
        } else if (!cases.empty()) {
            cases.back().lines.push_back(text);
        }
    }
    return cases;
}

// The lines of `out` the file records, masked as it is: time, nps and hashfull in UCI (the
// progress lines, which depend on time, dropped), the centiseconds in xboard.
std::vector<std::string> masked(const std::string& out, bool uci) {
    static const std::regex uci_masks("(nps|time|hashfull) [0-9]+");
    static const std::regex xboard_time("^([0-9]+ -?[0-9]+) [0-9]+ ");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        if (uci && (text.rfind("info depth ", 0) == 0 || text.rfind("bestmove ", 0) == 0))
            lines.push_back(std::regex_replace(text, uci_masks, "$1 _"));
        else if (!uci && (std::regex_search(text, xboard_time) || text.rfind("move ", 0) == 0))
            lines.push_back(std::regex_replace(text, xboard_time, "$1 _ "));
    }
    return lines;
}

// With one line, after the option has been above one, every line and count is what the engine
// printed before there were several.
TEST(UciMultiPv, OneLineAsBefore) {
    const std::vector<Recorded> cases = recorded_cases();
    ASSERT_EQ(cases.size(), 5u);
    for (const Recorded& c : cases) {
        SCOPED_TRACE(c.protocol + " " + c.fen);
        std::string out;
        if (c.protocol == "uci") {
            UciEngine uci;
            uci.send("setoption name MultiPV value 3\nsetoption name MultiPV value 1\nposition fen " + c.fen +
                     "\ngo depth " + std::to_string(c.depth) + "\n");
            out = uci.until_bestmove(120000);
            EXPECT_EQ(uci.quit().status, 0);
        } else {
            GuiEngine gui;
            gui.engine.send("option MultiPV=4\noption MultiPV=1\nforce\nsetboard " + c.fen + "\npost\nsd " +
                            std::to_string(c.depth) + "\nst 600\ngo\n");
            std::string before;
            const std::string move = gui.next_move(&before, 120000);
            out = before + "move " + move + "\n";
        }
        EXPECT_EQ(masked(out, c.protocol == "uci"), c.lines);
    }
}

// Helpers search the same root meanwhile; the lines still come from the main thread alone, each
// depth once.
TEST(SearchThreads, MultiPvOnSeveralThreads) {
    const std::string out = analysis(MATE, 3, "go depth 6", "threads = 1\nsearch_threads = 3\n");
    expect_lines(out, MATE, 6, 3);
    EXPECT_EQ(bestmove_of(out), "a1a6");
}

// The thinking lines of one depth: depth score time nodes, then the PV in SAN.
struct Thinking {
    int depth;
    int score;
    std::string first;  // the PV's first move
};

std::vector<Thinking> thinking_lines(const std::string& out) {
    std::vector<Thinking> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        Thinking t{};
        long long time = 0, nodes = 0;
        if (!(words >> t.depth >> t.score >> time >> nodes >> t.first)) continue;
        lines.push_back(t);
    }
    return lines;
}

// Per depth, how many lines and whether their first moves differ and their scores do not rise.
void expect_thinking(const std::vector<Thinking>& lines, int from_depth, int to_depth, int count) {
    for (int d = from_depth; d <= to_depth; d++) {
        SCOPED_TRACE("depth " + std::to_string(d));
        std::vector<Thinking> at;
        for (const Thinking& t : lines)
            if (t.depth == d) at.push_back(t);
        ASSERT_EQ(at.size(), size_t(count));
        std::set<std::string> firsts;
        for (size_t k = 0; k < at.size(); k++) {
            firsts.insert(at[k].first);
            if (k > 0) {
                EXPECT_LE(at[k].score, at[k - 1].score);
            }
        }
        EXPECT_EQ(firsts.size(), size_t(count));
    }
}

// In analyze mode the option takes effect at once: the next depths show as many lines.
TEST(XboardMultiPv, AnalyzeShowsSeveralLinesPerDepth) {
    GuiEngine gui;
    gui.engine.send("option MultiPV=3\nsetboard " + MATE + "\npost\nanalyze\n");
    const std::string three = gui.engine.read_until("\n6 ", 60000);
    ASSERT_NE(three, "") << "no depth 6";
    EXPECT_NE(three.find("\n5 100002 "), std::string::npos) << three;
    expect_thinking(thinking_lines(three), 2, 5, 3);
    gui.engine.send("option MultiPV=2\n");
    gui.sync(1);
    // The depth under way when the option came may show either count; the two after it, two.
    std::vector<Thinking> lines;
    while (lines.empty() || lines.back().depth < lines.front().depth + 3) {
        const std::string line = gui.engine.read_until("\n", 60000);
        ASSERT_NE(line, "") << "no further depth";
        for (const Thinking& t : thinking_lines(line)) lines.push_back(t);
    }
    const int first = lines.front().depth;
    expect_thinking(lines, first + 1, first + 2, 2);
    gui.engine.send("exit\nquit\n");
    EXPECT_EQ(gui.engine.wait().status, 0);
}

// While thinking on its move the engine shows its lines too, and plays the first (the clock
// leaves it time for its depth).
TEST(XboardMultiPv, ThinkingShowsTheLinesAndPlaysTheFirst) {
    GuiEngine gui;
    gui.engine.send("option MultiPV=3\nforce\nsetboard " + CAPTURE + "\npost\nsd 5\nst 600\ngo\n");
    std::string before;
    const std::string move = gui.next_move(&before, 60000);
    EXPECT_EQ(move, "d2d5");
    const std::vector<Thinking> lines = thinking_lines(before);
    expect_thinking(lines, 2, 5, 3);
    EXPECT_EQ(lines.back().depth, 5);
    EXPECT_EQ(lines[lines.size() - 3].first, "Rxd5");
}

}  // namespace
