/*
 * Writes moves in SAN, reads SAN back into moves, and tests whether a word has that shape. Both
 * conversions rely on gen_pc_moves: writing uses it to find rival pieces that need telling apart,
 * reading to find candidates for the target square. When several candidates remain, san_to_move
 * writes each with move_to_san and compares texts, so the two must stay in step. The board must
 * hold the position before the move.
 */
#include <cstring>
#include "board/makemove.h"
#include "board/movegen.h"
#include "notation/notation.h"
#include "shell/util.h"

// "+", "#" or nothing, from the generator's check flag and the replies it leaves.
static const char* check_mark(Board* board, Move move) {
    if (!move_gives_check(move)) return "";
    // The move is played to count the replies and then taken back, which is why the callers need a
    // board they can modify. No reply to a check means mate.
    make_move(board, move);
    BR_ASSERT(board->posp->in_check);
    MoveList replies;
    gen_moves(board, &replies);
    undo_move(board);
    return replies.count ? "+" : "#";
}

// Returns the position after the two characters and writes no terminator.
static char* put_square(char* p, int sq) {
    *p++ = char(file_to_char(file_of(sq)));
    *p++ = char(rank_to_char(row_of(sq)));
    return p;
}

void move_to_san(char* san_move, Board* board, Move move) {
    BR_ASSERT(san_move != NULL);
    BR_ASSERT(board != NULL);
    BR_ASSERT(move != NULLMOVE);
    const char* mark = check_mark(board, move);
    const int from = get_from(move), to = get_to(move), type = get_pc(move);
    char* p = san_move;

    if (move_is_castle(move)) {
        strcpy(p, move_is_qs_castle(move) ? "O-O-O" : "O-O");
        strcat(p, mark);
        return;
    }
    if (type == PAWN) {
        // A capturing pawn is named by its file even when no other pawn could capture, as in exd5.
        if (get_capt(move)) {
            *p++ = char(file_to_char(file_of(from)));
            *p++ = 'x';
        }
        p = put_square(p, to);
        if (get_prom(move)) {
            *p++ = '=';
            *p++ = char(promotion_to_char(get_prom(move)));
        }
    } else {
        *p++ = char(piece_to_char(type));
        MoveList list;
        gen_pc_moves(board, &list, type, to);
        bool others = false, same_file = false, same_rank = false;
        for (int i = 0; i < list.count; i++) {
            int other = get_from(list.move[i]);
            if (other == from) continue;
            others = true;
            if (file_of(other) == file_of(from)) same_file = true;
            if (row_of(other) == row_of(from)) same_rank = true;
        }
        if (others) {
            // The file is preferred, then the rank, then both. Knights on b1 and f3 give Nbd2;
            // rooks on a1 and a5 give R1a3.
            if (!same_file) {
                *p++ = char(file_to_char(file_of(from)));
            } else if (!same_rank) {
                *p++ = char(rank_to_char(row_of(from)));
            } else {
                p = put_square(p, from);
            }
        }
        if (get_capt(move)) *p++ = 'x';
        p = put_square(p, to);
    }
    strcpy(p, mark);
}

static bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

Move san_to_move(Board* board, const char* san_move) {
    BR_ASSERT(board != NULL);
    BR_ASSERT(san_move != NULL);
    // This also turns away the empty string, so end below starts at 0 or more.
    if (!is_letter(san_move[0])) return NULLMOVE;

    int type, to;
    // The longer form is tested first because O-O is its prefix.
    if (!strncmp(san_move, "O-O-O", 5)) {
        type = KING;
        to = board->color == WHITE ? C1 : C8;
    } else if (!strncmp(san_move, "O-O", 3)) {
        type = KING;
        to = board->color == WHITE ? G1 : G8;
    } else {
        int end = int(strlen(san_move)) - 1;
        if (san_move[end] == '+' || san_move[end] == '#') end--;
        type = char_to_piece(san_move[0]);
        // Piece letters are upper case, so the b of bxc3 leads to a pawn move.
        if (type == 0 || type == PAWN) {
            type = PAWN;
            // Steps over the promotion: for e8=Q, end goes from 3 to 1 and the target is read from
            // index 0.
            if (end >= 0 && char_to_piece(san_move[end])) end -= 2;
        }
        if (end < 1) return NULLMOVE;
        to = sq_from_str(san_move + end - 1);
        if (to < 0) return NULLMOVE;
    }

    // Only moves that really end on the target count: asked for the square of a pawn that has
    // just double-stepped, gen_pc_moves also lists the en-passant capture behind it.
    MoveList list;
    gen_pc_moves(board, &list, type, to);
    int kept = 0;
    for (int i = 0; i < list.count; i++)
        if (get_to(list.move[i]) == to) list.move[kept++] = list.move[i];
    list.count = kept;
    // A single candidate is accepted without comparing texts, so a missing x or + does no harm.
    // Otherwise the text must match move_to_san exactly, including any check mark.
    if (list.count == 1) return list.move[0];
    char text[TEXT_SIZE];
    for (int i = 0; i < list.count; i++) {
        move_to_san(text, board, list.move[i]);
        if (!strcmp(text, san_move)) return list.move[i];
    }
    return NULLMOVE;
}

static bool is_file(char c) { return c >= 'a' && c <= 'h'; }
static bool is_rank(char c) { return c >= '1' && c <= '8'; }
// strchr also finds the terminator, so a zero character has to be excluded first.
static bool is_piece_letter(char c) { return c && strchr("KQRBN", c); }
static bool is_promotion_letter(char c) { return c && strchr("QRBN", c); }

bool is_san_str(const char* word) {
    BR_ASSERT(word != NULL);
    // Here end is one past the last unread character, unlike in san_to_move.
    int end = int(strlen(word));
    if (end > 0 && (word[end - 1] == '+' || word[end - 1] == '#')) end--;
    if ((end == 3 && !strncmp(word, "O-O", 3)) || (end == 5 && !strncmp(word, "O-O-O", 5))) return true;
    // From the back, where each part is certain: a last piece letter can only be a promotion.
    if (end > 0 && is_promotion_letter(word[end - 1])) {
        end--;
        if (end > 0 && word[end - 1] == '=') end--;
    }
    if (end < 2 || !is_file(word[end - 2]) || !is_rank(word[end - 1])) return false;
    end -= 2;
    // Then from the front: piece, from-file, from-rank and capture mark, each at most once and in
    // this order (their letters never overlap, so taking each when it is there cannot go wrong).
    int p = 0;
    if (p < end && is_piece_letter(word[p])) p++;
    if (p < end && is_file(word[p])) p++;
    if (p < end && is_rank(word[p])) p++;
    if (p < end && word[p] == 'x') p++;
    // Anything left over fails the word. For Nbxd7, removing d7 leaves three characters, and N, b
    // and x use them up.
    return p == end;
}
