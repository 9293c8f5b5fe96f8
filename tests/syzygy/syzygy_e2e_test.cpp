// The Syzygy tables as a user meets them: over UCI and xboard, with the tables of tests/data.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "support/gui_fatal.h"
#include "uci/uci_support.h"
#include "xboard/gui_support.h"

namespace {

const std::string TABLES = std::string(BRINDLE_DATA_DIR) + "/syzygy";

#ifdef BRINDLE_SYZYGY

// The score of the last info line and the move of the bestmove line of one search's output.
struct SearchOutcome {
    std::string score;  // "cp 20000", "mate 3"
    std::string move;
    uint64_t tbhits = 0;
};

SearchOutcome outcome_of(const std::string& out) {
    SearchOutcome o;
    const std::vector<InfoLine> infos = info_lines(out);
    if (!infos.empty()) o.score = infos.back().score;
    const std::vector<std::string> best = last_line_words(out, "bestmove ");
    if (best.size() >= 2) o.move = best[1];
    const std::vector<std::string> words = last_line_words(out, "info depth ");
    for (size_t k = 0; k + 1 < words.size(); k++)
        if (words[k] == "tbhits") o.tbhits = std::stoull(words[k + 1]);
    return o;
}

UciEngine* with_tables(UciEngine* uci, const std::string& path = TABLES) {
    uci->send("setoption name SyzygyPath value " + path + "\n");
    return uci;
}

// The legal moves of `board` that fathom's SAN word names: piece, target, promotion and the
// from-square hints it gives (it may give more than SAN needs, and no check marks).
std::vector<Move> moves_named(Board* board, const std::string& san) {
    std::string word;
    for (char c : san)
        if (c != '+' && c != '#' && c != 'x' && c != '=') word += c;
    int prom = 0;
    if (!word.empty() && strchr("QRBN", word.back())) {
        prom = word.back() == 'Q' ? QUEEN : word.back() == 'R' ? ROOK : word.back() == 'B' ? BISHOP : KNIGHT;
        word.pop_back();
    }
    int piece = PAWN;
    if (!word.empty() && strchr("KQRBN", word[0])) {
        const char c = word[0];
        piece = c == 'K' ? KING : c == 'Q' ? QUEEN : c == 'R' ? ROOK : c == 'B' ? BISHOP : KNIGHT;
        word.erase(0, 1);
    }
    std::vector<Move> named;
    if (word.size() < 2) return named;
    const std::string target = word.substr(word.size() - 2);
    const std::string hints = word.substr(0, word.size() - 2);
    MoveList list;
    gen_moves(board, &list);
    for (int i = 0; i < list.count; i++) {
        const Move m = list.move[i];
        char text[16];
        move_to_str(m, text);
        const std::string from(text, 2), to(text + 2, 2);
        if (get_pc(m) != piece || to != target || get_prom(m) != prom) continue;
        bool fits = true;
        for (char h : hints) fits = fits && (h >= 'a' && h <= 'h' ? from[0] == h : from[1] == h);
        if (fits) named.push_back(m);
    }
    return named;
}

// fathom's SAN moves of `fen`, space-separated, in coordinates.
std::set<std::string> coordinate_moves(const std::string& fen, const std::string& sans) {
    std::set<std::string> moves;
    std::istringstream in(sans);
    std::string san;
    Board board;
    EXPECT_EQ(fen_to_board(&board, fen.c_str()), 0);
    while (in >> san) {
        const std::vector<Move> named = moves_named(&board, san);
        if (named.size() != 1) {
            ADD_FAILURE() << named.size() << " moves for " << san << " in " << fen;
            continue;
        }
        char text[16];
        move_to_str(named[0], text);
        moves.insert(text);
    }
    return moves;
}

// fathom's answers for fixed random 3- and 4-men positions, some with a running fifty-move clock:
// the root score says the tables' result (a cursed win or blessed loss is a draw under the
// fifty-move rule), and the move keeps it.
TEST(SyzygyRoot, AgreesWithFathom) {
    std::ifstream in(std::string(BRINDLE_DATA_DIR) + "/syzygy-fathom.txt");
    ASSERT_TRUE(in) << "syzygy-fathom.txt";
    UciEngine uci;
    with_tables(&uci);
    EXPECT_EQ(uci.sync(), "info string Found 35 Syzygy tables, up to 4 men\n");
    std::string line;
    int positions = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string part; std::getline(fields, part, '|');) f.push_back(part);
        f.resize(5);
        SCOPED_TRACE(line);
        const std::string& fen = f[0];
        const std::string& wdl = f[1];
        uci.send("position fen " + fen + "\ngo depth 3\n");
        const SearchOutcome o = outcome_of(uci.until_bestmove());
        ASSERT_NE(o.move, "");
        const std::set<std::string> winning = coordinate_moves(fen, f[2]);
        const std::set<std::string> losing = coordinate_moves(fen, f[4]);
        if (wdl == "Win") {
            EXPECT_TRUE(o.score.rfind("mate ", 0) == 0 ? o.score[5] != '-' : o.score == "cp 20000") << o.score;
            EXPECT_TRUE(winning.count(o.move)) << o.move;
        } else if (wdl == "Loss") {
            EXPECT_TRUE(o.score.rfind("mate -", 0) == 0 || o.score == "cp -20000") << o.score;
        } else {
            EXPECT_EQ(o.score, "cp 0");
            EXPECT_FALSE(losing.count(o.move)) << o.move;
        }
        positions++;
    }
    EXPECT_GE(positions, 300);
    uci.quit();
}

// searchmoves narrows the tables' choice; when it names none of their moves, it alone decides,
// and the score is the search's own.
TEST(SyzygyRoot, SearchmovesNarrowTheTablesChoice) {
    UciEngine uci;
    with_tables(&uci);
    const std::string position = "position fen 8/8/8/8/8/2k5/8/KQ5r w - - 0 1\n";
    uci.send(position + "go depth 3 searchmoves a1a2 b1h1\n");
    SearchOutcome o = outcome_of(uci.until_bestmove());
    EXPECT_EQ(o.move, "b1h1");
    EXPECT_EQ(o.score, "cp 20000");
    // Qc1 loses the queen to Rxc1+.
    uci.send(position + "go depth 3 searchmoves b1c1\n");
    o = outcome_of(uci.until_bestmove());
    EXPECT_EQ(o.move, "b1c1");
    EXPECT_TRUE(o.score.rfind("cp -", 0) == 0 || o.score.rfind("mate -", 0) == 0) << o.score;
    uci.quit();
}

// Several lines: the moves that keep the tables' result first, with its score, then the others
// the tables dropped, with their own scores; as many lines as moves, within searchmoves.
TEST(SyzygyRoot, MultiPvShowsTheMovesTheTablesDrop) {
    UciEngine uci;
    with_tables(&uci);
    // Kxc1 draws; Kb3, Kd2 and Kd3 leave the rook and lose.
    const std::string position = "position fen 8/8/8/8/8/8/2k5/K1R5 b - - 0 1\n";
    struct Case {
        const char* multipv;
        const char* go;
        size_t lines;
        std::set<std::string> moves;
    };
    const Case cases[] = {
        {"3", "go depth 3", 3, {"c2c1", "c2b3", "c2d2", "c2d3"}},
        {"8", "go depth 3", 4, {"c2c1", "c2b3", "c2d2", "c2d3"}},
        {"3", "go depth 3 searchmoves c2c1 c2d3", 2, {"c2c1", "c2d3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.multipv) + " " + c.go);
        uci.send(std::string("setoption name MultiPV value ") + c.multipv + "\n" + position + c.go + "\n");
        const std::string out = uci.until_bestmove();
        const std::vector<InfoLine> infos = info_lines(out);
        ASSERT_EQ(infos.size(), 3 * c.lines) << out;
        for (size_t d = 0; d < 3; d++) {
            std::set<std::string> firsts;
            for (size_t k = 0; k < c.lines; k++) {
                const InfoLine& line = infos[d * c.lines + k];
                ASSERT_FALSE(line.pv.empty()) << out;
                firsts.insert(line.pv[0]);
                if (k == 0) {
                    EXPECT_EQ(line.pv[0], "c2c1") << out;
                    EXPECT_EQ(line.score, "cp 0") << out;
                } else {
                    EXPECT_TRUE(line.score.rfind("cp -", 0) == 0 || line.score.rfind("mate -", 0) == 0) << out;
                }
            }
            EXPECT_EQ(firsts.size(), c.lines) << out;
            for (const std::string& m : firsts) EXPECT_TRUE(c.moves.count(m)) << m;
        }
        EXPECT_EQ(outcome_of(out).move, "c2c1");
    }
    uci.quit();
}

// The tables answer only where no castling can come: a right whose rook was taken on its corner
// ends with it, in standard chess and in Chess960; a right that can still be used keeps them out
// (no move here leads to a capture or a pawn move, so any hit at depth 1 is the root's).
TEST(SyzygyRoot, OnlyPositionsWithoutUsableCastlingRights) {
    struct Case {
        const char* what;
        bool chess960;
        std::string position;
        const char* score;  // the tables' score, or null when they are not asked
    };
    const Case cases[] = {
        {"rook taken on its corner", false, "fen 4k3/8/8/8/8/8/6q1/4K2R b K - 0 1 moves g2h1", "cp -20000"},
        {"a right to castle", false, "fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1", nullptr},
        {"Chess960, no rights", true, "fen 4k3/8/8/8/8/8/8/1R2K3 w - - 0 1", "cp 20000"},
        {"Chess960, a right", true, "fen 4k3/8/8/8/8/8/8/1R2K3 w B - 0 1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UciEngine uci;
        with_tables(&uci);
        if (c.chess960) uci.send("setoption name UCI_Chess960 value true\n");
        uci.send("position " + c.position + "\ngo depth 1\n");
        const SearchOutcome o = outcome_of(uci.until_bestmove());
        EXPECT_EQ(o.tbhits > 0, c.score != nullptr) << o.tbhits;
        if (c.score) {
            EXPECT_EQ(o.score, c.score);
        }
        uci.quit();
    }
}

// A 5-men position is not in the tables, but its captures lead into them.
TEST(SyzygySearch, FiveMenSearchReachesTheTables) {
    const std::string go = "position fen 8/8/8/3k4/3r4/8/3RK3/4N3 w - - 0 1\ngo depth 6\n";
    UciEngine plain;
    plain.send(go);
    EXPECT_EQ(outcome_of(plain.until_bestmove()).tbhits, 0u);
    UciEngine uci;
    with_tables(&uci)->send(go);
    EXPECT_GT(outcome_of(uci.until_bestmove()).tbhits, 0u);
    plain.quit();
    uci.quit();
}

// The engine plays a won KQ v KR against itself, move by move at a fixed depth: the winner mates
// before the fifty-move rule could end the game.
TEST(SyzygyPlay, QueenBeatsRookWithinFiftyMoves) {
    const std::string start = "8/8/8/8/2k5/8/1r6/KQ6 w - - 0 1";
    UciEngine uci;
    with_tables(&uci);
    uci.sync();
    Board board;
    ASSERT_EQ(fen_to_board(&board, start.c_str()), 0);
    std::string moves;
    bool mated = false;
    for (int ply = 0; ply < 300 && !mated; ply++) {
        ASSERT_LT(board.posp->fifty, 100) << "fifty-move rule after" << moves;
        uci.send("position fen " + start + (moves.empty() ? "" : " moves" + moves) + "\ngo depth 4\n");
        const SearchOutcome o = outcome_of(uci.until_bestmove());
        const Move m = move_from_str(&board, o.move.c_str());
        ASSERT_NE(m, MOVE_ERROR) << o.move << " after" << moves;
        make_move(&board, m);
        moves += " " + o.move;
        MoveList list;
        gen_moves(&board, &list);
        if (list.count == 0) {
            ASSERT_TRUE(board.posp->in_check) << "stalemate after" << moves;
            mated = true;
        }
    }
    EXPECT_TRUE(mated) << moves;
    EXPECT_EQ(board.color, BLACK) << "White should mate";
    uci.quit();
}

// One clear line for each path that cannot be used, never a phrase XBoard gives up on, no hang;
// the search goes on without tables.
TEST(SyzygyPath, BadPathsAreRefusedInOneLine) {
    ScratchDir scratch;
    const std::string base = scratch.path();
    auto copy_table = [&](const std::string& folder, const std::string& from, const std::string& to, long keep) {
        mkdir((base + "/" + folder).c_str(), 0755);
        std::ifstream src(TABLES + "/" + from, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
        if (keep >= 0) data.resize(size_t(keep));
        std::ofstream(base + "/" + folder + "/" + to, std::ios::binary) << data;
    };
    mkdir((base + "/empty").c_str(), 0755);
    scratch.write("plain-file", "x");
    mkdir((base + "/fifo").c_str(), 0755);
    ASSERT_EQ(mkfifo((base + "/fifo/KQvK.rtbw").c_str(), 0644), 0);
    copy_table("truncated", "KQvKR.rtbw", "KQvKR.rtbw", 4096);
    copy_table("wrong-kind", "KRvK.rtbz", "KRvK.rtbw", -1);
    struct Case {
        std::string path;
        std::string line;
    };
    const Case cases[] = {
        {base + "/empty", "No Syzygy tables in " + base + "/empty"},
        {base + "/missing", "Syzygy path refused: " + base + "/missing does not exist"},
        {base + "/plain-file", "Syzygy path refused: " + base + "/plain-file is not a folder"},
        {base + "/fifo", "Syzygy path refused: " + base + "/fifo/KQvK.rtbw is not a regular file"},
        {base + "/truncated", "Syzygy path refused: " + base + "/truncated/KQvKR.rtbw is cut short or padded wrongly"},
        {base + "/wrong-kind", "Syzygy path refused: " + base + "/wrong-kind/KRvK.rtbw is not a Syzygy table"},
        // One bad folder refuses the whole path, the good one with it.
        {TABLES + ":" + base + "/missing", "Syzygy path refused: " + base + "/missing does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        UciEngine uci;
        with_tables(&uci, c.path);
        EXPECT_EQ(uci.sync(), "info string " + c.line + "\n");
        uci.send("position fen 8/8/8/8/2k5/8/1r6/KQ6 w - - 0 1\ngo depth 3\n");
        EXPECT_EQ(outcome_of(uci.until_bestmove()).tbhits, 0u);
        const EngineResult r = uci.quit();
        EXPECT_EQ(gui_fatal_line(r.out + r.err), "");
        EXPECT_EQ(r.err, "");
    }
}

// Tables opened, probed, swapped for another folder, probed, then closed: the library never
// speaks, and nothing is probed once the path is empty.
TEST(SyzygyPath, ChangesLeaveNoTraceOfTheLibrary) {
    ScratchDir scratch;
    const std::string copy = scratch.path() + "/tables";
    mkdir(copy.c_str(), 0755);
    for (const char* name : {"KQvKR.rtbw", "KQvKR.rtbz", "KQvK.rtbw", "KQvK.rtbz", "KRvK.rtbw", "KRvK.rtbz"}) {
        std::ifstream src(TABLES + "/" + name, std::ios::binary);
        std::ofstream(copy + "/" + name, std::ios::binary) << src.rdbuf();
    }
    const std::string go = "position fen 8/8/8/8/2k5/8/1r6/KQ6 w - - 0 1\ngo depth 4\n";
    UciEngine uci;
    with_tables(&uci);
    EXPECT_EQ(uci.sync(), "info string Found 35 Syzygy tables, up to 4 men\n");
    uci.send(go);
    EXPECT_GT(outcome_of(uci.until_bestmove()).tbhits, 0u);
    with_tables(&uci, copy);
    EXPECT_EQ(uci.sync(), "info string Found 3 Syzygy tables, up to 4 men\n");
    uci.send(go);
    EXPECT_GT(outcome_of(uci.until_bestmove()).tbhits, 0u);
    // The same path again is no reload.
    with_tables(&uci, copy);
    EXPECT_EQ(uci.sync(), "");
    with_tables(&uci, "<empty>");
    EXPECT_EQ(uci.sync(), "");
    uci.send(go);
    EXPECT_EQ(outcome_of(uci.until_bestmove()).tbhits, 0u);
    const EngineResult r = uci.quit();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(gui_fatal_line(r.out), "");
}

// The options over UCI and xboard, the config keys, and xboard's egtpath syzygy, which is silent
// when the tables are in use.
TEST(SyzygyOptions, SettingsReachTheSearch) {
    // A probe limit of 0 and a probe depth past the search keep the tables out of the search;
    // the root is still ranked when the limit allows it.
    struct Case {
        std::string config;
        bool hits;
    };
    const Case cases[] = {
        {"syzygy_path = " + TABLES + "\n", true},
        {"syzygy_path = " + TABLES + "\nsyzygy_probe_limit = 0\n", false},
        {"syzygy_path = " + TABLES + "\nsyzygy_probe_limit = 4\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        UciEngine uci("threads = 1\n" + c.config);
        EXPECT_NE(uci.engine->all_out().find("Found 35 Syzygy tables, up to 4 men\n"), std::string::npos);
        uci.send("position fen 8/8/8/3k4/3r4/8/3RK3/4N3 w - - 0 1\ngo depth 6\n");
        EXPECT_EQ(outcome_of(uci.until_bestmove()).tbhits > 0, c.hits);
        uci.quit();
    }
    UciEngine shown("threads = 1\nsyzygy_path = " + TABLES + "\nsyzygy_probe_depth = 7\nsyzygy_50_move_rule = off\n");
    EXPECT_NE(shown.handshake.find("option name SyzygyPath type string default " + TABLES + "\n"
                                   "option name SyzygyProbeDepth type spin default 7 min 1 max 100\n"
                                   "option name Syzygy50MoveRule type check default false\n"),
              std::string::npos);
    shown.send("setoption name SyzygyProbeDepth value 0\nsetoption name SyzygyProbeLimit value 8\n");
    EXPECT_EQ(shown.sync(), "info string Bad value for option SyzygyProbeDepth: 0\n"
                            "info string Bad value for option SyzygyProbeLimit: 8\n");
    shown.quit();

    const EngineResult x = run_engine("xboard\nprotover 2\negtpath syzygy " + TABLES + "\nping 1\n"
                                      "option SyzygyPath=" + TABLES + "/none\nping 2\n"
                                      "egtpath syzygy\negtpath gaviota /x\nquit\n");
    EXPECT_NE(x.out.find("egt=\"scorpio,syzygy\""), std::string::npos);
    EXPECT_NE(x.out.find("done=1\npong 1\nSyzygy path refused: " + TABLES + "/none does not exist\npong 2\n"
                         "Egt path is needed.\nUnknown egt type: gaviota\n"),
              std::string::npos)
        << x.out;
}

#ifdef BRINDLE_EGBB_LIB_DIR
// With the bitbase library loaded too, the tables answer first: the 4-men capture scores in
// their band, which the 3-men bitbases could not reach.
TEST(SyzygyOrder, TablesBeforeTheBitbases) {
    UciEngine uci;
    uci.send(std::string("setoption name Egbb Path value ") + BRINDLE_EGBB_LIB_DIR + "\n");
    with_tables(&uci);
    uci.sync();
    uci.send("position fen 8/8/8/3k4/8/8/1r6/KQ1N4 w - - 0 1\ngo depth 5\n");
    const SearchOutcome o = outcome_of(uci.until_bestmove());
    EXPECT_EQ(o.move, "a1b2");
    EXPECT_EQ(o.score, "cp 19999");
    uci.quit();
}
#endif

// XBoard's thinking lines take the protocol's longer form while tables are in use, so that the
// interface shows their hits; without tables they stay as they were.
TEST(SyzygyXboard, ThinkingShowsTableHits) {
    auto think = [](const std::string& setup) {
        ScratchDir dir;
        EngineProcess engine(dir.path());
        engine.send("xboard\n" + setup + "setboard 8/8/8/3k4/3r4/8/3RK3/4N3 w - - 0 1\npost\nsd 5\ngo\n");
        const std::string out = engine.read_until("\nmove ", 30000);
        engine.send("quit\n");
        engine.wait();
        return out;
    };
    const std::string with = think("egtpath syzygy " + TABLES + "\n");
    EXPECT_TRUE(std::regex_search(with, std::regex(R"(\n5 -?\d+ \d+ \d+ \d+ \d+ [1-9]\d*\t [A-Z]?[a-h1-8x]+)"))) << with;
    const std::string without = think("");
    EXPECT_TRUE(std::regex_search(without, std::regex(R"(\n5 -?\d+ \d+ \d+ [A-Z]?[a-h1-8x]+)"))) << without;
    EXPECT_EQ(without.find('\t'), std::string::npos);
}

// Cursed wins: with the fifty-move rule they are draws, without it wins.
TEST(SyzygyOptions, FiftyMoveRuleDecidesCursedWins) {
    // KBN v K with the clock far gone: mate comes too late for the rule.
    const std::string go = "position fen 8/8/8/3k4/8/8/8/KBN5 w - - 60 60\ngo depth 2\n";
    for (const bool rule : {true, false}) {
        SCOPED_TRACE(rule);
        UciEngine uci;
        with_tables(&uci);
        uci.send(std::string("setoption name Syzygy50MoveRule value ") + (rule ? "true" : "false") + "\n");
        uci.send(go);
        const SearchOutcome o = outcome_of(uci.until_bestmove());
        EXPECT_EQ(o.score, rule ? "cp 0" : "cp 20000");
        uci.quit();
    }
}

#else

// Without the probing library there is no Syzygy option and no egt type of that name.
TEST(SyzygyAbsent, NoOptionsAndNoEgtType) {
    const EngineResult x = run_engine("xboard\nprotover 2\negtpath syzygy " + TABLES + "\nquit\n");
    EXPECT_NE(x.out.find("egt=\"scorpio\" done=1\nUnknown egt type: syzygy\n"), std::string::npos) << x.out;
    EXPECT_EQ(x.out.find("Syzygy"), std::string::npos);
    UciEngine uci;
    EXPECT_EQ(uci.handshake.find("Syzygy"), std::string::npos);
    uci.send("setoption name SyzygyPath value " + TABLES + "\n");
    EXPECT_EQ(uci.sync(), "info string Unknown option: SyzygyPath\n");
    uci.quit();
}

#endif

}  // namespace
