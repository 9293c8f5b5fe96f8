/*
 * Plays and takes back moves on a Board in place, toggling bitboards with XOR and keeping mailbox,
 * king squares, material and phase in step. Making a move also fills the next PosInfo slot with
 * the new keys, castling rights, en-passant square and fifty count, plus the move word itself.
 * Undoing reads that word, reverses the piece changes and steps back to the previous slot, so keys
 * and rights need no reversing. Calls must therefore nest, last made first undone, with null moves
 * undone by their own function. The slot pointer and the move count change together.
 */
#include "board/makemove.h"

#include <array>

#include "core/util.h"

namespace {

inline Bitboard bit(int sq) { return Bitboard(1) << sq; }

constexpr int KING_CORNER[2] = {H1, H8};
constexpr int QUEEN_CORNER[2] = {A1, A8};
constexpr int COLOR_RIGHTS[2] = {WHITE_OO | WHITE_OOO, BLACK_OO | BLACK_OOO};
constexpr int OO_RIGHT[2] = {WHITE_OO, BLACK_OO};
constexpr int OOO_RIGHT[2] = {WHITE_OOO, BLACK_OOO};

// The usable rights a move keeps: any move from or to a king's or rook's home square ends the
// rights that depend on it (a capture there takes the rook, even though the key keeps the right).
constexpr std::array<int, 64> usable_kept() {
    std::array<int, 64> mask{};
    for (int& m : mask) m = WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO;
    mask[E1] &= ~(WHITE_OO | WHITE_OOO);
    mask[H1] &= ~WHITE_OO;
    mask[A1] &= ~WHITE_OOO;
    mask[E8] &= ~(BLACK_OO | BLACK_OOO);
    mask[H8] &= ~BLACK_OO;
    mask[A8] &= ~BLACK_OOO;
    return mask;
}
// Indexed by both from and to: a rook going from a1 to take on a8 clears WHITE_OOO through its
// origin and BLACK_OOO through its target.
constexpr std::array<int, 64> USABLE_KEPT = usable_kept();

// The two slider sets are rebuilt from the piece sets rather than toggled, so this has to run
// after the last change to the bishops, rooks or queens of colour c, promotions included.
inline void update_sliders(Board* board, int c) {
    Bitboard* p = board->pieces[c];
    p[BB_BQ] = p[BISHOP] | p[QUEEN];
    p[BB_RQ] = p[ROOK] | p[QUEEN];
}

// Rook squares of a castling: corner and destination.
inline void castle_rook(Move move, int king_from, int* corner, int* dest) {
    // Clearing the low three bits gives the first square of the king's row: a king on 60 gives 56,
    // so a kingside rook goes from 63 to 61 and a queenside one from 56 to 59.
    const int row = king_from & ~7;
    if (move_is_qs_castle(move)) {
        *corner = row;
        *dest = row + 3;
    } else {
        *corner = row + 7;
        *dest = row + 5;
    }
}

// Relies on make_move for the rest: the from-square has already left pi->key, while BB_ALL and
// mailbox[from] are updated after the return. Only pawn_key still has to lose the origin here.
inline void make_pawn_move(Board* board, PosInfo* pi, int s, int from, int to, int q, int ep) {
    board->pieces[s][PAWN] ^= bit(from);
    pi->pawn_key ^= zob_piece[s][PAWN][from];
    // A promoted piece enters the main key but not the pawn key. Phase runs opposite to material:
    // it falls when a piece appears and rises when make_move captures one.
    if (q) {
        board->mailbox[to] = q;
        board->pieces[s][q] ^= bit(to);
        board->material[s] += piece_value[q];
        board->phase -= phase_weight[q];
        pi->key ^= zob_piece[s][q][to];
    } else {
        board->mailbox[to] = PAWN;
        board->pieces[s][PAWN] ^= bit(to);
        pi->key ^= zob_piece[s][PAWN][to];
        pi->pawn_key ^= zob_piece[s][PAWN][to];
    }
    // ep is the square of the taken pawn, not the landing square. The general capture step in
    // make_move skips en passant, so the removal has to be complete here.
    if (ep) {
        board->mailbox[ep] = EMPTY;
        board->pieces[s ^ 1][PAWN] ^= bit(ep);
        board->pieces[s ^ 1][BB_ALL] ^= bit(ep);
        pi->key ^= zob_piece[s ^ 1][PAWN][ep];
        pi->pawn_key ^= zob_piece[s ^ 1][PAWN][ep];
    }
    // A double step records the square passed over: white from 52 to 36 sets 44. It enters the key
    // whether or not an enemy pawn can take there.
    if (to == (s == WHITE ? from - 16 : from + 16)) {
        pi->ep_sq = s == WHITE ? to + 8 : to - 8;
        pi->key ^= zob_ep[pi->ep_sq];
    }
}

// Chess960 castling: king and rook may land on each other's squares, or stay where they are.
inline void castle960_pieces(Board* board, int s, int king_from, int king_to, int rook_from, int rook_to) {
    // XOR of the two squares cancels when they are equal, so a king or rook that stays where it is
    // keeps its bit.
    board->pieces[s][KING] ^= bit(king_from) ^ bit(king_to);
    board->pieces[s][ROOK] ^= bit(rook_from) ^ bit(rook_to);
    board->pieces[s][BB_ALL] = (board->pieces[s][BB_ALL] & ~(bit(king_from) | bit(rook_from))) | bit(king_to) | bit(rook_to);
    // Both origins are emptied before either destination is written. With king f1 and rook g1
    // trading places, the other order would erase the pieces just placed.
    board->mailbox[king_from] = EMPTY;
    board->mailbox[rook_from] = EMPTY;
    board->mailbox[king_to] = KING;
    board->mailbox[rook_to] = ROOK;
    board->king_sq[s] = king_to;
}

// Chess960: the key and the rights drop what the usable rights have dropped (a rook that left
// or was taken at home).
inline void drop_lost_rights960(const Board* board, PosInfo* pi) {
    // Needs castle_usable already reduced for this move. The lost rights leave the key in the same
    // step as castle_rights, so the two stay in agreement and a second call finds nothing to drop.
    const int lost = pi->castle_rights & ~pi->castle_usable;
    if (lost) {
        pi->key ^= castle_key(board, lost);
        pi->castle_rights &= ~lost;
    }
}

inline void make_castle960(Board* board, PosInfo* pi, Move move, int s, int from, int to) {
    pi->key ^= castle_key(board, pi->castle_rights & COLOR_RIGHTS[s]);
    pi->castle_rights &= ~COLOR_RIGHTS[s];
    const int rook_from = get_castle_rook(move), rook_to = castle_rook_target(move, from);
    castle960_pieces(board, s, from, to, rook_from, rook_to);
    // The king's origin is missing here because make_move has already taken it out of the key. If
    // the rook does not move, its two terms cancel.
    pi->key ^= zob_piece[s][KING][to] ^ zob_piece[s][ROOK][rook_from] ^ zob_piece[s][ROOK][rook_to];
}

// Called once the king's bitboard and mailbox entry are at the new square; the caller still adds
// the king's destination to the key and updates BB_ALL for the king.
inline void make_king_move(Board* board, PosInfo* pi, Move move, int s, int from, int to) {
    if (pi->castle_rights & COLOR_RIGHTS[s]) {
        if (board->chess960) {
            pi->key ^= castle_key(board, pi->castle_rights & COLOR_RIGHTS[s]);
        } else {
            // Each right is tested first, because XORing the number of a right already lost would
            // put it back into the key.
            if (pi->castle_rights & OO_RIGHT[s]) pi->key ^= zob_castle[s][0];
            if (pi->castle_rights & OOO_RIGHT[s]) pi->key ^= zob_castle[s][1];
        }
        pi->castle_rights &= ~COLOR_RIGHTS[s];
    }
    board->king_sq[s] = to;
    if (move_is_castle(move)) {
        int corner, dest;
        castle_rook(move, from, &corner, &dest);
        board->mailbox[corner] = EMPTY;
        board->mailbox[dest] = ROOK;
        board->pieces[s][ROOK] ^= bit(corner) | bit(dest);
        board->pieces[s][BB_ALL] ^= bit(corner) | bit(dest);
        pi->key ^= zob_piece[s][ROOK][corner] ^ zob_piece[s][ROOK][dest];
    }
}

}  // namespace

// The moving piece, the captured piece and the check flag come from the move word, not from the
// board, so the word must have been built for exactly this position. A free PosInfo slot is
// required too.
void make_move(Board* board, Move move) {
    BR_CHECK(board_is_ok(board));
    BR_CHECK(board->posp == &board->posinfo[board->nmoves]);
    BR_CHECK(board->nmoves + 1 < POSINFO_SIZE);
    const int s = board->color, o = s ^ 1;
    const int from = get_from(move), to = get_to(move);
    const int p = get_pc(move), x = get_capt(move), q = get_prom(move), ep = get_epsq(move);

    const PosInfo* old = board->posp;
    PosInfo* pi = board->posp + 1;
    board->posp = pi;
    pi->castle_rights = old->castle_rights;
    // Chess960 home squares differ from game to game, so the board carries its own table there.
    const int* kept = board->chess960 ? board->castle_kept : USABLE_KEPT.data();
    pi->castle_usable = old->castle_usable & kept[from] & kept[to];
    pi->ep_sq = old->ep_sq;
    pi->pawn_key = old->pawn_key;
    pi->key = old->key ^ zob_piece[s][p][from];
    pi->move = move;
    pi->in_check = (move & CHECK_FLAG) != 0;
    pi->fifty = (p == PAWN || x || move_is_castle(move)) ? 0 : old->fifty + 1;
    // An en-passant chance lasts one ply. The old square leaves the key before make_pawn_move may
    // set a new one.
    if (pi->ep_sq) {
        pi->key ^= zob_ep[pi->ep_sq];
        pi->ep_sq = 0;
    }

    if (p == PAWN) {
        make_pawn_move(board, pi, s, from, to, q, ep);
        board->pieces[s][BB_ALL] ^= bit(from) | bit(to);
        board->mailbox[from] = EMPTY;
    } else if (move & CASTLE960_FLAG) {
        // Kept apart from the ordinary path because the king may stay put: with from equal to to,
        // toggling bit(from) | bit(to) would delete it.
        make_castle960(board, pi, move, s, from, to);
    } else {
        board->mailbox[to] = p;
        board->pieces[s][p] ^= bit(from) | bit(to);
        if (p == KING) {
            make_king_move(board, pi, move, s, from, to);
        } else if (p == ROOK && board->chess960) {
            // A rook leaving its home square.
            drop_lost_rights960(board, pi);
        } else if (p == ROOK) {
            // The right is tested along with the corner, since a rook may leave h1 long after the
            // right is gone and must not toggle the key again.
            if (from == KING_CORNER[s] && (pi->castle_rights & OO_RIGHT[s])) {
                pi->castle_rights &= ~OO_RIGHT[s];
                pi->key ^= zob_castle[s][0];
            } else if (from == QUEEN_CORNER[s] && (pi->castle_rights & OOO_RIGHT[s])) {
                pi->castle_rights &= ~OOO_RIGHT[s];
                pi->key ^= zob_castle[s][1];
            }
        }
        pi->key ^= zob_piece[s][p][to];
        board->pieces[s][BB_ALL] ^= bit(from) | bit(to);
        board->mailbox[from] = EMPTY;
    }

    // The mover already occupies mailbox[to], so only the victim's bitboards, counts and keys
    // change. A captured pawn alters the pawn key but neither material nor phase.
    if (x && !ep) {
        board->pieces[o][x] ^= bit(to);
        board->pieces[o][BB_ALL] ^= bit(to);
        if (x == PAWN) {
            pi->pawn_key ^= zob_piece[o][PAWN][to];
        } else {
            board->material[o] -= piece_value[x];
            board->phase += phase_weight[x];
        }
        pi->key ^= zob_piece[o][x][to];
        update_sliders(board, o);
        // In Chess960 a rook taken at home takes its right out of the key too, so that the
        // position repeats the one it is.
        if (board->chess960) drop_lost_rights960(board, pi);
    }
    update_sliders(board, s);
    board->all_pieces = board->pieces[s][BB_ALL] | board->pieces[o][BB_ALL];
    pi->key ^= zob_color;
    board->color = o;
    board->nmoves++;
    BR_CHECK(board_is_ok(board));
}

void undo_move(Board* board) {
    BR_CHECK(board_is_ok(board));
    const Move m = board->posp->move;
    const int s = board->color ^ 1, o = board->color;
    const int from = get_from(m), to = get_to(m);
    const int p = get_pc(m), x = get_capt(m), q = get_prom(m), ep = get_epsq(m);

    if (p == PAWN) {
        // The move word names PAWN as the moving piece even for a promotion, so the shared tail
        // restores a pawn on the origin.
        if (q) {
            board->pieces[s][PAWN] ^= bit(from);
            board->pieces[s][q] ^= bit(to);
            board->material[s] -= piece_value[q];
            board->phase += phase_weight[q];
        } else {
            board->pieces[s][PAWN] ^= bit(from) | bit(to);
        }
        if (ep) {
            board->mailbox[ep] = PAWN;
            board->pieces[o][PAWN] ^= bit(ep);
            board->pieces[o][BB_ALL] ^= bit(ep);
        }
    } else if (m & CASTLE960_FLAG) {
        // The same helper with origins and destinations exchanged is its own inverse. This branch
        // then finishes by itself, as the shared tail would toggle from and to once more.
        castle960_pieces(board, s, to, from, castle_rook_target(m, from), get_castle_rook(m));
        update_sliders(board, s);
        board->all_pieces = board->pieces[s][BB_ALL] | board->pieces[o][BB_ALL];
        board->color = s;
        board->posp--;
        board->nmoves--;
        BR_CHECK(board_is_ok(board));
        return;
    } else {
        board->pieces[s][p] ^= bit(from) | bit(to);
        if (p == KING) {
            board->king_sq[s] = from;
            if (move_is_castle(m)) {
                int corner, dest;
                castle_rook(m, from, &corner, &dest);
                board->mailbox[dest] = EMPTY;
                board->mailbox[corner] = ROOK;
                board->pieces[s][ROOK] ^= bit(corner) | bit(dest);
                board->pieces[s][BB_ALL] ^= bit(corner) | bit(dest);
            }
        }
    }
    board->pieces[s][BB_ALL] ^= bit(from) | bit(to);
    board->mailbox[from] = p;

    if (x && !ep) {
        board->mailbox[to] = x;
        board->pieces[o][x] ^= bit(to);
        board->pieces[o][BB_ALL] ^= bit(to);
        if (x != PAWN) {
            board->material[o] += piece_value[x];
            board->phase -= phase_weight[x];
        }
        update_sliders(board, o);
    } else {
        board->mailbox[to] = EMPTY;
    }
    update_sliders(board, s);
    board->all_pieces = board->pieces[s][BB_ALL] | board->pieces[o][BB_ALL];
    board->color = s;
    board->posp--;
    board->nmoves--;
    BR_CHECK(board_is_ok(board));
}

// The passing side must not be in check, or the reply could take its king. The other side cannot
// be in check in a legal position, so in_check is simply cleared.
void make_null_move(Board* board) {
    BR_CHECK(board->nmoves + 1 < POSINFO_SIZE);
    const PosInfo* old = board->posp;
    PosInfo* pi = board->posp + 1;
    board->posp = pi;
    pi->castle_rights = old->castle_rights;
    pi->castle_usable = old->castle_usable;
    pi->ep_sq = old->ep_sq;
    pi->in_check = 0;
    pi->pawn_key = old->pawn_key;
    pi->key = old->key ^ zob_color;
    pi->move = NULLMOVE;
    pi->fifty = 0;
    if (pi->ep_sq) {
        pi->key ^= zob_ep[pi->ep_sq];
        pi->ep_sq = 0;
    }
    board->color ^= 1;
    board->nmoves++;
}

// No piece has moved, so turning the side and stepping back one slot restores everything. The last
// move made must be a null move.
void undo_null_move(Board* board) {
    board->color ^= 1;
    board->posp--;
    board->nmoves--;
}
