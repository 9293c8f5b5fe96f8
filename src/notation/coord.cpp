/*
 * Translates squares, pieces and moves to and from coordinate text such as e2e4 or e7e8q. Squares
 * run from a8 = 0 to h1 = 63, so rows count down from the eighth rank. move_from_str checks the
 * text first, then looks for the move among generated ones, and so returns the generator's own
 * move with its flags.
 */
#include <cstring>
#include "board/movegen.h"
#include "core/util.h"
#include "notation/notation.h"

int piece_to_char(int type) {
    return type >= PAWN && type <= KING ? "PNBRQK"[type - PAWN] : 0;
}

int char_to_piece(int c) {
    switch (c) {
    case 'P': return PAWN;
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'R': return ROOK;
    case 'Q': return QUEEN;
    case 'K': return KING;
    default: return 0;
    }
}

int promotion_to_char(int type) {
    // Relies on the piece constants from KNIGHT to QUEEN being consecutive and in this order. The
    // letter is upper case; move_to_str lowers it.
    return type >= KNIGHT && type <= QUEEN ? "NBRQ"[type - KNIGHT] : 0;
}

int char_to_promotion(int c) {
    switch (c) {
    case 'n': return KNIGHT;
    case 'b': return BISHOP;
    case 'r': return ROOK;
    case 'q': return QUEEN;
    // Not 0, because move_from_str uses 0 for a move without promotion and must tell a bad letter
    // from that.
    default: return -1;
    }
}

int file_to_char(int file) {
    return file >= 0 && file <= 7 ? 'a' + file : 0;
}

int rank_to_char(int rank) {
    return rank >= 0 && rank <= 7 ? '8' - rank : 0;
}

int sq_from_str(const char* sq_str) {
    BR_ASSERT(sq_str != NULL);
    // Testing the file first keeps an empty string from being read past its terminator.
    if (sq_str[0] < 'a' || sq_str[0] > 'h') return -1;
    if (sq_str[1] < '1' || sq_str[1] > '8') return -1;
    // For e4 this is 4 + (8 - 4) * 8 = 36.
    return (sq_str[0] - 'a') + ('8' - sq_str[1]) * 8;
}

bool is_move_str(const char* word) {
    BR_ASSERT(word != NULL);
    if (sq_from_str(word) < 0 || sq_from_str(word + 2) < 0) return false;
    // Nothing may follow: a7a8qq is no move (and no promotion to a queen).
    return word[4] == '\0' || (char_to_promotion(word[4]) > 0 && word[5] == '\0');
}

// str_move needs room for 6 characters: two squares, a promotion letter and the terminator.
void move_to_str(Move move, char* str_move) {
    BR_ASSERT(str_move != NULL);
    BR_ASSERT(move != NULLMOVE);
    // Chess960 castling is written as the king taking its own rook (e1h1, b1a1).
    int from = get_from(move), to = move_is_castle960(move) ? get_castle_rook(move) : get_to(move);
    char* p = str_move;
    *p++ = char(file_to_char(file_of(from)));
    *p++ = char(rank_to_char(row_of(from)));
    *p++ = char(file_to_char(file_of(to)));
    *p++ = char(rank_to_char(row_of(to)));
    if (get_prom(move)) *p++ = char(promotion_to_char(get_prom(move)) - 'A' + 'a');
    *p = '\0';
}

// MOVE_ERROR means malformed text; NULLMOVE means well-formed text that matches no generated move,
// including one from an empty square.
Move move_from_str(const Board* board, const char* str_move) {
    BR_ASSERT(board != NULL);
    BR_ASSERT(str_move != NULL);
    int from = sq_from_str(str_move);
    if (from < 0) return MOVE_ERROR;
    int to = sq_from_str(str_move + 2);
    if (to < 0) return MOVE_ERROR;
    int prom = 0;
    if (str_move[4] != '\0') {
        prom = char_to_promotion(str_move[4]);
        if (prom < 0 || str_move[5] != '\0') return MOVE_ERROR;
    }
    int type = board->mailbox[from];
    if (!type) return NULLMOVE;

    MoveList list;
    // Chess960: a king onto its own rook is castling, the only way castling is named.
    if (board->chess960 && type == KING && !prom && (board->pieces[board->color][ROOK] & sq_bit[to])) {
        // The full list is searched because the text names the rook's square, not the one the king
        // lands on.
        gen_moves(board, &list);
        for (int i = 0; i < list.count; i++) {
            Move m = list.move[i];
            if (move_is_castle960(m) && get_from(m) == from && get_castle_rook(m) == to) return m;
        }
        return NULLMOVE;
    }
    gen_pc_moves(board, &list, type, to);
    for (int i = 0; i < list.count; i++) {
        // The promotion must match exactly: e7e8 without a letter has prom 0 and finds no
        // promoting move. Chess960 castling is skipped here, so it cannot be named by the king's
        // target square.
        Move m = list.move[i];
        // The en-passant widening of gen_pc_moves may list a move to another square.
        if (get_from(m) == from && get_to(m) == to && get_prom(m) == prom && !move_is_castle960(m)) return m;
    }
    return NULLMOVE;
}
