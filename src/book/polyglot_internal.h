#pragma once
// What only the Polyglot reader and its tests see: the key table and the record layout.
#include <cstdint>
#include "board/move.h"

constexpr int POLYGLOT_RANDOM_COUNT = 781;
constexpr int POLYGLOT_CASTLE = 768;
constexpr int POLYGLOT_EN_PASSANT = 772;
constexpr int POLYGLOT_TURN = 780;
extern const uint64_t POLYGLOT_RANDOM[POLYGLOT_RANDOM_COUNT];

// One record: key (8), move (2), weight (2), learn (4), each highest byte first.
constexpr int POLYGLOT_RECORD_SIZE = 16;

struct PolyglotEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint32_t learn;
};

PolyglotEntry polyglot_decode(const unsigned char* record);

// The book moves of a position: legal moves in the order the book first gives them, weights of
// a move given twice added up.
struct PolyglotMoves {
    Move move[MAX_NMOVES];
    int weight[MAX_NMOVES];
    int count;
    int64_t total;
};

// The move a record's move field stands for on `board` if it is legal there, else NULLMOVE:
// to square in bits 0-5 and from square in bits 6-11 (file, then rank, from a1), the promotion
// piece in bits 12-14 (knight 1 .. queen 4), castling as the king taking its own rook.
Move polyglot_move(const Board* board, unsigned pg_move);
// The open book's moves for the position (none without a book).
void polyglot_find_moves(const Board* board, PolyglotMoves* moves);
// The weighted choice: the first move whose running weight sum passes r mod total, or with
// `best` the first of the heaviest. Weight 0 is never chosen; NULLMOVE when nothing weighs.
Move polyglot_pick(const PolyglotMoves* moves, uint64_t r, bool best);
