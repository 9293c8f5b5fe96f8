/*
 * Prints positions, moves and scores as plain text on standard output. The print functions only
 * read the board or move they are given. test_see sets up a position of its own from the FEN,
 * finds the move in it, and then uses print_board and print_move_info to show what the exchange
 * value refers to.
 */
#include "shell/debug.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include "board/movegen.h"
#include "board/see.h"
#include "core/util.h"
#include "eval/eval.h"
#include "notation/notation.h"

void print_board(const Board* board) {
    static const char letters[] = ".PNBRQK";
    for (int sq = 0; sq < 64; sq++) {
        if (file_of(sq) == 0) putchar('\n');
        // The mailbox gives the kind of piece without its colour, with 0 for an empty square, so
        // the order of `letters` has to match the piece numbering. Black's pieces are found
        // through their bitboard and put in lower case.
        char c = letters[board->mailbox[sq]];
        if (board->pieces[BLACK][BB_ALL] & sq_bit[sq]) c = char(tolower(c));
        putchar(c);
        if (file_of(sq) < 7) putchar(' ');
    }
    char fen[TEXT_SIZE];
    board_to_fen(board, fen);
    printf("\n\nFen: %s\n", fen);
}

void print_key(const Board* board) { printf("Hash key: %" PRIu64 "\n", board->posp->key); }

void print_eval(const Board* board) { printf("eval: %d\n", evaluate(board)); }

void print_moves(const Board* board) {
    BR_ASSERT(board != nullptr);
    MoveList list;
    gen_moves(board, &list);
    printf("Legal moves in the current position:\n");
    char text[TEXT_SIZE];
    for (int i = 0; i < list.count; i++) {
        move_to_str(list.move[i], text);
        printf("  %s\n", text);
    }
    printf("%d moves in total.\n", list.count);
}

void print_move_info(Move move) {
    char text[TEXT_SIZE];
    move_to_str(move, text);
    printf("Move: %s\n", text);
    printf("Moving piece: %c\n", piece_to_char(get_pc(move)));
    printf("Captured piece: %c\n", piece_to_char(get_capt(move)));
    printf("From square: %u\n", unsigned(get_from(move)));
    printf("To square: %u\n", unsigned(get_to(move)));
    printf("Promotion: %c\n", piece_to_char(get_prom(move)));
}

void test_see(const char* fen, const char* san_move) {
    BR_ASSERT(fen != nullptr);
    // Static: this runs nested inside a search, where the stack is better kept small.
    static Board board;
    // The tests run in this order, so the board is set up only when there is a move and a FEN that
    // is not empty. It must be filled on each call, as it still holds the previous position.
    if (!san_move || !fen[0] || fen_to_board(&board, fen) < 0) {
        printf("Invalid FEN string: %s\n", fen);
        return;
    }
    Move move = san_to_move(&board, san_move);
    if (move == NULLMOVE) {
        printf("Illegal move: %s\n", san_move);
        return;
    }
    print_board(&board);
    print_move_info(move);
    // The move is not played on the board, so board.color is still the side that makes it.
    printf("\nSEE: %d\n", see(&board, move, board.color));
}
