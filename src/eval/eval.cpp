/*
 * Turns a position into one score by summing a middlegame and an endgame value and blending them
 * by phase. evaluate calls eval_sums, which runs the piece terms for White and then Black through
 * one pair of totals, flipping the sign after each side so that the result is White minus Black.
 * Pawn terms and king attack bonuses are added afterwards, already signed for White. The masks and
 * the calling thread's pawn hash come from init_eval, which has to run before the first evaluation
 * and after the attack tables are filled.
 */
#include "eval/eval.h"
#include <cstddef>
#include <cstdlib>
#include "board/attacks.h"
#include "core/util.h"
#include "eval/eval_internal.h"

// Zero until init_eval fills them. Files count from 0 for a to 7 for h, and row 0 is rank 8, so
// bit row * 8 + f is the square.
Bitboard file_mask[8];
Bitboard adjacent_files[8];
// Indexed by the side whose view counts: for Black these are ranks 2 and 1.
Bitboard rank7_mask[2];
Bitboard rank8_mask[2];

// Piece-square tables from White's side, a8 first.
static const int knight_mg[64] = {
    -135, -25, -15, -10, -10, -15, -25, -135,
     -20, -10,   0,   5,   5,   0, -10,  -20,
      -5,   5,  15,  20,  20,  15,   5,   -5,
      -5,   5,  15,  20,  20,  15,   5,   -5,
     -10,   0,  10,  15,  15,  10,   0,  -10,
     -20, -10,   0,   5,   5,   0, -10,  -20,
     -35, -25, -15, -10, -10, -15, -25,  -35,
     -50, -40, -30, -25, -25, -30, -40,  -50,
};

static const int knight_eg[64] = {
    -40, -30, -20, -15, -15, -20, -30, -40,
    -30, -20, -10,  -5,  -5, -10, -20, -30,
    -20, -10,   0,   5,   5,   0, -10, -20,
    -15,  -5,   5,  10,  10,   5,  -5, -15,
    -15,  -5,   5,  10,  10,   5,  -5, -15,
    -20, -10,   0,   5,   5,   0, -10, -20,
    -30, -20, -10,  -5,  -5, -10, -20, -30,
    -40, -30, -20, -15, -15, -20, -30, -40,
};

static const int bishop_mg[64] = {
     -8,  -8,  -6,  -4,  -4,  -6,  -8,  -8,
     -8,   0,  -2,   0,   0,  -2,   0,  -8,
     -6,  -2,   4,   2,   2,   4,  -2,  -6,
     -4,   0,   2,   8,   8,   2,   0,  -4,
     -4,   0,   2,   8,   8,   2,   0,  -4,
     -6,  -2,   4,   2,   2,   4,  -2,  -6,
     -8,   0,  -2,   0,   0,  -2,   0,  -8,
    -18, -18, -16, -14, -14, -16, -18, -18,
};

static const int bishop_eg[64] = {
    -18, -12,  -9,  -6,  -6,  -9, -12, -18,
    -12,  -6,  -3,   0,   0,  -3,  -6, -12,
     -9,  -3,   0,   3,   3,   0,  -3,  -9,
     -6,   0,   3,   6,   6,   3,   0,  -6,
     -6,   0,   3,   6,   6,   3,   0,  -6,
     -9,  -3,   0,   3,   3,   0,  -3,  -9,
    -12,  -6,  -3,   0,   0,  -3,  -6, -12,
    -18, -12,  -9,  -6,  -6,  -9, -12, -18,
};

// By file alone, so it reads the same for both colours and needs no mirroring.
static const int rook_mg_by_file[8] = {-6, -3, 0, 3, 3, 0, -3, -6};

static const int queen_eg[64] = {
    -24, -16, -12,  -8,  -8, -12, -16, -24,
    -16,  -8,  -4,   0,   0,  -4,  -8, -16,
    -12,  -4,   0,   4,   4,   0,  -4, -12,
     -8,   0,   4,   8,   8,   4,   0,  -8,
     -8,   0,   4,   8,   8,   4,   0,  -8,
    -12,  -4,   0,   4,   4,   0,  -4, -12,
    -16,  -8,  -4,   0,   0,  -4,  -8, -16,
    -24, -16, -12,  -8,  -8, -12, -16, -24,
};

// Row 0 is the far side of the board and the last row the king's own back rank: moving from e1 to
// g1 raises the value from 10 to 50.
static const int king_mg[64] = {
    -40, -30, -50, -70, -70, -50, -30, -40,
    -30, -20, -40, -60, -60, -40, -20, -30,
    -20, -10, -30, -50, -50, -30, -10, -20,
    -10,   0, -20, -40, -40, -20,   0, -10,
      0,  10, -10, -30, -30, -10,  10,   0,
     10,  20,   0, -20, -20,   0,  20,  10,
     30,  40,  20,   0,   0,  20,  40,  30,
     40,  50,  30,  10,  10,  30,  50,  40,
};

static const int king_eg[64] = {
    -72, -48, -36, -24, -24, -36, -48, -72,
    -48, -24, -12,   0,   0, -12, -24, -48,
    -36, -12,   0,  12,  12,   0, -12, -36,
    -24,   0,  12,  24,  24,  12,   0, -24,
    -24,   0,  12,  24,  24,  12,   0, -24,
    -36, -12,   0,  12,  12,   0, -12, -36,
    -48, -24, -12,   0,   0, -12, -24, -48,
    -72, -48, -36, -24, -24, -36, -48, -72,
};

// Zero marks a square that is no outpost. The others lie on the fourth to sixth ranks from the
// knight's own side, and their value is paid once per defending pawn.
static const int knight_outpost[64] = {
    0, 0, 0,  0,  0, 0, 0, 0,
    0, 0, 0,  0,  0, 0, 0, 0,
    0, 0, 4,  5,  5, 4, 0, 0,
    0, 2, 5, 10, 10, 5, 2, 0,
    0, 2, 5, 10, 10, 5, 2, 0,
    0, 0, 0,  0,  0, 0, 0, 0,
    0, 0, 0,  0,  0, 0, 0, 0,
    0, 0, 0,  0,  0, 0, 0, 0,
};

void init_eval() {
    for (int f = 0; f < 8; f++) {
        file_mask[f] = 0;
        for (int row = 0; row < 8; row++) file_mask[f] |= sq_bit[row * 8 + f];
    }
    for (int f = 0; f < 8; f++) {
        adjacent_files[f] = 0;
        if (f > 0) adjacent_files[f] |= file_mask[f - 1];
        if (f < 7) adjacent_files[f] |= file_mask[f + 1];
    }
    rank7_mask[WHITE] = 0xFFULL << 8;
    rank7_mask[BLACK] = 0xFFULL << 48;
    rank8_mask[WHITE] = 0xFFULL;
    rank8_mask[BLACK] = 0xFFULL << 56;

    // A repeated call keeps the table it finds, and the clear below then empties it. The pointer
    // is thread-local, so this serves the calling thread alone.
    if (pawn_hash == nullptr) {
        pawn_hash = new_pawn_hash();
        if (pawn_hash == nullptr)
            fatal_error("Can't allocate the pawn hash table (%d entries of %u bytes)", PAWN_HASH_SIZE,
                        static_cast<unsigned>(sizeof(PawnHashEntry)));
    }
    clear_pawn_hash();
}

void free_eval() {
    free_pawn_hash(pawn_hash);
    // With the pointer null again, a later init_eval allocates a new table instead of using freed
    // memory.
    pawn_hash = nullptr;
}

// Seventh-rank pieces count when enemy pawns stand there or the enemy king is cut off behind.
static bool on_seventh(const Board* board, int c, int sq) {
    int e = c ^ 1;
    return (sq_bit[sq] & rank7_mask[c]) &&
           ((board->pieces[e][PAWN] & rank7_mask[c]) || (sq_bit[board->king_sq[e]] & rank8_mask[c]));
}

static void eval_knights(const Board* board, int c, EvalSums* s) {
    int e = c ^ 1;
    Bitboard own = board->pieces[c][BB_ALL];
    for (Bitboard b = board->pieces[c][KNIGHT]; b; b &= b - 1) {
        int sq = lsb(b);
        int rel = relative_sq(c, sq);
        s->mg += knight_mg[rel];
        s->eg += knight_eg[rel];

        // Centred on four squares: a knight reaching eight gains 16, one with none loses 16.
        // Squares held by enemy pieces count, those held by its own do not.
        int mob = 4 * popcount(knight_atk[sq] & ~own) - 16;
        s->mg += mob;
        s->eg += mob;

        int v = knight_outpost[rel];
        if (v > 0) {
            // The squares an enemy pawn would attack from here are just those from which an own
            // pawn defends it. A white knight on d5 with pawns on c4 and e4 gets 10 * 2 = 20 in
            // both sums.
            int defenders = popcount(pawn_atk[e][sq] & board->pieces[c][PAWN]);
            if (defenders > 0) {
                s->mg += v * defenders;
                s->eg += v * defenders;
            }
        }
    }
}

static void eval_bishops(const Board* board, int c, EvalSums* s) {
    int e = c ^ 1;
    Bitboard own = board->pieces[c][BB_ALL];
    Bitboard inner_files = ~(file_mask[0] | file_mask[7]);
    for (Bitboard b = board->pieces[c][BISHOP]; b; b &= b - 1) {
        int sq = lsb(b);
        int rel = relative_sq(c, sq);
        s->mg += bishop_mg[rel];
        s->eg += bishop_eg[rel];

        // Zero at six reachable squares; each one more or less is worth 5.
        int mob = 5 * popcount(bishop_attacks(sq, board->all_pieces) & ~own) - 30;
        s->mg += mob;
        s->eg += mob;

        int penalty = 0;
        if (rel == B8 || rel == G8 || rel == A7 || rel == H7)
            penalty = 100;
        else if (rel == A6 || rel == H6)
            penalty = 50;
        // The bishop is shut in by an enemy pawn diagonally in front or behind, as seen from that
        // pawn's side: for White, a7 with a black pawn on b6, or b8 with one on c7. The file mask
        // drops the rook-file pawn, so one on a7 does not count against a bishop on b8.
        if (penalty && (pawn_atk[e][sq] & board->pieces[e][PAWN] & inner_files)) {
            s->mg -= penalty;
            s->eg -= penalty;
            continue;
        }

        // A bishop behind its own centre pawn that cannot advance.
        int d2 = relative_sq(c, D2), e2 = relative_sq(c, E2);
        // The blocker may be of either colour. For Black, relative_sq turns the pattern into c8,
        // d7 and d6, and step_ahead moves down the board.
        if ((rel == C1 && (board->pieces[c][PAWN] & sq_bit[d2]) &&
             (board->all_pieces & sq_bit[step_ahead(c, d2)])) ||
            (rel == F1 && (board->pieces[c][PAWN] & sq_bit[e2]) &&
             (board->all_pieces & sq_bit[step_ahead(c, e2)])))
            s->mg -= 50;
    }
}

static void eval_rooks(const Board* board, int c, EvalSums* s) {
    int e = c ^ 1;
    Bitboard own = board->pieces[c][BB_ALL];
    int king_file = file_of(board->king_sq[e]);
    int own_king = relative_sq(c, board->king_sq[c]);
    for (Bitboard b = board->pieces[c][ROOK]; b; b &= b - 1) {
        int sq = lsb(b);
        int f = file_of(sq);
        int near = std::abs(f - king_file);
        s->mg += rook_mg_by_file[f];

        // An own pawn on the file rules out the bonuses, wherever it stands relative to the rook.
        // Otherwise the middlegame bonus grows as the file nears the enemy king: with that king
        // one file away, an open file gives 20 and a half-open one 10.
        if (board->pieces[c][PAWN] & file_mask[f]) {
            s->mg -= 10;
            s->eg -= 10;
        } else if (board->pieces[e][PAWN] & file_mask[f]) {
            s->mg += near == 0 ? 20 : near == 1 ? 10 : 0;
        } else {
            s->eg += 10;
            s->mg += near == 0 ? 30 : near == 1 ? 20 : 10;
        }

        if (on_seventh(board, c, sq)) {
            s->mg += 20;
            s->eg += 40;
        }

        int n = popcount(rook_attacks(sq, board->all_pieces) & ~own);
        // Both are zero at seven squares, and each square weighs twice as much in the endgame.
        s->mg += 2 * n - 14;
        s->eg += 4 * n - 28;

        int rel = relative_sq(c, sq);
        // The rook is boxed into the corner by its own king, as with a king on g1 and a rook on
        // h1. A castled rook on f1 does not match.
        if (((rel == A1 || rel == B1 || rel == A2) && (own_king == B1 || own_king == C1)) ||
            ((rel == H1 || rel == G1 || rel == H2) && (own_king == F1 || own_king == G1)))
            s->mg -= 50;
    }
}

static void eval_queens(const Board* board, int c, EvalSums* s) {
    int ek = board->king_sq[c ^ 1];
    for (Bitboard b = board->pieces[c][QUEEN]; b; b &= b - 1) {
        int sq = lsb(b);
        int rel = relative_sq(c, sq);
        // Squares from A1 upward are the side's own back rank, since row 7 comes last in the
        // numbering.
        if (rel >= A1) s->mg -= 5;
        s->eg += queen_eg[rel];

        if (on_seventh(board, c, sq)) {
            s->mg += 10;
            s->eg += 20;
        }

        // File and row steps are added, so the distance runs from 1 to 14 and the term from +9
        // down to -4: a far queen costs points.
        int d = std::abs(file_of(sq) - file_of(ek)) + std::abs(row_of(sq) - row_of(ek));
        s->mg += 10 - d;
        s->eg += 10 - d;
    }
}

BR_POPCOUNT_CLONES void eval_sums(const Board* board, EvalSums* sums) {
    EvalSums s = {0, 0};
    for (int c = WHITE; c <= BLACK; c++) {
        int e = c ^ 1;
        s.mg += board->material[c];
        s.eg += board->material[c];

        // The shelter term is zero or negative, and it applies only while the opponent has a queen
        // and enough other material to exploit it.
        if (is_dangerous(board, e)) s.mg += king_shelter(board, c);

        eval_knights(board, c, &s);
        eval_bishops(board, c, &s);
        eval_rooks(board, c, &s);
        eval_queens(board, c, &s);

        int k = relative_sq(c, board->king_sq[c]);
        s.mg += king_mg[k];
        s.eg += king_eg[k];

        Bitboard bishops = board->pieces[c][BISHOP];
        // Tests square colours rather than the number of bishops: two on the same colour earn
        // nothing.
        if ((bishops & LIGHT_SQUARES) && (bishops & DARK_SQUARES)) {
            s.mg += 50;
            s.eg += 50;
        }

        // Runs after each side: White 1000 becomes -1000, Black's 900 makes it -100, and the
        // second flip gives 100. A term added inside the loop must therefore be from c's own view.
        s.mg = -s.mg;
        s.eg = -s.eg;
    }

    // These two add values signed for White, so they must stay after the last sign flip.
    eval_pawns(board, &s);
    eval_king_attack(board, &s);
    *sums = s;
}

int evaluate(const Board* board) {
    BR_ASSERT(board != nullptr);
    EvalSums s;
    eval_sums(board, &s);
    // A phase below zero would give the middlegame more than full weight and the endgame a
    // negative one.
    int p = board->phase < 0 ? 0 : board->phase;
    // Phase 0 yields the pure middlegame sum and max_phase the pure endgame sum. Halfway, 80 and
    // 20 blend to 50. Division truncates toward zero, so a sum and its negation give opposite
    // scores.
    int score = (s.eg * p + s.mg * (max_phase - p)) / max_phase;
    return board->color == WHITE ? score : -score;
}
