#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "core/util.h"
#include "notation/notation.h"

const char* const INITIAL_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

constexpr int MAX_FIELDS = 6;

// The blank at index 0 lets a piece type index its own letter; adding 32 gives the lower-case form
// used for Black.
const char PIECE_LETTERS[] = " PNBRQK";

// The largest clock and move number taken: far beyond any game, and small enough that the
// clock, counted on in play, and the move number, with the plies of a game, stay within an int.
constexpr int64_t MAX_NUMBER = 1000000000;
// Move numbers the record stack can index from move 1 (2v below MAX_GAME_PLY).
constexpr int64_t MAX_INDEXED_MOVE = MAX_GAME_PLY / 2 - 1;

// Leading decimal number with an optional sign; text without one reads as 0.
// The value saturates just past MAX_NUMBER instead of overflowing on long digit runs.
int64_t leading_number(const char* s) {
    int sign = 1;
    if (*s == '+' || *s == '-') sign = *s++ == '-' ? -1 : 1;
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        if (v <= MAX_NUMBER) v = v * 10 + (*s - '0');
    return sign * v;
}

// +type for a White letter, -type for a Black one, 0 for anything else.
int piece_code(char ch) {
    for (int type = PAWN; type <= KING; type++) {
        if (ch == PIECE_LETTERS[type]) return type;
        if (ch == PIECE_LETTERS[type] + 32) return -type;
    }
    return 0;
}

int parse_placement(const char* field, int codes[64]) {
    // The shortest complete placement is 8/8/8/8/8/8/8/8, which has 15 characters.
    if (std::strlen(field) < 15) return -1;
    int filled = 0, rank_start = 0;
    for (const char* p = field; *p; p++) {
        char ch = *p;
        if (ch == '/') {
            // Each slash must close a rank of exactly eight squares, which also rejects doubled or
            // leading slashes.
            if (filled - rank_start != 8) return -1;
            rank_start = filled;
        } else if (ch >= '0' && ch <= '9') {
            // The whole number is range-checked, but only its first digit is consumed.
            int n = 0;
            for (const char* q = p; *q >= '0' && *q <= '9' && n <= 8; q++) n = n * 10 + (*q - '0');
            if (n < 1 || n > 8 || filled + n > 64) return -1;
            for (int i = 0; i < n; i++) codes[filled++] = 0;
        } else {
            int code = piece_code(ch);
            // The test for 64 comes before the write, so surplus letters cannot run past the end
            // of codes.
            if (code == 0 || filled == 64) return -1;
            codes[filled++] = code;
        }
    }
    // No slash follows the last rank, so its width is checked here.
    return filled == 64 && filled - rank_start == 8 ? 0 : -1;
}

// Returns a mask of rights, 0 for a lone dash, or -1 for bad text. Letters may come in any order,
// and a repeated one sets the same bit again.
int parse_castling(const char* field) {
    size_t len = std::strlen(field);
    if (len < 1 || len > 4) return -1;
    if (std::strcmp(field, "-") == 0) return 0;
    int rights = 0;
    for (const char* p = field; *p; p++) {
        switch (*p) {
            case 'K': rights |= WHITE_OO; break;
            case 'Q': rights |= WHITE_OOO; break;
            case 'k': rights |= BLACK_OO; break;
            case 'q': rights |= BLACK_OOO; break;
            default: return -1;
        }
    }
    return rights;
}

// Chess960 castling field: Shredder-FEN file letters (HAha) or X-FEN (KQkq for the outermost
// rook on that side, a file letter for another). Fills the rights and their rooks' squares; -1
// for a malformed field or two rooks named for one right. A right with no rook to match is left
// out, as a standard right without its rook is.
int parse_castling960(const char* field, const int codes[64], int rook_sq[CASTLE_SLOTS]) {
    size_t len = std::strlen(field);
    if (len < 1 || len > 4) return -1;
    if (std::strcmp(field, "-") == 0) return 0;
    int rights = 0;
    for (const char* p = field; *p; p++) {
        const char ch = *p;
        const bool white = ch >= 'A' && ch <= 'Z';
        const int c = white ? WHITE : BLACK;
        const int lower = white ? ch + 32 : ch;
        const int back = c == WHITE ? 56 : 0;
        const int rook = c == WHITE ? ROOK : -ROOK, king = c == WHITE ? KING : -KING;
        int king_file = -1;
        for (int f = 0; f < 8; f++)
            if (codes[back + f] == king) king_file = f;
        int file = -1, side = -1;
        if (lower == 'k' || lower == 'q') {
            side = lower == 'k' ? 0 : 1;
            // The outermost rook on that side of the king.
            for (int f = 0; f < 8 && king_file >= 0; f++) {
                const int g = side == 0 ? 7 - f : f;
                if ((side == 0 ? g > king_file : g < king_file) && codes[back + g] == rook) {
                    file = g;
                    break;
                }
            }
        } else if (lower >= 'a' && lower <= 'h') {
            file = lower - 'a';
            if (king_file >= 0) side = file > king_file ? 0 : 1;
        } else {
            return -1;
        }
        if (file < 0 || side < 0 || file == king_file || codes[back + file] != rook) continue;
        const int slot = 2 * c + side;
        if ((rights & (1 << slot)) && rook_sq[slot] != back + file) return -1;
        rights |= 1 << slot;
        rook_sq[slot] = back + file;
    }
    return rights;
}

}  // namespace

int fen_to_board(Board* board, const char* fen, bool chess960) {
    BR_ASSERT(board != NULL);
    BR_ASSERT(fen != NULL);

    char text[TEXT_SIZE];
    copy_string(text, fen, sizeof text);
    char* fields[MAX_FIELDS] = {};
    int nfields = 0;
    for (char* p = text; *p && nfields < MAX_FIELDS;) {
        p = skip_blanks(p);
        if (!*p) break;
        fields[nfields++] = p;
        while (*p && *p != ' ') p++;
        if (*p) *p++ = '\0';
    }
    if (nfields < 4) return -1;

    BoardParts parts;
    if (parse_placement(fields[0], parts.codes) != 0) return -1;

    if (std::strcmp(fields[1], "w") != 0 && std::strcmp(fields[1], "b") != 0) return -1;
    int color = fields[1][0] == 'w' ? WHITE : BLACK;

    parts.chess960 = chess960 ? 1 : 0;
    for (int& sq : parts.castle_rook_sq) sq = -1;
    int rights = chess960 ? parse_castling960(fields[2], parts.codes, parts.castle_rook_sq) : parse_castling(fields[2]);
    if (rights < 0) return -1;

    int ep_sq = 0;
    if (fields[3][0] != '-') {
        char f = fields[3][0], r = fields[3][1];
        if (f < 'a' || f > 'h' || r < '1' || r > '8') return -1;
        ep_sq = ('8' - r) * 8 + (f - 'a');
    }

    // A clock of 100 or more is kept: the fifty-move rules see it as one reached in play.
    int64_t fifty = nfields > 4 ? leading_number(fields[4]) : 0;
    if (fifty < 0 || fifty > MAX_NUMBER) return -1;

    // A move number past what the stack indexes is kept apart, and the game counted from here.
    int nmoves = 0, move_offset = 0;
    if (nfields > 5) {
        int64_t v = leading_number(fields[5]);
        if (v < 1 || v > MAX_NUMBER) return -1;
        if (v <= MAX_INDEXED_MOVE) nmoves = int(2 * v - 2);
        else move_offset = int(v - 1);
    }
    nmoves += color;

    parts.color = color;
    parts.castle_rights = rights;
    parts.ep_sq = ep_sq;
    parts.fifty = int(fifty);
    parts.nmoves = nmoves;
    parts.move_offset = move_offset;
    return board_from_parts(board, &parts);
}

// X-FEN: K or Q when the right's rook is the outermost of its side, else its file letter.
static char* put_castling960(const Board* board, int rights, char* out) {
    if (rights == 0) *out++ = '-';
    for (int slot = 0; slot < CASTLE_SLOTS; slot++) {
        if (!(rights & (1 << slot))) continue;
        const int c = slot >> 1, rook = board->castle_rook_sq[slot];
        const bool king_side = (slot & 1) == 0;
        const int corner = (rook & ~7) + (king_side ? 7 : 0);
        Bitboard outside = 0;
        if (king_side) for (int sq = rook + 1; sq <= corner; sq++) outside |= sq_bit[sq];
        else for (int sq = corner; sq < rook; sq++) outside |= sq_bit[sq];
        const bool outermost = !(outside & board->pieces[c][ROOK]);
        char letter = outermost ? (king_side ? 'K' : 'Q') : char('A' + file_of(rook));
        *out++ = c == WHITE ? letter : char(letter + 32);
    }
    return out;
}

void board_to_fen(const Board* board, char* fen) {
    BR_ASSERT(board != NULL);
    BR_ASSERT(fen != nullptr);

    char* out = fen;
    int empty = 0;
    for (int sq = 0; sq < 64; sq++) {
        if (sq > 0 && sq % 8 == 0) *out++ = '/';
        int type = board->mailbox[sq];
        if (type < PAWN || type > KING) {
            empty++;
        } else {
            if (empty > 0) *out++ = char('0' + empty);
            empty = 0;
            char letter = PIECE_LETTERS[type];
            *out++ = board->pieces[WHITE][BB_ALL] & sq_bit[sq] ? letter : char(letter + 32);
        }
        if (sq % 8 == 7 && empty > 0) {
            *out++ = char('0' + empty);
            empty = 0;
        }
    }
    *out++ = ' ';
    *out++ = board->color == WHITE ? 'w' : 'b';
    *out++ = ' ';
    // The usable rights, not the key's: read back, the text gives the same legal moves.
    int rights = board->posp->castle_usable;
    if (board->chess960) {
        out = put_castling960(board, rights, out);
    } else {
    if (rights == 0) *out++ = '-';
    if (rights & WHITE_OO) *out++ = 'K';
    if (rights & WHITE_OOO) *out++ = 'Q';
    if (rights & BLACK_OO) *out++ = 'k';
    if (rights & BLACK_OOO) *out++ = 'q';
    }
    *out++ = ' ';
    int ep = board->posp->ep_sq;
    if (ep > 0 && ep < 64) {
        *out++ = char('a' + file_of(ep));
        *out++ = char('8' - row_of(ep));
    } else {
        *out++ = '-';
    }
    std::snprintf(out, size_t(TEXT_SIZE - (out - fen)), " %d %d", board->posp->fifty, board_move_number(board));
}
