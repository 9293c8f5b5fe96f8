// FEN reading, then a walk down the move tree that the input chooses. At every position of the
// walk each legal move is written and read back in coordinate notation and in SAN, evaluated by
// SEE, made, checked against the position rebuilt from scratch, and unmade; at the end the walk
// is unmade back to the start. Input: the FEN up to the first line end (after "960:" a Chess960
// one), then one byte per ply picking the move to play.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movegen_internal.h"
#include "board/see.h"
#include "fuzz_support.h"
#include "core/util.h"
#include "notation/notation.h"

namespace {

constexpr int MAX_WALK = 16;

// Large records (their move stacks): static, reused by every run.
Board board, rebuilt, before_move, before_walk;

size_t used_bytes(const Board* b) {
    return offsetof(Board, posinfo) + size_t(b->nmoves + 1) * sizeof(PosInfo);
}

bool same_position(const Board* a, const Board* b) {
    return memcmp(a, b, used_bytes(a)) == 0;
}

void save(Board* copy, const Board* b) {
    memcpy(static_cast<void*>(copy), static_cast<const void*>(b), used_bytes(b));
}

bool attacked_king(const Board* b, int color) {
    return (attacked_squares(b, color ^ 1) & sq_bit[b->king_sq[color]]) != 0;
}

bool contains(const MoveList* list, Move move) {
    for (int i = 0; i < list->count; i++)
        if (list->move[i] == move) return true;
    return false;
}

// Everything make_move keeps up incrementally, recomputed from the pieces; then the FEN of the
// position must read back to the same position.
void check_position(const Board* b) {
    FUZZ_CHECK(board_is_ok(b));
    FUZZ_CHECK(b->posp == &b->posinfo[b->nmoves]);
    FUZZ_CHECK(b->posp->key == board_key(b));
    FUZZ_CHECK(b->posp->pawn_key == board_pawn_key(b));
    FUZZ_CHECK((b->posp->in_check != 0) == attacked_king(b, b->color));
    FUZZ_CHECK(!attacked_king(b, b->color ^ 1));
    int phase = max_phase;
    for (int c = WHITE; c <= BLACK; c++) {
        const Bitboard* p = b->pieces[c];
        FUZZ_CHECK(p[BB_BQ] == (p[BISHOP] | p[QUEEN]));
        FUZZ_CHECK(p[BB_RQ] == (p[ROOK] | p[QUEEN]));
        int material = 0;
        for (int type = KNIGHT; type <= QUEEN; type++) {
            material += piece_value[type] * popcount(p[type]);
            phase -= phase_weight[type] * popcount(p[type]);
        }
        FUZZ_CHECK(b->material[c] == material);
    }
    FUZZ_CHECK(b->phase == phase);
    for (int sq = 0; sq < 64; sq++) {
        int type = EMPTY;
        for (int t = PAWN; t <= KING; t++)
            if ((b->pieces[WHITE][t] | b->pieces[BLACK][t]) & sq_bit[sq]) type = t;
        FUZZ_CHECK(b->mailbox[sq] == type);
    }

    // The FEN reader takes clocks and move numbers of up to 10^9, which a walk may pass.
    const int move_number = board_move_number(b);
    if (b->posp->fifty > 1000000000 || move_number > 1000000000) return;
    char fen[TEXT_SIZE];
    board_to_fen(b, fen);
    FUZZ_CHECK(fen_to_board(&rebuilt, fen, b->chess960 != 0) == 0);
    FUZZ_CHECK(board_move_number(&rebuilt) == move_number);
    FUZZ_CHECK(rebuilt.posp->fifty == b->posp->fifty);
    FUZZ_CHECK(rebuilt.nmoves % 2 == b->color);
    // A right whose rook was taken on its corner stays in the key but is not written: the
    // position read back holds the usable rights only.
    if (b->posp->castle_rights == b->posp->castle_usable) FUZZ_CHECK(rebuilt.posp->key == b->posp->key);
    // Past move 511 the stack counts from the set-up position.
    if (move_number <= 511) FUZZ_CHECK(rebuilt.nmoves == b->nmoves);
    FUZZ_CHECK(rebuilt.posp->castle_rights == b->posp->castle_usable);
    FUZZ_CHECK(rebuilt.posp->castle_usable == b->posp->castle_usable);
    FUZZ_CHECK(rebuilt.posp->ep_sq == b->posp->ep_sq);
    FUZZ_CHECK(rebuilt.posp->in_check == b->posp->in_check);
    FUZZ_CHECK(memcmp(rebuilt.mailbox, b->mailbox, sizeof b->mailbox) == 0);
}

// Every legal move of the position, each one in both notations, by SEE, and made and unmade.
void check_moves(Board* b, MoveList* list) {
    char fen[TEXT_SIZE];
    board_to_fen(b, fen);
    const std::string position = std::string("position ") + fen;
    fuzz_context = position;
    gen_moves(b, list);
    FUZZ_CHECK(list->count >= 0 && list->count <= MAX_NMOVES);
    save(&before_move, b);
    for (int i = 0; i < list->count; i++) {
        const Move move = list->move[i];
        char text[TEXT_SIZE];
        move_to_str(move, text);
        fuzz_context = position + ", move " + text;
        for (int j = 0; j < i; j++) FUZZ_CHECK(list->move[j] != move);

        FUZZ_CHECK(is_move_str(text));
        FUZZ_CHECK(move_from_str(b, text) == move);

        move_to_san(text, b, move);
        const Move back = san_to_move(b, text);
        if (back != move) fuzz_fail("SAN %s of move %u reads back as %u", text, move, back);
        see(b, back, b->color);

        // The generator for one piece type and target square agrees with the full one. Asked
        // for the en-passant square or the pawn that may be taken there, it lists both captures
        // of that pawn.
        MoveList some;
        gen_pc_moves(b, &some, get_pc(move), get_to(move));
        FUZZ_CHECK(contains(&some, move));
        const int ep_sq = b->posp->ep_sq, ep_pawn = b->color == WHITE ? ep_sq + 8 : ep_sq - 8;
        const bool ep_request = get_pc(move) == PAWN && ep_sq && (get_to(move) == ep_sq || get_to(move) == ep_pawn);
        for (int j = 0; j < some.count; j++) {
            const int to = get_to(some.move[j]);
            FUZZ_CHECK(contains(list, some.move[j]));
            FUZZ_CHECK(get_pc(some.move[j]) == get_pc(move));
            FUZZ_CHECK(to == get_to(move) || (ep_request && (to == ep_sq || to == ep_pawn)));
        }
        FUZZ_CHECK(same_position(b, &before_move));

        make_move(b, move);
        check_position(b);
        undo_move(b);
        FUZZ_CHECK(same_position(b, &before_move));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    init_attack_tables();
    init_zobrist();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = static_cast<const uint8_t*>(memchr(data, '\n', size));
    const size_t fen_size = end ? size_t(end - data) : size;
    std::string fen(reinterpret_cast<const char*>(data), fen_size);
    const bool chess960 = fen.compare(0, 4, "960:") == 0;
    if (chess960) fen.erase(0, 4);
    const uint8_t* picks = end ? end + 1 : data + size;
    const size_t npicks = size_t(data + size - picks);

    // A text that is refused leaves the board as it was.
    FUZZ_CHECK(fen_to_board(&board, INITIAL_FEN) == 0);
    save(&before_walk, &board);
    if (fen_to_board(&board, fen.c_str(), chess960) != 0) {
        FUZZ_CHECK(same_position(&board, &before_walk));
        return 0;
    }
    check_position(&board);
    save(&before_walk, &board);

    int plies = 0;
    MoveList list;
    for (;;) {
        check_moves(&board, &list);
        if (list.count == 0 || plies == MAX_WALK || size_t(plies) == npicks || !board_has_room(&board)) break;
        make_move(&board, list.move[picks[plies] % list.count]);
        plies++;
    }
    while (plies-- > 0) undo_move(&board);
    FUZZ_CHECK(same_position(&board, &before_walk));
    return 0;
}
