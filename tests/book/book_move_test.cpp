/*
 * Checks how book moves are scored, picked, printed and listed, and how finished games are learned
 * into the book. The lookup tests store positions by key with games and wins, in a tree or in
 * book.bin, then ask for the moves of a board and compare them by SAN. Lookups and learning act on
 * the global settings as well as on their arguments, so a BookSettings object is set up before the
 * calls. The learning tests go the other way: they play a game, hand its board and winner to
 * book_learn, and look its positions up in the resulting tree.
 */
#include <map>
#include <set>
#include <sys/stat.h>
#include "board/movegen.h"
#include "book/book_support.h"
#include "search/search.h"
#include "xboard/thinking.h"

namespace {

// A tree holding, for each SAN line, the position after it with the given counters.
struct Line { const char* moves; int games; int wins; };

// Every line is replayed from fen on its own, so "e4 e5" adds only the position after e5, not the
// one after e4. An empty line adds the starting position itself.
void fill(BookTree* t, const std::vector<Line>& lines, const char* fen = INITIAL_FEN) {
    for (const Line& l : lines) t->add(key_after(l.moves, fen), l.games, l.wins);
}

// The book scores by SAN of the moves that have one.
std::map<std::string, int> scores_by_san(Board* board, const MoveList& list) {
    std::map<std::string, int> out;
    for (int i = 0; i < list.count; i++) {
        // VAL_NONE marks a legal move whose position gives no book score. A score of 0 is
        // different and stays in the map: c4 with 5 games and no wins comes out as 0.
        if (list.score[i] == VAL_NONE) continue;
        char san[TEXT_SIZE];
        // The board must still stand before the move, in the position the list was generated from,
        // since SAN depends on the other pieces there.
        move_to_san(san, board, list.move[i]);
        out[san] = list.score[i];
    }
    return out;
}

std::string san_of(Board* board, Move move) {
    char san[TEXT_SIZE];
    move_to_san(san, board, move);
    return san;
}

// The expected scores fit wins * wins / games rounded down: e4 gives 9 / 4 = 2, d4 gives 100 / 10
// = 10 and c4 gives 0, which sums to 12. The entry for "e4 e5" lies two half-moves away, so it
// adds nothing. The list still holds all 20 legal moves.
TEST(BookMoves, ScoresEveryLegalMoveByTheBookOfItsPosition) {
    BookSettings s(BOOK_MEM, 1);
    BookTree t;
    fill(&t, {{"e4", 4, 3}, {"d4", 10, 10}, {"c4", 5, 0}, {"e4 e5", 9, 9}});
    auto chess = game_from_fen(INITIAL_FEN);
    MoveList list;
    EXPECT_EQ(book_moves(&chess->board, &list, t.root), 12);
    EXPECT_EQ(list.count, 20);
    EXPECT_EQ(scores_by_san(&chess->board, list), (std::map<std::string, int>{{"c4", 0}, {"d4", 10}, {"e4", 2}}));
    EXPECT_EQ(chess->board.posp, chess->board.posinfo);  // every move was taken back
    EXPECT_EQ(chess->board.posp->key, key_after(""));
}

TEST(BookMoves, ChoiceFollowsTheSharesAndNeverPicksAZeroScore) {
    BookSettings s(BOOK_MEM, 1);
    BookTree t;
    fill(&t, {{"e4", 4, 3}, {"d4", 10, 10}, {"c4", 5, 0}});
    auto chess = game_from_fen(INITIAL_FEN);
    MoveList list;
    const int total = book_moves(&chess->board, &list, t.root);
    ASSERT_EQ(total, 12);
    // Every residue of r mod 12 once per hundred: the picks split exactly by score.
    std::map<std::string, int> picks;
    // 1200 values of r make 100 full rounds of 12. d4 owns 10 residues and e4 owns 2, hence 1000
    // and 200 picks; c4 owns none and must be absent from the map.
    for (int32_t r = 1; r <= 1200; r++) picks[san_of(&chess->board, book_pick(&list, total, r))]++;
    EXPECT_EQ(picks, (std::map<std::string, int>{{"d4", 1000}, {"e4", 200}}));
    // Only the residue may matter, even near the top of int32_t: 2147483646 % 12 is 6, so r = 18
    // must pick the same move.
    EXPECT_EQ(book_pick(&list, total, 2147483646), book_pick(&list, total, 2147483646 % 12 + 12));
}

TEST(BookMoves, SingleScoringMoveIsAlwaysChosen) {
    BookSettings s(BOOK_MEM, 1);
    BookTree t;
    fill(&t, {{"Nf3", 3, 2}, {"e4", 6, 0}, {"d4", 1, 0}});
    auto chess = game_from_fen(INITIAL_FEN);
    // Nf3 scores 4 / 3 = 1 and the others 0, so the total is 1 and whatever number is drawn must
    // land on Nf3. The repeats would expose a draw that can reach a zero score.
    for (int i = 0; i < 20; i++) EXPECT_EQ(san_of(&chess->board, book_choose(&chess->board, t.root, nullptr)), "Nf3");
}

TEST(BookMoves, NoMoveWhenNothingScores) {
    struct Case { const char* what; std::vector<Line> lines; };
    const std::vector<Case> cases = {
        {"no successor in the book", {{"e4 e5", 3, 3}}},
        {"successors never won", {{"e4", 3, 0}, {"d4", 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookSettings s(BOOK_MEM, 1);
        BookTree t;
        fill(&t, c.lines);
        auto chess = game_from_fen(INITIAL_FEN);
        testing::internal::CaptureStdout();
        // One capture spans both calls, so the message must appear once in total, not once per
        // call. The second case also shows that a list in which every score is 0 counts as having
        // no book moves.
        EXPECT_EQ(posted_book_move(&chess->board, t.root, true), NULLMOVE);
        book_list(&chess->board, t.root);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "There are no book moves for the current position\n");
    }
    BookSettings s(BOOK_MEM, 1);
    auto chess = game_from_fen(INITIAL_FEN);
    testing::internal::CaptureStdout();
    // A null root in memory mode means there is no book at all, which has its own message,
    // distinct from a book without moves for this position.
    EXPECT_EQ(posted_book_move(&chess->board, nullptr, true), NULLMOVE);
    book_list(&chess->board, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The opening book is empty or it doesn't exist\n");
}

// A move back into a position of the game (within the fifty-move window) is not a book move,
// and the walk back never leaves the record stack although the FEN's clock says 90.
TEST(BookMoves, RepeatingMovesAreNotBookMoves) {
    const char* fen = "4k3/8/8/8/8/8/8/R3K3 w - - 90 1";
    BookSettings s(BOOK_MEM, 1);
    BookTree t;
    fill(&t, {{"Ra2", 4, 4}, {"Rb1", 1, 1}}, fen);
    auto fresh = position_after("", fen);
    MoveList list;
    EXPECT_EQ(book_moves(&fresh->board, &list, t.root), 5);
    EXPECT_EQ(scores_by_san(&fresh->board, list), (std::map<std::string, int>{{"Ra2", 4}, {"Rb1", 1}}));

    // The four half-moves bring back the set-up position, so Ra2 would recreate the position after
    // the first half-move. It loses its score of 4 and only the 1 of Rb1 remains.
    auto back = position_after("Ra2 Kd8 Ra1 Ke8", fen);
    EXPECT_EQ(book_moves(&back->board, &list, t.root), 1);
    EXPECT_EQ(scores_by_san(&back->board, list), (std::map<std::string, int>{{"Rb1", 1}}));
    EXPECT_EQ(san_of(&back->board, book_choose(&back->board, t.root, nullptr)), "Rb1");

    // From the initial position: after Nf3 Nf6 Ng1 Ng8 the knight's return repeats.
    BookTree start;
    fill(&start, {{"Nf3", 2, 2}, {"e4", 1, 1}});
    auto knights = position_after("Nf3 Nf6 Ng1 Ng8");
    EXPECT_EQ(book_moves(&knights->board, &list, start.root), 1);
    EXPECT_EQ(scores_by_san(&knights->board, list), (std::map<std::string, int>{{"e4", 1}}));

    // The repeated position may be the oldest one in the window: Ng8 brings back the start.
    BookTree oldest;
    // The start is stored with 3 wins in 3 games, so Ng8 would add 3 to the total if the
    // repetition went unnoticed. Nc6 reaches a new position and keeps its 1.
    fill(&oldest, {{"", 3, 3}, {"Nf3 Nf6 Ng1 Nc6", 1, 1}});
    auto before = position_after("Nf3 Nf6 Ng1");
    EXPECT_EQ(book_moves(&before->board, &list, oldest.root), 1);
    EXPECT_EQ(scores_by_san(&before->board, list), (std::map<std::string, int>{{"Nc6", 1}}));
}

TEST(BookMoves, ChoiceLineRoundsAndLeavesOutMovesUnderOnePercent) {
    struct Case { const char* what; std::vector<Line> lines; std::map<std::string, std::string> shown; };
    const std::vector<Case> cases = {
        {"30 and 10", {{"e4", 30, 30}, {"d4", 10, 10}}, {{"e4", "75%"}, {"d4", "25%"}}},
        {"1 and 199: 0.5% is left out, 99.5% rounds to even", {{"e4", 1, 1}, {"d4", 199, 199}}, {{"d4", "100%"}}},
        {"halves round to even", {{"e4", 5, 5}, {"d4", 3, 3}}, {{"e4", "62%"}, {"d4", "38%"}}},
        {"exactly 1% is shown", {{"e4", 1, 1}, {"d4", 99, 99}}, {{"e4", "1%"}, {"d4", "99%"}}},
        {"a zero score is left out", {{"e4", 2, 2}, {"c4", 9, 0}}, {{"e4", "100%"}}},
        {"three moves", {{"e4", 1, 1}, {"d4", 1, 1}, {"Nf3", 1, 1}}, {{"e4", "33%"}, {"d4", "33%"}, {"Nf3", "33%"}}},
    };
    // Games equal wins in nearly every case, which makes the score equal to the game count, and
    // the percentage is that score over the total. For 5 and 3 the shares are 62.5 and 37.5, which
    // round to 62 and 38. Shares need not add up to 100: three equal moves show 33% each.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookSettings s(BOOK_MEM, 1);
        BookTree t;
        fill(&t, c.lines);
        auto chess = game_from_fen(INITIAL_FEN);
        // The moves appear in generation order.
        MoveList list;
        gen_moves(&chess->board, &list);
        std::string expected = "0 0 0 0 (";
        bool first = true;
        // Walking the generated list fixes the order of the expected text; iterating over the map
        // would give alphabetical order instead. A move missing from the map is one the line must
        // leave out.
        for (int i = 0; i < list.count; i++) {
            auto it = c.shown.find(san_of(&chess->board, list.move[i]));
            if (it == c.shown.end()) continue;
            expected += (first ? "" : ", ") + it->first + " " + it->second;
            first = false;
        }
        expected += ")\n";
        testing::internal::CaptureStdout();
        Move move = posted_book_move(&chess->board, t.root, true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
        // The pick may be any scoring move, so only its existence is checked here.
        EXPECT_NE(move, NULLMOVE);
        // Choosing alone must stay silent; the line with the shares belongs to posted_book_move.
        testing::internal::CaptureStdout();
        book_choose(&chess->board, t.root, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

TEST(BookMoves, ListShowsEveryBookMoveWithItsScore) {
    BookSettings s(BOOK_MEM, 1);
    BookTree t;
    fill(&t, {{"e4", 4, 3}, {"c4", 5, 0}, {"e4 c5", 8, 8}});
    auto chess = game_from_fen(INITIAL_FEN);
    MoveList list;
    gen_moves(&chess->board, &list);
    std::string lines;
    // c4 is listed with its 0 because e4 scores, and it counts towards the 2 moves found. "e4 c5"
    // is no successor of the initial position and must not show up.
    for (int i = 0; i < list.count; i++) {
        std::string san = san_of(&chess->board, list.move[i]);
        if (san == "e4") lines += "  e4: 2\n";
        if (san == "c4") lines += "  c4: 0\n";
    }
    testing::internal::CaptureStdout();
    book_list(&chess->board, t.root);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Available book moves:\n" + lines + "2 book moves were found\n");
}

TEST(BookMoves, DiskModeReadsTheFileForEveryLookup) {
    InScratchDir scratch(0);
    BookSettings s(BOOK_DISK, 0);
    auto chess = game_from_fen(INITIAL_FEN);
    MoveList list;
    std::vector<BookEntry> records = {{key_after("e4"), 4, 2}, {key_after("d4"), 3, 3}, {key_after("e4 e5"), 1, 1}};
    // Lookups on disk need the records in rising key order, and the keys do not follow the order
    // of the moves above.
    std::sort(records.begin(), records.end(), [](const BookEntry& a, const BookEntry& b) { return a.key < b.key; });
    scratch.dir().write("book.bin", book_bytes(records));
    // Disk mode works without a tree, so the root is null. d4 gives 9 / 3 = 3 and e4 gives 4 / 4 =
    // 1.
    EXPECT_EQ(book_moves(&chess->board, &list, nullptr), 4);
    EXPECT_EQ(scores_by_san(&chess->board, list), (std::map<std::string, int>{{"d4", 3}, {"e4", 1}}));
    std::set<std::string> chosen;
    for (int i = 0; i < 10; i++) chosen.insert(san_of(&chess->board, book_choose(&chess->board, nullptr, nullptr)));
    // Ten draws may all fall on d4, which has three quarters of the total, so the test cannot
    // demand both moves. It asks for at least one of them and, below, for nothing else.
    EXPECT_TRUE(chosen.count("d4") || chosen.count("e4"));
    EXPECT_EQ(chosen.size() - chosen.count("d4") - chosen.count("e4"), 0u);
}

// A book that cannot be used is said once; the book is then off and lookups are quiet.
TEST(BookMoves, UnusableDiskBookIsReportedOnce) {
    const struct {
        const char* what;
        // The void result is what lets a maker use ASSERT_EQ. A failure there leaves only the
        // maker, and the case carries on.
        void (*make)(const ScratchDir&);
        const char* err;
    } cases[] = {
        {"missing", [](const ScratchDir&) {}, "Can't open file book.bin: does not exist\n"},
        {"empty", [](const ScratchDir& d) { d.write("book.bin", "short"); }, "The opening book is empty\n"},
        {"a directory", [](const ScratchDir& d) { ASSERT_EQ(mkdir((d.path() + "/book.bin").c_str(), 0755), 0); },
         "Can't use book.bin: not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InScratchDir scratch(0);
        // Set up anew for each case, because the failed lookup below switches the book mode off.
        BookSettings s(BOOK_DISK, 0);
        c.make(scratch.dir());
        auto chess = game_from_fen(INITIAL_FEN);
        MoveList list;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        // -1 cannot be a sum of scores, so it tells an unusable book from one without moves. The
        // captures run across all three calls, which proves that the later two add no message.
        EXPECT_EQ(book_moves(&chess->board, &list, nullptr), -1);
        EXPECT_EQ(settings.book_mode, BOOK_OFF);
        EXPECT_EQ(posted_book_move(&chess->board, nullptr, true), NULLMOVE);
        book_list(&chess->board, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
}

// A game of 60 half-moves, made of legal moves chosen by a fixed rule.
std::unique_ptr<Chess> long_game(std::vector<uint64_t>* keys) {
    // keys must come in empty: afterwards keys[n - 1] is the position after half-move n. The moves
    // depend on the order in which gen_moves lists them, so a change there yields a different
    // game.
    auto chess = game_from_fen(INITIAL_FEN);
    for (int ply = 0; ply < 60; ply++) {
        MoveList list;
        gen_moves(&chess->board, &list);
        // The function returns a value, so ASSERT_GT cannot be used; the break below keeps the
        // modulo from dividing by zero.
        EXPECT_GT(list.count, 0);
        if (list.count == 0) break;
        make_move(&chess->board, list.move[(ply * 7 + 3) % list.count]);
        keys->push_back(chess->board.posp->key);
    }
    return chess;
}

TEST(BookLearn, LostGameTeachesItsFirst26HalfMoves) {
    for (int winner : {WHITE, BLACK}) {
        SCOPED_TRACE(winner == WHITE ? "White won" : "Black won");
        BookSettings s(BOOK_MEM, 1);
        std::vector<uint64_t> keys;
        auto chess = long_game(&keys);
        ASSERT_EQ(chess->board.nmoves, 60);
        // Two equal positions would share one node and upset the counts below. The length check
        // above must come first, as this line reads 26 keys.
        ASSERT_EQ(std::set<uint64_t>(keys.begin(), keys.begin() + 26).size(), 26u);
        BookTree t;
        testing::internal::CaptureStdout();
        book_learn(&chess->board, winner, &t.root);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Creating a new opening book...\n");
        EXPECT_TRUE(book_modified);
        // With the 26 lookups below, this shows that neither the initial position nor anything
        // after half-move 26 was learned.
        EXPECT_EQ(book_entries(t.root).size(), 26u);
        for (int ply = 1; ply <= 26; ply++) {
            const BookNode* node = book_find(t.root, keys[ply - 1]);
            ASSERT_NE(node, nullptr) << ply;
            // Odd half-moves are White's. With Black as winner, ply 1 gives true == false, so no
            // win, and ply 2 gives false == false, a win.
            const bool by_winner = (ply % 2 == 1) == (winner == WHITE);
            EXPECT_EQ(node->games, 1) << ply;
            EXPECT_EQ(node->wins, by_winner ? 1 : 0) << ply;
        }
        // A second lost game counts the same positions again, quietly.
        testing::internal::CaptureStdout();
        // The tree exists by now, so the message about creating a book must not come again.
        book_learn(&chess->board, winner, &t.root);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(book_find(t.root, keys[0])->games, 2);
    }
}

// Set up past move 511 the game's plies count from its move number: none is an opening ply.
TEST(BookLearn, NothingFromAGameSetUpPastTheStack) {
    BookSettings s(BOOK_MEM, 1);
    auto chess = position_after("e4 e5 Nf3 Nc6", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 600");
    BookTree t;
    testing::internal::CaptureStdout();
    book_learn(&chess->board, BLACK, &t.root);
    // The text is dropped, but the call is needed to end the capture: GoogleTest allows only one
    // stdout capture at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(book_entries(t.root).size(), 0u);
}

TEST(BookLearn, LearnsASetUpPositionNotTheRecordsBelowItAndNothingWhenOff) {
    const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 3";  // records 0..3 hold no keys
    BookSettings s(BOOK_MEM, 1);
    // Move 3 with White to move starts at record (3 - 1) * 2 = 4, and four half-moves lead to
    // record 8.
    auto chess = position_after("e4 e5 Nf3 Nc6", fen);
    BookTree t;
    testing::internal::CaptureStdout();
    book_learn(&chess->board, BLACK, &t.root);
    testing::internal::GetCapturedStdout();
    // Records 4 (the set-up position, White to move: Black's win) to 7; the current position
    // (8) is not learned.
    EXPECT_EQ(book_entries(t.root).size(), 4u);
    ASSERT_NE(book_find(t.root, key_after("", fen)), nullptr);
    EXPECT_EQ(book_find(t.root, key_after("", fen))->wins, 1);
    EXPECT_EQ(book_find(t.root, key_after("e4", fen))->wins, 0);
    EXPECT_EQ(book_find(t.root, key_after("e4 e5", fen))->wins, 1);
    EXPECT_EQ(book_find(t.root, key_after("e4 e5 Nf3", fen))->wins, 0);

    // With learning off the call must neither print nor create a root, even for the game that has
    // just taught four positions.
    settings.learn = 0;
    BookTree off;
    testing::internal::CaptureStdout();
    book_learn(&chess->board, BLACK, &off.root);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(off.root, nullptr);
}

}  // namespace
