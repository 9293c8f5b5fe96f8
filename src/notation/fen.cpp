#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "notation/notation.h"
#include "shell/util.h"

const char* const INITIAL_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

constexpr int MAX_FIELDS = 6;
constexpr Bitboard BACK_RANKS = 0xFF000000000000FFULL;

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
    if (std::strlen(field) < 15) return -1;
    int filled = 0, rank_start = 0;
    for (const char* p = field; *p; p++) {
        char ch = *p;
        if (ch == '/') {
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
            if (code == 0 || filled == 64) return -1;
            codes[filled++] = code;
        }
    }
    return filled == 64 && filled - rank_start == 8 ? 0 : -1;
}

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

// A target square only counts when a pawn of the side not to move has just
// double-stepped over it; anything else would let the generator capture a phantom.
bool ep_square_fits(const Board* b, int ep_sq) {
    int them = b->color ^ 1;
    int behind = them == BLACK ? ep_sq + 8 : ep_sq - 8;
    int origin = them == BLACK ? ep_sq - 8 : ep_sq + 8;
    int wanted_row = b->color == WHITE ? 2 : 5;
    if (row_of(ep_sq) != wanted_row) return false;
    if (!(b->pieces[them][PAWN] & sq_bit[behind])) return false;
    return !(b->all_pieces & (sq_bit[ep_sq] | sq_bit[origin]));
}

// Whether `by` attacks sq; kings count only when asked.
bool attacked_by(const Board* b, int sq, int by, bool with_king) {
    const Bitboard* p = b->pieces[by];
    if (pawn_atk[by ^ 1][sq] & p[PAWN]) return true;
    if (knight_atk[sq] & p[KNIGHT]) return true;
    if (bishop_attacks(sq, b->all_pieces) & p[BB_BQ]) return true;
    if (rook_attacks(sq, b->all_pieces) & p[BB_RQ]) return true;
    return with_king && (king_atk[sq] & p[KING]);
}

}  // namespace

int fen_to_board(Board* board, const char* fen) {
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

    int codes[64];
    if (parse_placement(fields[0], codes) != 0) return -1;

    if (std::strcmp(fields[1], "w") != 0 && std::strcmp(fields[1], "b") != 0) return -1;
    int color = fields[1][0] == 'w' ? WHITE : BLACK;

    int rights = parse_castling(fields[2]);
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

    // Build in scratch so that a rejected text leaves the caller's board alone.
    Board scratch;
    std::memset(static_cast<void*>(&scratch), 0, offsetof(Board, posinfo));
    scratch.nmoves = nmoves;
    scratch.move_offset = move_offset;
    scratch.color = color;
    for (int sq = 0; sq < 64; sq++) {
        int code = codes[sq];
        if (code == 0) continue;
        int c = code > 0 ? WHITE : BLACK;
        int type = code > 0 ? code : -code;
        scratch.mailbox[sq] = type;
        scratch.pieces[c][type] |= sq_bit[sq];
        scratch.pieces[c][BB_ALL] |= sq_bit[sq];
    }
    for (int c = WHITE; c <= BLACK; c++) {
        Bitboard* p = scratch.pieces[c];
        p[BB_BQ] = p[BISHOP] | p[QUEEN];
        p[BB_RQ] = p[ROOK] | p[QUEEN];
        scratch.king_sq[c] = lsb(p[KING]);
    }
    scratch.all_pieces = scratch.pieces[WHITE][BB_ALL] | scratch.pieces[BLACK][BB_ALL];

    PosInfo* pos = &scratch.posinfo[nmoves];
    std::memset(static_cast<void*>(pos), 0, sizeof *pos);
    scratch.posp = pos;
    // A right whose king or rook is away from home could never be used: it is not kept.
    rights &= castle_rights_at_home(&scratch);
    pos->castle_rights = rights;
    pos->castle_usable = rights;

    if (!board_is_ok(&scratch)) return -1;
    if ((scratch.pieces[WHITE][PAWN] | scratch.pieces[BLACK][PAWN]) & BACK_RANKS) return -1;
    if (attacked_by(&scratch, scratch.king_sq[color ^ 1], color, true)) return -1;
    if (ep_sq != 0 && !ep_square_fits(&scratch, ep_sq)) ep_sq = 0;

    scratch.phase = max_phase;
    for (int c = WHITE; c <= BLACK; c++) {
        for (int type = KNIGHT; type <= QUEEN; type++) {
            int count = popcount(scratch.pieces[c][type]);
            scratch.material[c] += piece_value[type] * count;
            scratch.phase -= phase_weight[type] * count;
        }
    }

    pos->ep_sq = ep_sq;
    pos->fifty = int(fifty);
    pos->move = NULLMOVE;
    pos->in_check = attacked_by(&scratch, scratch.king_sq[color], color ^ 1, false) ? 1 : 0;
    pos->key = board_key(&scratch);
    pos->pawn_key = board_pawn_key(&scratch);

    std::memcpy(static_cast<void*>(board), static_cast<const void*>(&scratch), offsetof(Board, posinfo));
    std::memset(static_cast<void*>(board->posinfo), 0, size_t(nmoves) * sizeof(PosInfo));
    board->posinfo[nmoves] = *pos;
    board->posp = &board->posinfo[nmoves];
    return 0;
}

void board_to_fen(const Board* board, char* fen) {
    BR_ASSERT(board != NULL);
    BR_ASSERT(fen != NULL);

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
    if (rights == 0) *out++ = '-';
    if (rights & WHITE_OO) *out++ = 'K';
    if (rights & WHITE_OOO) *out++ = 'Q';
    if (rights & BLACK_OO) *out++ = 'k';
    if (rights & BLACK_OOO) *out++ = 'q';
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
