#include "shell/debug.h"

#include <cctype>
#include <cstdio>
#include "board/movegen.h"
#include "notation/notation.h"
#include "shell/util.h"

void print_board(const Board* board) {
    BR_ASSERT(board != NULL);
    static const char letters[] = ".PNBRQK";
    for (int sq = 0; sq < 64; sq++) {
        if (file_of(sq) == 0) putchar('\n');
        char c = letters[board->mailbox[sq]];
        if (board->pieces[BLACK][BB_ALL] & sq_bit[sq]) c = char(tolower(c));
        putchar(c);
        if (file_of(sq) < 7) putchar(' ');
    }
    char fen[TEXT_SIZE];
    board_to_fen(board, fen);
    printf("\n\nFen: %s\n", fen);
}

void print_moves(const Board* board) {
    BR_ASSERT(board != NULL);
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
