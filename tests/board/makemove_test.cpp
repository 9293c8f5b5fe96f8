/*
 * Plays moves, null moves and their undos on fixed and randomly reached positions, and checks that
 * the state the board carries along agrees with values worked out afresh. expect_consistent is the
 * shared yardstick: it derives keys, material, phase and mailbox from the piece sets and compares
 * them with the stored ones. The round-trip and random-walk tests also hold the board against a
 * copy taken before the first move, so undos must match the moves made, last one first. The other
 * tests pin rights, en-passant square, fifty-move count and keys to exact values.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/position_support.h"

namespace {

// Everything derived that make/unmake keeps, checked against the piece sets.
void expect_consistent(const Board* board, const std::string& where) {
    EXPECT_TRUE(board_is_ok(board)) << where;
    // The live record is the one indexed by the number of moves made, so a make or undo that
    // shifts posp without nmoves, or the reverse, shows up here.
    EXPECT_EQ(board->posp, &board->posinfo[board->nmoves]) << where;
    EXPECT_EQ(board->posp->key, board_key(board)) << where;
    EXPECT_EQ(board->posp->pawn_key, board_pawn_key(board)) << where;
    // Phase starts at its maximum and falls with each piece: the table below expects 24 with kings
    // and pawns only, 23 with one knight, 22 with one rook, 20 with one queen. Pawns count neither
    // here nor in material.
    int phase = max_phase;
    for (int c = WHITE; c <= BLACK; c++) {
        const Bitboard* p = board->pieces[c];
        // Sliders are also kept as two unions with the queen in both, so a move that changes a
        // queen's own set must change these two as well.
        EXPECT_EQ(p[BB_BQ], p[BISHOP] | p[QUEEN]) << where;
        EXPECT_EQ(p[BB_RQ], p[ROOK] | p[QUEEN]) << where;
        int material = 0;
        for (int type = KNIGHT; type <= QUEEN; type++) {
            material += piece_value[type] * popcount(p[type]);
            phase -= phase_weight[type] * popcount(p[type]);
        }
        EXPECT_EQ(board->material[c], material) << where;
        // Checks one direction only: each square in a piece set must name that type in the
        // mailbox. A stale entry on an emptied square gets past this loop and is caught by the
        // count of occupied squares below.
        for (int type = PAWN; type <= KING; type++)
            for (Bitboard b = p[type]; b; b &= b - 1) EXPECT_EQ(board->mailbox[lsb(b)], type) << where;
    }
    EXPECT_EQ(board->phase, phase) << where;
    EXPECT_EQ(popcount(board->all_pieces), [&] {
        int n = 0;
        for (int sq = 0; sq < 64; sq++) n += board->mailbox[sq] != EMPTY;
        return n;
    }()) << where;
    // The flag belongs to the side to move, so right after a move it tells whether that move gave
    // check.
    EXPECT_EQ(board->posp->in_check, king_attacked(board, board->color) ? 1 : 0) << where;
}

std::vector<std::string> round_trip_positions() {
    std::vector<std::string> fens = random_play_starts();
#ifdef BRINDLE_SANITIZED
    const int games = 4;
#else
    const int games = 30;
#endif
    for (const std::string& fen : random_positions(games, 80, 4242)) fens.push_back(fen);
    return fens;
}

TEST(MakeMove, EveryMoveAndItsUndoRestoreTheBoard) {
    auto before = std::make_unique<Board>();
    for (const std::string& fen : round_trip_positions()) {
        auto board = board_from_fen(fen);
        // One copy serves for all moves of the position. Each undo has to bring the board back
        // before the next move is made, so one bad undo can make later moves of the same position
        // fail too.
        board_copy(before.get(), board.get());
        MoveList list;
        gen_moves(board.get(), &list);
        for (int i = 0; i < list.count; i++) {
            const Move m = list.move[i];
            const std::string where = fen + " " + move_text(m);
            make_move(board.get(), m);
            EXPECT_EQ(board->posp->move, m) << where;
            EXPECT_EQ(board->nmoves, before->nmoves + 1) << where;
            expect_consistent(board.get(), where);
            undo_move(board.get());
            EXPECT_TRUE(same_live_board(board.get(), before.get())) << where;
        }
    }
}

// Long random walks: the keys stay equal to the ones from scratch, and undoing every move
// returns to the start bit for bit.
TEST(MakeMove, RandomWalksKeepTheKeysAndUnwind) {
    // A fixed seed gives the same sequence on each run, so a failing walk can be repeated.
    std::mt19937 rng(99);
    auto start = std::make_unique<Board>();
    for (const std::string& fen : random_play_starts()) {
        auto board = board_from_fen(fen);
        board_copy(start.get(), board.get());
        // Counts the moves really made: the break on mate or stalemate leaves before the
        // increment, so the unwinding loop below undoes exactly that many.
        int made = 0;
        for (; made < 200; made++) {
            MoveList list;
            gen_moves(board.get(), &list);
            if (list.count == 0) break;
            const Move m = list.move[rng() % unsigned(list.count)];
            make_move(board.get(), m);
            expect_consistent(board.get(), fen + " after " + move_text(m));
            // The number is drawn before the check test, so each ply uses one up whatever the
            // position. A pass is tried on about one ply in eight, and not in check, where the
            // opponent could then take the king.
            if (rng() % 8 == 0 && !board->posp->in_check) {
                const uint64_t key = board->posp->key;
                make_null_move(board.get());
                expect_consistent(board.get(), fen + " null move");
                undo_null_move(board.get());
                EXPECT_EQ(board->posp->key, key);
            }
        }
        for (; made > 0; made--) undo_move(board.get());
        EXPECT_TRUE(same_live_board(board.get(), start.get())) << fen;
    }
}

// Record fields after a sequence of moves; -1 leaves a field unchecked.
struct StateCase {
    const char* name;
    const char* fen;
    std::vector<std::string> moves;
    // The rights as the key counts them; castle_usable is the part that can still be played. 15 is
    // all four flags.
    int castle_rights;
    int castle_usable;
    // 0 means none: squares are numbered from a8 = 0, and a corner cannot be an en-passant square.
    int ep_sq;
    int fifty;
    // Skipping with -1 works for this field and the two after it. The four before it are compared
    // in each case, so they need real values.
    int white_material;
    int black_material;
    int phase;
};

// Worked example: h1h8 takes one of four rooks, leaving White 1000 and Black 500, and the phase is
// 24 - 3 * 2 = 18. White loses WHITE_OO because its own rook left h1; Black keeps BLACK_OO in the
// rights but not in the usable ones. In the line of four moves both captures set the count to 0,
// then b8a8 and h1h2 bring it to 2.
const std::vector<StateCase> STATE_CASES = {
    {"double step sets the en-passant square", INITIAL_FEN, {"e2e4"}, 15, 15, E3, 0, -1, -1, -1},
    {"the reply clears it", INITIAL_FEN, {"e2e4", "g8f6"}, 15, 15, 0, 1, -1, -1, -1},
    {"quiet knight moves count up", INITIAL_FEN, {"g1f3", "g8f6", "f3g1"}, 15, 15, 0, 3, -1, -1, -1},
    {"a pawn capture resets the count", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 7 30", {"e4d5"}, 0, 0, 0, 0, -1, -1, -1},
    {"castling resets the count", "4k3/8/8/8/8/8/8/4K2R w K - 9 30", {"e1g1"}, 0, 0, 0, 0, -1, -1, -1},
    {"king-side rook move drops only that right", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h2"},
     WHITE_OOO | BLACK_OO | BLACK_OOO, WHITE_OOO | BLACK_OO | BLACK_OOO, 0, 1, -1, -1, -1},
    {"queen-side rook move drops only that right", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"a8b8"},
     WHITE_OO | WHITE_OOO | BLACK_OO, WHITE_OO | WHITE_OOO | BLACK_OO, 0, 1, -1, -1, -1},
    {"a king move drops both rights", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1f1"}, BLACK_OO | BLACK_OOO,
     BLACK_OO | BLACK_OOO, 0, 1, -1, -1, -1},
    // The key keeps the taken rook's right; only its use ends.
    {"taking a rook on its corner leaves the owner's rights", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h8"},
     WHITE_OOO | BLACK_OO | BLACK_OOO, WHITE_OOO | BLACK_OOO, 0, 0, 1000, 500, 18},
    {"a promotion taking a rook on its corner", "r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1", {"b7a8q"}, BLACK_OOO, 0, 0, 0,
     975, 0, 20},
    {"a rook coming to the emptied corner does not bring it back", "1k6/1b6/8/8/7R/8/8/4K2R b K - 0 1",
     {"b7h1", "h4h1"}, WHITE_OO, 0, 0, 0, 500, 0, 22},
    {"the new rook leaving the corner drops the key's right", "1k6/1b6/8/8/7R/8/8/4K2R b K - 0 1",
     {"b7h1", "h4h1", "b8a8", "h1h2"}, 0, 0, 0, 2, 500, 0, 22},
    {"promotion adds material and lowers the phase", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7a8q"}, 0, 0, 0, 0, 975,
     0, 20},
    {"under-promotion to a knight", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7a8n"}, 0, 0, 0, 0, 325, 0, 23},
    {"taking the promoted queen reverses it", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7a8q", "b8a8"}, 0, 0, 0, 0, 0,
     500, 22},
    {"en passant removes the pawn beside", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {"e5d6"}, 0, 0, 0, 0, 0, 0, 24},
};

TEST(MakeMove, StateAfterMoves) {
    for (const StateCase& c : STATE_CASES) {
        auto board = board_from_fen(c.fen);
        for (const std::string& text : c.moves) {
            const Move m = find_move(board.get(), text);
            // A text that is no legal move ends the test here, before NULLMOVE could reach
            // make_move.
            ASSERT_NE(m, NULLMOVE) << c.name << ": " << text;
            make_move(board.get(), m);
        }
        const PosInfo* pi = board->posp;
        EXPECT_EQ(pi->castle_rights, c.castle_rights) << c.name;
        EXPECT_EQ(pi->castle_usable, c.castle_usable) << c.name;
        EXPECT_EQ(pi->ep_sq, c.ep_sq) << c.name;
        EXPECT_EQ(pi->fifty, c.fifty) << c.name;
        if (c.white_material >= 0) {
            EXPECT_EQ(board->material[WHITE], c.white_material) << c.name;
        }
        if (c.black_material >= 0) {
            EXPECT_EQ(board->material[BLACK], c.black_material) << c.name;
        }
        if (c.phase >= 0) {
            EXPECT_EQ(board->phase, c.phase) << c.name;
        }
        expect_consistent(board.get(), c.name);
    }
}

// After Bxh1 Rxh1 the key still counts White's king-side right, as a FEN with that right gives
// it; the written FEN leaves the right out, so that the text reads back without O-O.
TEST(MakeMove, CornerCaptureKeepsTheRightInTheKey) {
    auto board = board_from_fen("1k6/1b6/8/8/7R/8/8/4K2R b K - 0 1");
    // Ends with White to move in move 3, one quiet move after the last capture, hence the "1 3" in
    // both FENs below.
    for (const char* text : {"b7h1", "h4h1", "b8a8"}) make_move(board.get(), find_move(board.get(), text));
    auto with_right = board_from_fen("k7/8/8/8/8/8/8/4K2R w K - 1 3");
    EXPECT_EQ(board->posp->key, with_right->posp->key);
    EXPECT_EQ(board->posp->key, board_key(board.get()));
    char fen[TEXT_SIZE];
    board_to_fen(board.get(), fen);
    EXPECT_STREQ(fen, "k7/8/8/8/8/8/8/4K2R w - - 1 3");
    // The two boards share a key although O-O is legal on only one of them, so the key alone does
    // not tell which castling moves exist.
    EXPECT_EQ(find_move(board.get(), "e1g1"), NULLMOVE);
    EXPECT_NE(find_move(with_right.get(), "e1g1"), NULLMOVE);
}

TEST(MakeMove, DoubleStepPutsTheEnPassantKeyInEvenWithoutACapturer) {
    auto board = board_from_fen(INITIAL_FEN);
    const uint64_t before = board->posp->key;
    make_move(board.get(), find_move(board.get(), "e2e4"));
    // Black has no pawn on d4 or f4, yet the e3 number goes in. The start has no en-passant square
    // to take out and no right changes, so these terms are the whole difference.
    EXPECT_EQ(board->posp->key, before ^ zob_piece[WHITE][PAWN][E2] ^ zob_piece[WHITE][PAWN][E4] ^ zob_ep[E3] ^ zob_color);
}

TEST(MakeMove, NullMovePassesTheTurn) {
    auto board = board_from_fen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 12 40");
    const Board* b = board.get();
    const uint64_t key = b->posp->key;
    make_null_move(board.get());
    EXPECT_EQ(b->color, WHITE);
    EXPECT_EQ(b->posp->fifty, 0);
    EXPECT_EQ(b->posp->move, NULLMOVE);
    EXPECT_EQ(b->posp->ep_sq, 0);
    EXPECT_EQ(b->posp->in_check, 0);
    // Passing flips the side and takes the old e3 number out; an ep_sq of 0 puts none in.
    EXPECT_EQ(b->posp->key, key ^ zob_color ^ zob_ep[E3]);
    undo_null_move(board.get());
    EXPECT_EQ(b->posp->key, key);
    EXPECT_EQ(b->color, BLACK);
}

}  // namespace

// The early key of a move (for fetching its table slot) is the key make_move gives, for every
// move that leaves the castling rights and the en-passant square alone; the others are most
// moves of a game, so the hint is right where it matters.
TEST(MakeMove, KeyHintIsTheKeyAfterOrdinaryMoves) {
    // Guards the filter below: a test that compared no moves, or only a few, would fail at the
    // end.
    int ordinary = 0;
    for (const std::string& fen : round_trip_positions()) {
        auto board = board_from_fen(fen);
        MoveList list;
        gen_moves(board.get(), &list);
        for (int i = 0; i < list.count; i++) {
            const Move m = list.move[i];
            const uint64_t hint = key_after_hint(board.get(), m);
            const int rights = board->posp->castle_rights;
            make_move(board.get(), m);
            // The state is looked at after the move: a double step leaves ep_sq set, and an
            // en-passant capture has a nonzero get_epsq. A move that merely lets an older
            // en-passant square lapse gets through, so the hint must take that square's number out
            // as well.
            if (board->posp->castle_rights == rights && board->posp->ep_sq == 0 && !get_epsq(m)) {
                EXPECT_EQ(hint, board->posp->key) << fen << " " << move_text(m);
                ordinary++;
            }
            undo_move(board.get());
        }
    }
    EXPECT_GT(ordinary, 300);
}
