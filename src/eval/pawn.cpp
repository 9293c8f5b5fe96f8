/*
 * Scores pawn structure and caches the part that depends on pawns alone. eval_pawns looks up the
 * pawn key; on a miss it runs eval_pawn for each pawn and stores the totals with a mask of the
 * passed pawns. Passers also depend on kings, pieces and the side to move, so eval_passer adds to
 * sums directly and runs again on a hit. The thread's pawn_hash must point to a table before
 * eval_pawns or clear_pawn_hash is called.
 */
#include <cstdlib>
#include "board/attacks.h"
#include "board/see.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"

thread_local constinit PawnHashEntry* pawn_hash = nullptr;

static const int pawn_pst[64] = {
      0,  0, 0,  0,  0, 0,  0,   0,
    -15, -5, 0,  5,  5, 0, -5, -15,
    -15, -5, 0,  5,  5, 0, -5, -15,
    -15, -5, 0, 15, 15, 0, -5, -15,
    -15, -5, 0, 25, 25, 0, -5, -15,
    -15, -5, 0, 15, 15, 0, -5, -15,
    -15, -5, 0,  5,  5, 0, -5, -15,
      0,  0, 0,  0,  0, 0,  0,   0,
};

// Indexed by the pawn's own rank minus one.
static const int passer_rank[8] = {0, 0, 0, 26, 77, 154, 256, 0};

static void clear_table(PawnHashEntry* table) {
    // Fresh malloc memory holds arbitrary keys, so each slot gets the empty marker, which
    // eval_pawns refuses to treat as a hit.
    for (int i = 0; i < PAWN_HASH_SIZE; i++) table[i] = PawnHashEntry{0, PAWN_HASH_EMPTY, 0, 0};
}

void clear_pawn_hash() { clear_table(pawn_hash); }

PawnHashEntry* new_pawn_hash() {
    PawnHashEntry* table = static_cast<PawnHashEntry*>(std::malloc(PAWN_HASH_SIZE * sizeof(PawnHashEntry)));
    if (table) clear_table(table);
    return table;
}

void free_pawn_hash(PawnHashEntry* table) { std::free(table); }

// Compares the pawn's moves to promotion with the enemy king's distance to that square. Other
// enemy pieces are not considered, so eval_passer asks only when material[e] is zero.
bool pawn_unstoppable(const Board* board, int c, int sq) {
    int e = c ^ 1;
    if (board->all_pieces & front_file[c][sq]) return false;
    // The double step counts as one move.
    int s = (sq_bit[sq] & rank7_mask[e]) ? step_ahead(c, sq) : sq;
    // A white pawn on e5 needs 3 moves. Against a king 4 steps from e8 it wins the race with White
    // to move, but not with Black to move, where 4 < 4 fails.
    int d_pawn = relative_rank(e, s) - 1;
    if (board->color != c) d_pawn++;
    int d_king = king_distance(board->king_sq[e], promotion_sq(c, sq));
    return d_pawn < d_king;
}

void eval_passer(const Board* board, int c, int sq, EvalSums* sums) {
    int e = c ^ 1;
    int sign = c == WHITE ? 1 : -1;
    int t = passer_rank[relative_rank(c, sq) - 1];
    int f1 = step_ahead(c, sq);

    sums->mg += sign * (10 + rank_scale(60 * t));

    int bonus = 120;
    if (board->material[e] == 0) {
        int ksq = board->king_sq[c];
        Bitboard escort = sq_bit[sq] | sq_bit[promotion_sq(c, sq)];
        // A king on h7 touches both h6 and h8 but stands in the way of its own h-pawn, so it is no
        // escort.
        bool rook_file_block = (file_of(sq) == 0 || file_of(sq) == 7) && file_of(ksq) == file_of(sq);
        if (pawn_unstoppable(board, c, sq) ||
            ((king_atk[ksq] & escort) == escort && !rook_file_block))
            bonus = 920;
    }
    // Tried only when the pawn has not already earned 920: the square ahead must be empty and the
    // push must not lose material by exchange.
    if (bonus == 120 && !(board->all_pieces & sq_bit[f1])) {
        Move push = Move(sq) | Move(f1) << 6 | Move(PAWN) << 12;
        if (sq_bit[sq] & rank7_mask[c]) push |= Move(QUEEN) << 18;
        if (see(board, push, c) >= 0) bonus = 180;
    }

    // With bonus 180, the enemy king 4 away and the own king 2 away, l = 180 + 80 - 10 = 250.
    int l = bonus + 20 * king_distance(board->king_sq[e], f1) - 5 * king_distance(board->king_sq[c], f1);
    sums->eg += sign * 20;
    if (l > 0) sums->eg += sign * rank_scale(t * l);
}

// Whatever goes into mg and eg ends up in the cache, so it may depend only on the pawns. Passer
// terms bypass them through sums.
void eval_pawn(const Board* board, int c, int sq, EvalSums* sums, int* pawn_mg,
                int* pawn_eg, Bitboard* passers) {
    int e = c ^ 1;
    int sign = c == WHITE ? 1 : -1;
    Bitboard own = board->pieces[c][PAWN];
    Bitboard enemy = board->pieces[e][PAWN];
    Bitboard pawns = own | enemy;
    int mg = 70 + pawn_pst[relative_sq(c, sq)];
    int eg = 90;
    bool open;

    if (pawns & front_file[c][sq]) {
        // Only the rear pawn of a doubled pair pays.
        if (own & front_file[c][sq]) {
            mg -= 10;
            eg -= 20;
        }
        open = false;
    } else {
        open = true;
        Bitboard stoppers = enemy & passed_zone[c][sq];
        if (stoppers) {
            // A candidate passer needs at least as many helpers as stoppers, and at least as many
            // pawns defending its square as attacking it.
            if (popcount(stoppers) <= popcount(own & support_zone[c][sq]) &&
                popcount(enemy & pawn_atk[c][sq]) <= popcount(own & pawn_atk[e][sq])) {
                int t = passer_rank[relative_rank(c, sq) - 1];
                mg += 5 + rank_scale(50 * t);
                eg += 10 + rank_scale(100 * t);
            }
        } else {
            eval_passer(board, c, sq, sums);
            *passers |= sq_bit[sq];
        }
    }

    if (!(own & adjacent_files[file_of(sq)])) {
        mg -= open ? 20 : 10;
        eg -= 20;
    } else if (!(own & support_zone[c][sq])) {
        int f1 = step_ahead(c, sq);
        // Not backward if one step brings it level with a neighbour: e2-e3 beside a pawn on d3.
        // Enemy pawns must attack neither square, and only pawns count as blockers because the
        // result is cached.
        bool supported_ahead = (own & pawn_atk[c][sq]) && !(pawns & sq_bit[f1]) &&
                               !(enemy & (pawn_atk[c][sq] | pawn_atk[c][f1]));
        bool double_step = false;
        if (!supported_ahead && (sq_bit[sq] & rank7_mask[e])) {
            int f2 = step_ahead(c, f1);
            // The same test for the double step, such as e2-e4 beside a pawn on d4, with the
            // square passed over checked too.
            double_step = (own & pawn_atk[c][f1]) && !(pawns & (sq_bit[f1] | sq_bit[f2])) &&
                          !(enemy & (pawn_atk[c][sq] | pawn_atk[c][f1] | pawn_atk[c][f2]));
        }
        if (!supported_ahead && !double_step) {
            mg -= open ? 16 : 8;
            eg -= 10;
        }
    }

    *pawn_mg += sign * mg;
    *pawn_eg += sign * eg;
}

BR_POPCOUNT_CLONES void eval_pawns(const Board* board, EvalSums* sums) {
    uint64_t key = board->posp->pawn_key;
    PawnHashEntry* slot = &pawn_hash[key % PAWN_HASH_SIZE];

    // A cleared slot would match a key equal to the empty marker and yield zeros, so such a key is
    // always evaluated in full.
    if (key != PAWN_HASH_EMPTY && slot->key == key) {
        sums->mg += slot->mg;
        sums->eg += slot->eg;
        for (int c = WHITE; c <= BLACK; c++)
            for (Bitboard b = slot->passers & board->pieces[c][PAWN]; b; b &= b - 1)
                eval_passer(board, c, lsb(b), sums);
        return;
    }

    int pmg = 0, peg = 0;
    Bitboard passers = 0;
    for (int c = WHITE; c <= BLACK; c++)
        for (Bitboard b = board->pieces[c][PAWN]; b; b &= b - 1)
            eval_pawn(board, c, lsb(b), sums, &pmg, &peg, &passers);
    // Passer terms are already in sums at this point; only the pawn-only totals are stored and
    // then added.
    if (slot->key != key) *slot = PawnHashEntry{passers, key, pmg, peg};
    sums->mg += pmg;
    sums->eg += peg;
}
