#include <cstring>
#include "board/makemove.h"
#include "board/movegen.h"
#include "core/util.h"
#include "notation/notation.h"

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

static bool is_file(char c) { return c >= 'a' && c <= 'h'; }
static bool is_rank(char c) { return c >= '1' && c <= '8'; }
// strchr also finds the terminator, so a zero character has to be excluded first.
static bool is_piece_letter(char c) { return c && strchr("KQRBN", c); }
static bool is_promotion_letter(char c) { return c && strchr("QRBN", c); }

// What a SAN word says about its move; a file or rank of -1 is not given.
struct SanParts {
    int type;
    int from_file, from_rank;
    bool capture;
    int prom;
};

// Castling: "O-O" or "O-O-O", then annotation marks only. Its king's target square, or -1.
static int castle_target(const Board* board, const char* word) {
    size_t length;
    if (!strncmp(word, "O-O-O", 5)) length = 5;
    else if (!strncmp(word, "O-O", 3)) length = 3;
    else return -1;
    if (word[length + strspn(word + length, "+#!?")] != '\0') return -1;
    if (board->color == WHITE) return length == 5 ? C1 : G1;
    return length == 5 ? C8 : G8;
}

// Reads [KQRBNP][a-h][1-8][x or -] (each optional, "-" only after a whole square), the target
// square, "=" and a promotion letter, one "+" or "#". The target square, or -1 when the word
// has another shape.
static int read_san_parts(const char* word, SanParts* parts) {
    if (!is_file(word[0]) && !is_piece_letter(word[0]) && word[0] != 'P') return -1;
    int end = int(strlen(word));
    if (end > 0 && (word[end - 1] == '+' || word[end - 1] == '#')) end--;
    parts->prom = 0;
    if (end >= 2 && word[end - 2] == '=' && is_promotion_letter(word[end - 1])) {
        parts->prom = char_to_piece(word[end - 1]);
        end -= 2;
    }
    if (end < 2 || !is_file(word[end - 2]) || !is_rank(word[end - 1])) return -1;
    const int to = sq_from_str(word + end - 2);
    end -= 2;
    int p = 0;
    parts->type = PAWN;
    if (p < end && (is_piece_letter(word[p]) || word[p] == 'P')) parts->type = char_to_piece(word[p++]);
    parts->from_file = p < end && is_file(word[p]) ? word[p++] - 'a' : -1;
    parts->from_rank = p < end && is_rank(word[p]) ? '8' - word[p++] : -1;
    parts->capture = p < end && word[p] == 'x';
    if (parts->capture || (p < end && word[p] == '-' && parts->from_file >= 0 && parts->from_rank >= 0)) p++;
    if (p != end) return -1;
    if (parts->type != PAWN && parts->prom) return -1;
    return to;
}

// Every square, capture mark and promotion the word gives belongs to `move`. A pawn's file is
// the one it names first: exd5 is the e-pawn's, d5 the d-pawn's. A missing capture mark is
// let pass (Nd4 for Nxd4 names no other move); a piece word never names a castling.
static bool parts_fit(const SanParts* parts, int to, Move move) {
    const int from = get_from(move);
    if (parts->type == PAWN) {
        const int file = parts->from_file >= 0 ? parts->from_file : file_of(to);
        if (file_of(from) != file) return false;
    } else if (parts->from_file >= 0 && file_of(from) != parts->from_file) {
        return false;
    }
    if (parts->from_rank >= 0 && row_of(from) != parts->from_rank) return false;
    if (parts->capture && !get_capt(move)) return false;
    return get_prom(move) == parts->prom && !move_is_castle(move);
}

Move san_to_move(Board* board, const char* san_move) {
    BR_ASSERT(board != NULL);
    BR_ASSERT(san_move != NULL);
    if (!is_letter(san_move[0])) return NULLMOVE;

    int to = castle_target(board, san_move);
    const bool castle = to >= 0;
    SanParts parts{};
    if (!castle) {
        to = read_san_parts(san_move, &parts);
        if (to < 0) return NULLMOVE;
    }

    // Only moves that really end on the target count: asked for the square of a pawn that has
    // just double-stepped, gen_pc_moves also lists the en-passant capture behind it.
    MoveList list;
    gen_pc_moves(board, &list, castle ? KING : parts.type, to);
    int kept = 0;
    for (int i = 0; i < list.count; i++)
        if (get_to(list.move[i]) == to) list.move[kept++] = list.move[i];
    list.count = kept;
    // In Chess960 a plain king step may share the castling king's target.
    if (castle) {
        for (int i = 0; i < list.count; i++)
            if (move_is_castle(list.move[i])) return list.move[i];
        return NULLMOVE;
    }
    // One candidate is taken whatever its check mark, as long as the rest of the word fits it.
    if (list.count == 1) return parts_fit(&parts, to, list.move[0]) ? list.move[0] : NULLMOVE;
    char text[TEXT_SIZE];
    for (int i = 0; i < list.count; i++) {
        move_to_san(text, board, list.move[i]);
        if (!strcmp(text, san_move)) return list.move[i];
    }
    return NULLMOVE;
}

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
