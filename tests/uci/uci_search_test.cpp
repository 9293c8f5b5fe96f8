#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "shell/lines.h"
#include "uci/uci_support.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Splits at white space; runs of it count as one gap, so no empty words arise and positions in the
// result can be compared with fixed indexes.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    // The space goes before a word, and only once there is text, so the result has none at either
    // end and can be appended to a command.
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A thinking line of xboard mode (depth score time nodes, then the PV in SAN) with its PV turned
// into coordinates on `fen` and its score into UCI's words.
struct XboardLine {
    int depth;
    // Kept as text, such as "cp 25" or "mate -1", to be compared directly with the score of an
    // InfoLine.
    std::string score;
    uint64_t nodes;
    std::vector<std::string> pv;
};

// Plays each variation on a board of its own, because SAN can only be read in the position where
// the move is made. The result has one entry for each line that starts with four numbers.
std::vector<XboardLine> xboard_lines(const std::string& out, const std::string& fen) {
    std::vector<XboardLine> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        XboardLine line;
        int score = 0;
        long long time = 0;
        // Prompts, the final move line and other texts do not start with four numbers and are
        // passed over. The time is read only to reach the node count; it differs between runs and
        // is not kept.
        if (!(words >> line.depth >> score >> time >> line.nodes)) continue;
        // Beyond 100000 on either side the rest is the distance to mate: 100002 becomes "mate 2"
        // and -100001 becomes "mate -1". Any other score is passed on as centipawns.
        if (score > 100000) line.score = "mate " + std::to_string(score - 100000);
        else if (score < -100000) line.score = "mate " + std::to_string(score + 100000);
        else line.score = "cp " + std::to_string(score);
        auto game = game_from_fen(fen.c_str());
        for (std::string san; words >> san;) {
            const Move m = san_to_move(&game->board, san.c_str());
            // The first word that is no move here ends the variation; the moves before it are
            // kept.
            if (m == NULLMOVE) break;
            char coord[8];
            move_to_str(m, coord);
            line.pv.push_back(coord);
            // The next SAN word refers to the position after this move.
            make_move(&game->board, m);
        }
        lines.push_back(line);
    }
    return lines;
}

// go depth 4 thinks exactly as xboard's sd 4 does: the same depths, scores, node counts and
// variations, each in a fresh process.
TEST(UciThinking, MatchesXboardThinking) {
    // Both colours are to move somewhere in the list, so scores are compared from either side.
    const std::vector<std::string> fens = {
        START,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3",
        "4k3/8/8/8/8/8/R7/1R4K1 w - - 0 1",
    };
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        ScratchDir dir;
        // With the book on, a book move could replace the search to be compared. The UCI engine
        // below gets the same setting.
        dir.write("brindle.conf", "bookmode = off\n");
        EngineProcess xboard(dir.path());
        xboard.send("xboard\npost\nsd 4\nsetboard " + fen + "\ngo\n");
        // The thinking lines come before the move is announced, so reading up to it collects them
        // complete.
        const std::string thinking = xboard.read_until("move ");
        ASSERT_NE(thinking, "");
        xboard.send("quit\n");
        EXPECT_EQ(xboard.wait().status, 0);
        const std::vector<XboardLine> expected = xboard_lines(after_startup(thinking), fen);
        // Fatal, because the loop below indexes three entries; the same goes for the four UCI
        // lines.
        ASSERT_EQ(expected.size(), 3u) << thinking;

        UciEngine uci("bookmode = off\n");
        uci.send("position fen " + fen + "\ngo depth 4\n");
        const std::string out = uci.until_bestmove();
        const std::vector<InfoLine> lines = info_lines(out);
        ASSERT_EQ(lines.size(), 4u) << out;
        // UCI also reports depth 1, which the xboard output lacks, so the lists are shifted by
        // one: k = 0 pairs lines[1] with expected[0], both at depth 2, and k = 2 pairs the two
        // lines of depth 4.
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(k + 2);
            const InfoLine& line = lines[size_t(k) + 1];
            EXPECT_EQ(line.depth, expected[size_t(k)].depth);
            EXPECT_EQ(line.score, expected[size_t(k)].score);
            EXPECT_EQ(line.nodes, expected[size_t(k)].nodes);
            EXPECT_EQ(line.pv, expected[size_t(k)].pv);
        }
        EXPECT_EQ(lines[0].depth, 1);
        EXPECT_EQ(bestmove_of(out), lines.back().pv[0]);
        EXPECT_EQ(uci.quit().status, 0);
    }
}

// A long game reaches the engine whole: its moves (a walk through legal moves that never ends the
// game) lead to the position searched.
TEST(UciPositionSearch, AGameOf300PliesIsSearchedAtItsEnd) {
    // The walk is built with the test's own move generator and has no random part, so a failure
    // can be repeated. The final position is known here independently of the engine, which gets
    // nothing but the moves.
    std::vector<std::string> moves;
    auto game = game_from_fen(START.c_str());
    for (int ply = 0; ply < 300; ply++) {
        MoveList list;
        gen_moves(&game->board, &list);
        // Without a legal move the inner loop would add nothing and the game would quietly be
        // shorter than 300 plies.
        ASSERT_GT(list.count, 0);
        // The first move from a chosen index on that leaves the opponent a move.
        for (int k = 0; k < list.count; k++) {
            // The start index wanders with the ply to vary the game: with 20 legal moves, ply 0
            // starts at 3 and ply 1 at 10. Adding k modulo the count then tries each move at most
            // once.
            const Move m = list.move[(ply * 7 + 3 + k) % list.count];
            make_move(&game->board, m);
            MoveList replies;
            gen_moves(&game->board, &replies);
            // The last candidate is taken even if it leaves no reply; the assertion at the next
            // ply then reports the dead end.
            if (replies.count > 0 || k == list.count - 1) {
                char text[8];
                move_to_str(m, text);
                moves.push_back(text);
                break;
            }
            // Takes the rejected move back, so that the next candidate is tried in the same
            // position.
            undo_move(&game->board);
        }
    }
    char fen[TEXT_SIZE];
    board_to_fen(&game->board, fen);

    UciEngine uci;
    // At about five characters a move, the line has some 1500 characters, far more than the
    // console's limit of 256 for a line.
    uci.send("position startpos moves " + joined(moves) + "\ngo depth 3\n");
    const std::string out = uci.until_bestmove();
    // A refused move would be reported as an info string, and so would a book move.
    EXPECT_EQ(out.find("info string"), std::string::npos) << out;
    const std::vector<InfoLine> lines = info_lines(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    // The variations must be playable from the position computed above, which fails if the engine
    // lost or misread part of the game.
    for (const InfoLine& line : lines) EXPECT_TRUE(legal_line(fen, line.pv)) << joined(line.pv);
    EXPECT_TRUE(legal_line(fen, {bestmove_of(out)})) << out;
    EXPECT_EQ(uci.quit().status, 0);
}

// A threefold repetition reached through position ends nothing: no result line, go still moves,
// and the move that repeats once more is a draw to the search.
TEST(UciPositionSearch, ARepetitionThroughTheMovesIsADrawButNoEnd) {
    const std::string cycle = " g1f3 b8c6 f3g1 c6b8";
    // The knights go out and back three times, so the position after e7e5 returns three times, and
    // g1f3 would repeat the position after it once more.
    const std::string moves = "e2e4 e7e5" + cycle + cycle + cycle;
    const std::string fen = fen_after(START, split(moves));
    UciEngine uci;
    uci.send("position startpos moves " + moves + "\ngo depth 3\n");
    std::string out = uci.until_bestmove();
    EXPECT_TRUE(legal_line(fen, {bestmove_of(out)})) << out;
    // The position is not sent again: go works on the one last set, with its history. With g1f3 as
    // the only root move, the score is that of the repetition alone.
    uci.send("go depth 3 searchmoves g1f3\n");
    out += uci.until_bestmove();
    // The text now holds both answers; cutting it at the first bestmove leaves only the lines of
    // the second search. The whole text is still needed below, where neither search may have
    // printed a result.
    const std::vector<InfoLine> lines = info_lines(out.substr(out.find("bestmove ")));
    ASSERT_EQ(lines.size(), 3u) << out;
    for (const InfoLine& line : lines) EXPECT_EQ(line.score, "cp 0");
    EXPECT_EQ(bestmove_of(out), "g1f3");
    for (const char* result : {"1/2-1/2", "1-0", "0-1", "repetition"}) EXPECT_EQ(out.find(result), std::string::npos);
    EXPECT_EQ(uci.quit().status, 0);
}

// A position that cannot be set up leaves none: go answers the null move with the reason,
// at once or, for go infinite and go ponder, at stop and ponderhit, until a position is set.
TEST(UciPositionSearch, NoPositionAfterARefusedOne) {
    struct Case {
        const char* line;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"position startpos moves e2e4 e7e5 e1e3 g1f3", "Illegal move: e1e3"},
        {"position startpos moves e2e4 e2e4", "Illegal move: e2e4"},
        {"position fen rnbqkbnr/pppppppp/8/8 w KQkq - 0 1 moves d7d5", "Invalid FEN string: rnbqkbnr/pppppppp/8/8 w KQkq - 0 1"},
        {"position startpos e2e4", "Not a move list: e2e4"},
        {"position", "position needs startpos or fen"},
    };
    UciEngine uci;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each time from a position whose move would be White's.
        uci.send("position startpos moves e2e4 e7e5\n" + std::string(c.line) + "\ngo depth 2\n");
        const std::string why = std::string("info string No position to search (") + c.reason + ")\n";
        std::string out = uci.until_bestmove();
        EXPECT_NE(out.find("info string " + std::string(c.reason) + "\n" + why + "bestmove 0000\n"), std::string::npos)
            << out;
        EXPECT_EQ(out.find("info depth"), std::string::npos) << out;
        uci.send("go infinite\n");
        EXPECT_EQ(uci.sync(), why);
        uci.send("stop\n");
        EXPECT_EQ(uci.until_bestmove(5000), "bestmove 0000\n");
        uci.send("go ponder wtime 1000 btime 1000\n");
        EXPECT_EQ(uci.sync(), why);
        uci.send("ponderhit\n");
        EXPECT_EQ(uci.until_bestmove(5000), "bestmove 0000\n");
    }
    // A position set, or a new game, ends it.
    uci.send("position startpos moves e2e4\ngo depth 2\n");
    EXPECT_TRUE(legal_line(fen_after(START, {"e2e4"}), {bestmove_of(uci.until_bestmove())}));
    uci.send("position\nucinewgame\ngo depth 2\n");
    EXPECT_TRUE(legal_line(START, {bestmove_of(uci.until_bestmove())}));
    // Refused during a search, it waits for the search to end as any position does.
    uci.send("go infinite\n");
    ASSERT_NE(uci.engine->read_until("info depth 2 "), "");
    uci.send("position startpos moves e2e5\n");
    EXPECT_EQ(uci.sync().find("bestmove"), std::string::npos);
    uci.send("stop\n");
    std::string out = uci.until_bestmove(5000);
    EXPECT_TRUE(legal_line(START, {bestmove_of(out)})) << out;
    uci.send("go depth 2\n");
    out = uci.until_bestmove();
    EXPECT_NE(out.find("info string Illegal move: e2e5\ninfo string No position to search (Illegal move: e2e5)\n"
                       "bestmove 0000\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(uci.quit().status, 0);
}

// Set-up positions far into a game: the FEN's clock and move number are taken as they are.
TEST(UciPositionSearch, AnyClockAndMoveNumber) {
    const std::vector<std::string> fens = {
        "4k3/8/8/8/3P4/8/8/4K2R b - - 0 600",
        "r3k3/8/8/8/8/8/8/4K2R w K - 100 41",
        "r3k3/8/8/8/8/8/8/4K2R w K - 250 9000",
    };
    UciEngine uci;
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        uci.send("position fen " + fen + "\ngo depth 3\n");
        const std::string out = uci.until_bestmove();
        EXPECT_EQ(out.find("info string"), std::string::npos) << out;
        EXPECT_TRUE(legal_line(fen, {bestmove_of(out)})) << out;
    }
    EXPECT_EQ(uci.quit().status, 0);
}

// A game of any length is taken whole, past the record stack and past the line length of old
// (32,766 characters): the answer is a move of the position at its end, here Black's.
TEST(UciPositionSearch, AGameOfAnyLengthIsSearchedAtItsEnd) {
    const char* const shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    const std::string black_to_move = fen_after(START, {"g1f3"});
    for (const int plies : {2001, 7001}) {
        SCOPED_TRACE(plies);
        std::string line = "position startpos moves";
        for (int ply = 0; ply < plies; ply++) line += std::string(" ") + shuffle[ply % 4];
        if (plies > 7000) {
            ASSERT_GT(line.size(), size_t(32766));
        }
        UciEngine uci;
        uci.send(line + "\ngo depth 3\n");
        const std::string out = uci.until_bestmove();
        EXPECT_EQ(out.find("info string"), std::string::npos) << out;
        EXPECT_TRUE(legal_line(black_to_move, {bestmove_of(out)})) << out;
        EXPECT_EQ(uci.quit().status, 0);
    }
}

// A line longer than even the long limit is dropped; when it was a position, there is none.
TEST(UciPositionSearch, APositionLineTooLongToReadSetsNone) {
    std::string line = "position startpos moves";
    while (line.size() < size_t(LONG_LINE_SIZE)) line += " g1f3 g8f6 f3g1 f6g8";
    UciEngine uci;
    uci.send("position startpos moves e2e4\n" + line + "\ngo depth 2\n");
    const std::string out = uci.until_bestmove(60000);
    EXPECT_NE(out.find("info string The position line is too long to read\n"
                       "info string No position to search (The position line is too long to read)\n"
                       "bestmove 0000\n"),
              std::string::npos)
        << out;
    // Another long line is not a position and leaves the one in force.
    uci.send("position startpos moves e2e4\nisready " + line + "\ngo depth 2\n");
    EXPECT_TRUE(legal_line(fen_after(START, {"e2e4"}), {bestmove_of(uci.until_bestmove(60000))}));
    const EngineResult r = uci.quit();
    EXPECT_EQ(r.status, 0);
    const std::string dropped = "fgetline: Input too long (max " + std::to_string(LONG_LINE_SIZE) + " characters)\n";
    EXPECT_EQ(r.err, dropped + dropped);
}

TEST(UciGo, AnswersWithALegalMoveAndAPonderMove) {
    UciEngine uci;
    uci.send("position startpos moves d2d4\ngo depth 5\n");
    const std::string out = uci.until_bestmove();
    std::string ponder;
    const std::string best = bestmove_of(out, &ponder);
    const std::string fen = fen_after(START, {"d2d4"});
    // The ponder move is checked after the best move has been played, since it is the expected
    // reply to it.
    EXPECT_TRUE(legal_line(fen, {best, ponder})) << out;
    const std::vector<InfoLine> lines = info_lines(out);
    ASSERT_EQ(lines.size(), 5u) << out;
    for (int k = 0; k < 5; k++) EXPECT_EQ(lines[size_t(k)].depth, k + 1);
    EXPECT_EQ(lines.back().pv[0], best);
    // The whole line: seldepth, hashfull, tbhits, time, nps, all counted.
    const std::vector<std::string> words = last_line_words(out, "info depth 5 ");
    // The 19 words listed in keys and at least one move of the variation; this also guards the
    // fixed indexes used below.
    ASSERT_GE(words.size(), 20u) << out;
    // An empty entry stands for a value that is not compared. The score takes two of them, its
    // kind and its number.
    const std::vector<std::string> keys = {"info", "depth", "5", "seldepth", "", "score", "", "", "nodes", "",
                                           "nps", "", "hashfull", "", "tbhits", "0", "time", "", "pv"};
    for (size_t k = 0; k < keys.size(); k++) {
        if (!keys[k].empty()) {
            EXPECT_EQ(words[k], keys[k]) << k;
        }
    }
    EXPECT_GE(std::stoi(words[4]), 5);  // seldepth: the quiescence search goes deeper
    EXPECT_GE(std::stoi(words[13]), 0);  // hashfull
    // Hashfull is given in thousandths, so 1000 is a full table.
    EXPECT_LE(std::stoi(words[13]), 1000);
    EXPECT_EQ(uci.quit().status, 0);
}

// In debugging mode every search ends with its statistics.
TEST(UciGo, DebugAddsTheSearchStatistics) {
    UciEngine uci;
    uci.send("debug on\ngo depth 3\n");
    std::string out = uci.until_bestmove();
    const std::vector<std::string> words = last_line_words(out, "info string time ");
    // Checked first, because the words are then picked by index: word 3 is the time, word 7 the
    // main nodes.
    ASSERT_EQ(words.size(), 18u) << out;
    EXPECT_EQ(joined({words[4], words[5], words[6]}), "ms, main nodes");
    EXPECT_EQ(joined({words[8], words[9]}), "quiescence nodes");
    uci.send("debug off\ngo depth 3\n");
    out = uci.until_bestmove();
    // No info string at all may remain, which also rules out a book move.
    EXPECT_EQ(out.find("info string"), std::string::npos) << out;
    EXPECT_EQ(uci.quit().status, 0);
}

TEST(UciGo, NoLegalMoveAnswersWithTheNullMove) {
    struct Case {
        const char* fen;
        const char* out;
    };
    // In the first position the queen on g7, guarded by its king, gives mate, so the score is mate
    // 0. In the second Black is not in check but has no move: stalemate, scored as cp 0.
    const std::vector<Case> cases = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0\nbestmove 0000\n"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0\nbestmove 0000\n"},
    };
    UciEngine uci;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        uci.send(std::string("position fen ") + c.fen + "\ngo wtime 1000 btime 1000\n");
        EXPECT_EQ(uci.until_bestmove(), c.out);
    }
    // Held by infinite like any other answer.
    uci.send(std::string("go infinite\n"));
    EXPECT_EQ(uci.sync(), "info depth 0 score cp 0\n");
    uci.send("stop\n");
    EXPECT_EQ(uci.until_bestmove(), "bestmove 0000\n");
    EXPECT_EQ(uci.quit().status, 0);
}

TEST(UciGo, NodesLimitTheSearch) {
    UciEngine uci;
    uci.send("position startpos\ngo nodes 20000\n");
    const std::string out = uci.until_bestmove();
    const std::vector<InfoLine> lines = info_lines(out);
    ASSERT_FALSE(lines.empty()) << out;
    // The limit is checked every 1024 nodes: a completed iteration passes it by little.
    EXPECT_LT(lines.back().nodes, 30000u) << out;
    // Without a working limit a search would run on to greater depths.
    EXPECT_LT(lines.back().depth, 12) << out;
    EXPECT_TRUE(legal_line(START, {bestmove_of(out)})) << out;
    // Too few nodes for anything: the iterations before the first check still give a move.
    uci.send("go nodes 1\n");
    const std::string one = uci.until_bestmove();
    ASSERT_FALSE(info_lines(one).empty()) << one;
    EXPECT_LT(info_lines(one).back().nodes, 10000u) << one;
    EXPECT_TRUE(legal_line(START, {bestmove_of(one)})) << one;
    EXPECT_EQ(uci.quit().status, 0);
}

TEST(UciGo, MateStopsAtTheMateAskedFor) {
    UciEngine uci;
    uci.send("position fen 4k3/8/8/8/8/8/R7/1R4K1 w - - 0 1\ngo mate 2\n");
    const std::string out = uci.until_bestmove();
    const std::vector<InfoLine> lines = info_lines(out);
    ASSERT_FALSE(lines.empty()) << out;
    EXPECT_EQ(lines.back().score, "mate 2") << out;
    EXPECT_LT(lines.back().depth, 8) << out;
    // Only the last line may show the mate, so the search ended with the first iteration that
    // found it. Writing k + 1 < size avoids an unsigned underflow that size - 1 would give for an
    // empty list.
    for (size_t k = 0; k + 1 < lines.size(); k++) EXPECT_NE(lines[k].score, "mate 2");
    EXPECT_EQ(bestmove_of(out), lines.back().pv[0]);
    // Mated in 1: the defender's score is negative.
    uci.send("position fen 4k3/1R6/8/8/8/8/R7/6K1 b - - 0 1\ngo depth 3\n");
    EXPECT_EQ(info_lines(uci.until_bestmove()).back().score, "mate -1");
    EXPECT_EQ(uci.quit().status, 0);
}

// Four search threads: a legal move, and a mate found as mate (its length may vary).
TEST(UciGo, ThreadsSearchTogether) {
    UciEngine uci;
    uci.send("setoption name Threads value 4\nposition startpos moves e2e4 e7e5\ngo depth 8\n");
    std::string out = uci.until_bestmove();
    std::string ponder;
    const std::string best = bestmove_of(out, &ponder);
    EXPECT_TRUE(legal_line(fen_after(START, {"e2e4", "e7e5"}), {best, ponder})) << out;
    EXPECT_EQ(info_lines(out).back().depth, 8) << out;
    uci.send("position fen 4k3/8/8/8/8/8/R7/1R4K1 w - - 0 1\ngo depth 6\n");
    out = uci.until_bestmove();
    // rfind with position 0 only matches at the start, so this tests the prefix. What follows its
    // five characters is the number, as 2 in "mate 2", and it must be positive because White is
    // mating.
    EXPECT_EQ(info_lines(out).back().score.rfind("mate ", 0), 0u) << out;
    EXPECT_GT(std::stoi(info_lines(out).back().score.substr(5)), 0) << out;
    // stop ends all four at once.
    uci.send("position startpos\ngo infinite\n");
    ASSERT_NE(uci.engine->read_until("info depth 5 "), "");
    uci.send("stop\n");
    // An empty text means that the word did not arrive within the limit.
    out = uci.engine->read_until("bestmove ", 2000);
    EXPECT_NE(out, "");
    EXPECT_EQ(uci.quit().status, 0);
}

TEST(UciGo, SearchmovesRestrictTheRoot) {
    UciEngine uci;
    // e7e5 is no move for White: it is reported and left out, and the search goes on with the
    // other two instead of being refused.
    uci.send("position startpos\ngo depth 4 searchmoves a2a3 h2h3 e7e5\n");
    const std::string out = uci.until_bestmove();
    EXPECT_NE(out.find("info string Not a legal move for searchmoves: e7e5\n"), std::string::npos) << out;
    const std::vector<InfoLine> lines = info_lines(out);
    ASSERT_EQ(lines.size(), 4u) << out;
    for (const InfoLine& line : lines) EXPECT_TRUE(line.pv[0] == "a2a3" || line.pv[0] == "h2h3") << line.pv[0];
    const std::string best = bestmove_of(out);
    EXPECT_TRUE(best == "a2a3" || best == "h2h3") << best;
    EXPECT_EQ(uci.quit().status, 0);
}

// go infinite thinks until stop, answering isready meanwhile; a search that ends by itself (its
// depth) holds the bestmove until stop.
TEST(UciGo, InfiniteThinksUntilStop) {
    UciEngine uci;
    uci.send("position startpos\ngo infinite\n");
    ASSERT_NE(uci.engine->read_until("info depth 4 "), "");
    std::string out = uci.sync();
    pause_ms(200);
    out += uci.sync();
    EXPECT_EQ(out.find("bestmove"), std::string::npos) << out;
    // An isready behind the stop is answered once the search has ended: after its bestmove.
    uci.send("stop\nisready\n");
    out = uci.engine->read_until("readyok\n", 5000);
    ASSERT_NE(out.find("bestmove "), std::string::npos) << out;
    EXPECT_LT(out.find("bestmove "), out.find("readyok\n")) << out;
    EXPECT_TRUE(legal_line(START, {bestmove_of(out)})) << out;

    // isready is answered as it comes, so the lines of the search are waited for first.
    uci.send("go infinite depth 2\n");
    out = uci.engine->read_until("info depth 2 ");
    out += uci.sync();
    EXPECT_EQ(info_lines(out).size(), 2u) << out;
    pause_ms(200);
    out += uci.sync();
    EXPECT_EQ(out.find("bestmove"), std::string::npos) << out;
    uci.send("stop\n");
    EXPECT_TRUE(legal_line(START, {bestmove_of(uci.until_bestmove(5000))}));
    EXPECT_EQ(uci.quit().status, 0);
}

// go ponder thinks until ponderhit, then on the clock of its line, counted from then; or until stop.
TEST(UciGo, PonderUntilPonderhitOrStop) {
    const std::string fen = fen_after(START, {"e2e4", "e7e5"});
    UciEngine uci;
    uci.send("position startpos moves e2e4 e7e5\ngo ponder wtime 3000 btime 3000\n");
    pause_ms(400);
    std::string out = uci.sync();
    EXPECT_EQ(out.find("bestmove"), std::string::npos) << out;
    // (3000 - 100) / 45 = 64 ms a move, at most 6 times that.
    uci.send("ponderhit\n");
    const auto t0 = std::chrono::steady_clock::now();
    out = uci.until_bestmove(5000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(legal_line(fen, {bestmove_of(out)})) << out;
    EXPECT_LT(ms, 2000);

    uci.send("go ponder wtime 3000 btime 3000\n");
    pause_ms(200);
    EXPECT_EQ(uci.sync().find("bestmove"), std::string::npos);
    uci.send("stop\n");
    EXPECT_TRUE(legal_line(fen, {bestmove_of(uci.until_bestmove(5000))}));

    // A ponder search that has ended by itself answers at the ponder hit.
    uci.send("go ponder depth 2 wtime 3000 btime 3000\n");
    out = uci.engine->read_until("info depth 2 ");
    pause_ms(200);
    out += uci.sync();
    EXPECT_EQ(info_lines(out).size(), 2u) << out;
    EXPECT_EQ(out.find("bestmove"), std::string::npos) << out;
    uci.send("ponderhit\n");
    EXPECT_TRUE(legal_line(fen, {bestmove_of(uci.until_bestmove(5000))}));
    EXPECT_EQ(uci.quit().status, 0);
}

// Commands during a search: go ends it as stop does and starts anew; position waits for its end.
TEST(UciGo, CommandsDuringTheSearch) {
    UciEngine uci;
    uci.send("position startpos\ngo infinite\n");
    ASSERT_NE(uci.engine->read_until("info depth 3 "), "");
    // A game change waits for the end of the search; readyok does not.
    uci.send("ucinewgame\nposition startpos moves e2e4\n");
    EXPECT_EQ(uci.sync().find("bestmove"), std::string::npos);
    uci.send("stop\n");
    std::string out = uci.until_bestmove(5000);
    EXPECT_TRUE(legal_line(START, {bestmove_of(out)})) << out;
    uci.send("go depth 2\n");
    out = uci.until_bestmove(5000);
    const std::string after_e4 = fen_after(START, {"e2e4"});
    EXPECT_TRUE(legal_line(after_e4, {bestmove_of(out)})) << out;

    // A new table waits until the search has returned, and so does the readyok of an isready
    // after it, which says that the table is there.
    uci.send("go infinite\n");
    ASSERT_NE(uci.engine->read_until("info depth 3 "), "");
    uci.send("setoption name Hash value 16\nsetoption name Clear Hash\nisready\nisready\n");
    EXPECT_EQ(uci.engine->read_until("readyok\n", 500), "");
    uci.send("stop\nuci\n");
    out = uci.engine->read_until("uciok\n");
    const size_t best = out.find("bestmove "), ready = out.find("readyok\nreadyok\n");
    ASSERT_NE(best, std::string::npos) << out;
    EXPECT_NE(ready, std::string::npos) << out;
    EXPECT_LT(best, ready) << out;
    EXPECT_NE(out.find("option name Hash type spin default 16 "), std::string::npos) << out;

    uci.send("go infinite\n");
    ASSERT_NE(uci.engine->read_until("info depth 3 "), "");
    uci.send("go depth 1\n");
    out = uci.until_bestmove(5000);
    EXPECT_TRUE(legal_line(after_e4, {bestmove_of(out)})) << out;
    out = uci.until_bestmove(5000);
    EXPECT_EQ(info_lines(out).size(), 1u) << out;
    EXPECT_TRUE(legal_line(after_e4, {bestmove_of(out)})) << out;
    EXPECT_EQ(uci.quit().status, 0);
}

// quit ends the run at once, and so does the end of input, also while the engine thinks.
TEST(UciGo, QuitAndTheEndOfInputEndASearch) {
    for (const bool close_input : {false, true}) {
        SCOPED_TRACE(close_input ? "end of input" : "quit");
        UciEngine uci;
        uci.send("position startpos\ngo infinite\n");
        ASSERT_NE(uci.engine->read_until("info depth 3 "), "");
        const auto t0 = std::chrono::steady_clock::now();
        if (!close_input) uci.send("quit\n");
        // In the second round nothing is sent, so only the end of input can end the run, which
        // wait must bring about.
        const EngineResult r = uci.engine->wait(5000);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.status, 0);
        EXPECT_LT(ms, 3000);
        // A search ended this way gives no answer; the process just leaves with status 0.
        EXPECT_EQ(r.out.find("bestmove"), std::string::npos);
    }
}

// A long iteration tells about once a second how far it has got.
TEST(UciGo, LongIterationsReportProgress) {
    UciEngine uci;
    uci.send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\ngo movetime 3000\n");
    const std::string out = uci.until_bestmove(10000);
    const std::vector<std::string> words = last_line_words(out, "info nodes ");
    // Seven names and six values. The count is checked before the values are taken by index, such
    // as the time at 6 and the current move at 10.
    ASSERT_EQ(words.size(), 13u) << out;
    EXPECT_EQ(words[3], "nps");
    EXPECT_EQ(words[5], "time");
    // The time runs from the start of the search in milliseconds, so no report may come within the
    // first second.
    EXPECT_GE(std::stoi(words[6]), 1000);
    EXPECT_EQ(words[7], "hashfull");
    EXPECT_EQ(words[9], "currmove");
    EXPECT_TRUE(legal_line("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {words[10]}));
    EXPECT_EQ(words[11], "currmovenumber");
    EXPECT_GE(std::stoi(words[12]), 1);
    EXPECT_EQ(uci.quit().status, 0);
}

// Clear Hash and a new Hash size give the next search the table of a fresh start: the same nodes.
TEST(UciOptionsInSearch, ClearingTheTableRepeatsAFreshSearch) {
    UciEngine uci;
    const std::string go = "position startpos moves e2e4\ngo depth 5\n";
    uci.send(go);
    const uint64_t fresh = info_lines(uci.until_bestmove()).back().nodes;
    uci.send(go);
    // The control for the loop below: a filled table changes the node count. Without this
    // difference, equal counts later would not prove that the table was emptied.
    EXPECT_NE(info_lines(uci.until_bestmove()).back().nodes, fresh);
    // The search after Clear Hash fills the table again, so the second round really tests whether
    // a new size empties it.
    for (const char* option : {"setoption name Clear Hash\n", "setoption name Hash value 48\n"}) {
        SCOPED_TRACE(option);
        uci.send(option + go);
        EXPECT_EQ(info_lines(uci.until_bestmove()).back().nodes, fresh);
    }
    EXPECT_EQ(uci.quit().status, 0);
}

// A book made by the console's readpgn from games that all open 1. e4.
void write_book(const ScratchDir& dir) {
    std::string pgn;
    // The results differ but the moves do not, so e4 is the book's only choice in the starting
    // position and gets the 100% expected below.
    for (const char* result : {"1-0", "0-1", "1-0"})
        pgn += std::string("[Event \"t\"]\n[Result \"") + result + "\"]\n\n1. e4 e5 2. Nf3 Nc6 " + result + "\n\n";
    dir.write("games.pgn", pgn);
    dir.write("brindle.conf", "threads = 1\n");
    // A separate engine run makes the book and has ended before a test opens it.
    EXPECT_EQ(run_engine_in(dir.path(), "readpgn games.pgn\nquit\n").status, 0);
    ASSERT_TRUE(dir.exists("book.bin"));
}

TEST(UciBook, AnswersAClockedGoWhenAsked) {
    struct Case {
        const char* what;
        const char* options;
        const char* go;
        bool book;
    };
    // The book answers when the side to move has a clock or a fixed time, also once a ponder hit
    // starts that clock. With White to move, btime alone does not count. A go entry may carry a
    // second command after a line break, such as the stop without which infinite would not answer.
    const std::vector<Case> cases = {
        {"clock", "", "go wtime 60000 btime 60000", true},
        {"movetime", "", "go movetime 500", true},
        {"ponder on the clock", "", "go ponder wtime 60000 btime 60000\nponderhit", true},
        {"no clock", "", "go depth 2", false},
        {"the other side's clock", "", "go btime 60000 depth 2", false},
        {"infinite", "", "go infinite wtime 60000\nstop", false},
        {"searchmoves", "", "go wtime 60000 searchmoves d2d4", false},
        {"OwnBook off", "setoption name OwnBook value false\n", "go wtime 60000 btime 60000", false},
        {"analysis", "setoption name UCI_AnalyseMode value true\n", "go wtime 60000 btime 60000", false},
    };
    ScratchDir dir;
    write_book(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new process for each case keeps its options from reaching the next one. It is started
        // directly in the folder that holds book.bin, which the cases share.
        EngineProcess engine(dir.path());
        engine.send(std::string("uci\n") + c.options + "position startpos\n" + c.go + "\n");
        const std::string head = engine.read_until("bestmove ");
        // The first read stops right after the word bestmove; the second adds the move itself up
        // to the end of the line.
        const std::string out = head + engine.read_until("\n");
        ASSERT_NE(head, "");
        if (c.book) {
            EXPECT_NE(out.find("info string Book move e2e4, the book's choice of e4 100%\n"), std::string::npos) << out;
            EXPECT_EQ(bestmove_of(out), "e2e4");
            // A book answer comes without any search, so no depth is reported.
            EXPECT_EQ(out.find("info depth"), std::string::npos);
        } else {
            EXPECT_EQ(out.find("Book move"), std::string::npos) << out;
            EXPECT_NE(out.find("info depth"), std::string::npos) << out;
        }
        engine.send("quit\n");
        EXPECT_EQ(engine.wait().status, 0);
    }
}

}  // namespace
