#include "board/attacks.h"
#include "board/movegen.h"
#include "board/see.h"
#include "search/search.h"

// Each search thread keeps its own.
thread_local constinit Move killers[MAX_PLY][2] = {};

constexpr int HASH_MOVE_SCORE = 2000;
constexpr int CHECK_SCORE = -150;
constexpr int KILLER_SCORE[2] = {4, 3};
constexpr int QS_CHECK_SCORE = -1500;
// Exchanges this bad are never tried in the quiescence search.
constexpr int QS_LOSING_SEE = -70;

void clear_killers() {
    for (auto& row : killers) row[0] = row[1] = NULLMOVE;
}

void update_killers(int dist, Move move) {
    if (killers[dist][0] == move) return;
    killers[dist][1] = killers[dist][0];
    killers[dist][0] = move;
}

void score_moves(const Board* board, Move hash_move, int dist, MoveList* move_list) {
    const Move k0 = killers[dist][0];
    const Move k1 = killers[dist][1];
    for (int i = 0; i < move_list->count; i++) {
        const Move m = move_list->move[i];
        int score;
        if (m == hash_move)
            score = HASH_MOVE_SCORE;
        else if (get_capt(m) || get_prom(m))
            score = see(board, m, board->color);
        else if (move_gives_check(m))
            score = CHECK_SCORE;
        else if (m == k0)
            score = KILLER_SCORE[0];
        else if (m == k1)
            score = KILLER_SCORE[1];
        else
            score = PLAIN_SCORE;
        move_list->score[i] = score;
    }
}

void score_qmoves(const Board* board, MoveList* move_list) {
    for (int i = 0; i < move_list->count; i++) {
        const Move m = move_list->move[i];
        int score;
        if (get_capt(m) || get_prom(m)) {
            score = see(board, m, board->color);
            if (score <= QS_LOSING_SEE) score = PLAIN_SCORE;
        } else if (move_gives_check(m)) {
            score = QS_CHECK_SCORE;
        } else {
            score = PLAIN_SCORE;
        }
        move_list->score[i] = score;
    }
}

Move select_move(MoveList* move_list, int i) {
    int best = -MATE_SCORE;
    int best_i = i;
    for (int j = i; j < move_list->count; j++) {
        if (move_list->score[j] > best) {
            best = move_list->score[j];
            best_i = j;
        }
    }
    if (best_i > i) {
        const Move m = move_list->move[best_i];
        const int s = move_list->score[best_i];
        move_list->move[best_i] = move_list->move[i];
        move_list->score[best_i] = move_list->score[i];
        move_list->move[i] = m;
        move_list->score[i] = s;
    }
    return move_list->move[i];
}

void gen_captures(const Board* board, MoveList* move_list) {
    const int own = board->color;
    const int enemy = own ^ 1;
    const Bitboard enemies = board->pieces[enemy][BB_ALL];
    GenInfo info;
    move_list->count = 0;
    prepare_gen(board, &info);
    info.castle = -1;
    info.promotion = 0;
    info.ep_capture = 0;
    info.target = enemies;

    const int k = board->king_sq[own];
    for (Bitboard b = king_atk[k] & enemies & ~attacked_squares(board, enemy); b; b &= b - 1) {
        info.from = k;
        info.to = lsb(b);
        add_move(board, &info, move_list);
    }

    Bitboard targets = enemies;
    const int ep = board->posp->ep_sq;
    if (ep && (enemies & sq_bit[own == WHITE ? ep + 8 : ep - 8])) targets |= sq_bit[ep];
    const Bitboard pawns = board->pieces[own][PAWN];
    constexpr Bitboard NOT_H = 0x7F7F7F7F7F7F7F7FULL;
    constexpr Bitboard NOT_A = 0xFEFEFEFEFEFEFEFEULL;
    // Toward the a-file, then toward the h-file, as the full generator does.
    const Bitboard west = own == WHITE ? (pawns >> 9) & NOT_H : (pawns << 7) & NOT_H;
    const int west_from = own == WHITE ? 9 : -7;
    for (Bitboard b = west & targets; b; b &= b - 1) {
        info.to = lsb(b);
        info.from = info.to + west_from;
        add_pawn_capture(board, &info, move_list);
    }
    const Bitboard east = own == WHITE ? (pawns >> 7) & NOT_A : (pawns << 9) & NOT_A;
    const int east_from = own == WHITE ? 7 : -9;
    for (Bitboard b = east & targets; b; b &= b - 1) {
        info.to = lsb(b);
        info.from = info.to + east_from;
        add_pawn_capture(board, &info, move_list);
    }

    gen_knight_moves(board, &info, move_list);
    gen_diag_moves(board, &info, move_list);
    gen_straight_moves(board, &info, move_list);
}
