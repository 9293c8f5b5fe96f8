/*
 * Answers book lookups from a file of 16-byte big-endian records sorted by position key. Opening
 * checks the whole file once before its stream and record count are kept in two file-level
 * variables, which the lookups share. A lookup computes the board's key in the book's own scheme,
 * binary-searches for the first record with it, and walks the run of equal keys, turning each
 * packed move into one of the board's legal moves. The weights gathered on the way then drive a
 * weighted draw, a best-move choice or a printed list. With no book open, choosing yields NULLMOVE
 * and listing prints nothing.
 */
#include "book/polyglot.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <unistd.h>
#include "board/movegen.h"
#include "book/book.h"
#include "book/polyglot_internal.h"
#include "notation/notation.h"

// The open book: a descriptor kept for the run, so that lookups read the very file that was
// checked even when another program puts a new one under the same name.
static FILE* book_fp = nullptr;
// Whole records in book_fp; set and cleared together with it, and the upper bound of each search.
static int64_t book_records = 0;

// The first byte is the most significant, whatever the host's byte order: bytes 01 02 give 258. At
// most 8 bytes fit the result.
static uint64_t read_be(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v = v << 8 | p[i];
    return v;
}

// The offsets 0, 8, 10 and 12 cover the 16 bytes of a record. The braces fill PolyglotEntry in its
// declaration order, so reordering its fields would mix them up.
PolyglotEntry polyglot_decode(const unsigned char* record) {
    return {read_be(record, 8), uint16_t(read_be(record + 8, 2)), uint16_t(read_be(record + 10, 2)),
            uint32_t(read_be(record + 12, 4))};
}

// The format numbers ranks from 1 = 0 up, we from rank 8 = 0 down.
static int polyglot_square(int sq) { return 8 * (7 - row_of(sq)) + file_of(sq); }
// Flipping the rank is its own inverse: book square 12 (e2) becomes 8 * (7 - 1) + 4 = 52, and
// polyglot_square(52) gives 12 again.
static int our_square(int pg_sq) { return 8 * (7 - (pg_sq >> 3)) + (pg_sq & 7); }

// Computed from scratch by XOR on each call, apart from the key kept in board->posp, which follows
// another scheme and can't be looked up in this book.
uint64_t polyglot_key(const Board* board) {
    uint64_t key = 0;
    for (int sq = 0; sq < 64; sq++) {
        const int type = board->mailbox[sq];
        if (type == EMPTY) continue;
        const bool white = (board->pieces[WHITE][BB_ALL] & sq_bit[sq]) != 0;
        // Each piece type has two blocks of 64 numbers, black before white. A white piece of type
        // 1 on our square 52 takes index 64 * (0 + 1) + 12 = 76.
        key ^= POLYGLOT_RANDOM[64 * (2 * (type - 1) + (white ? 1 : 0)) + polyglot_square(sq)];
    }
    // The rights a FEN would give: a rook taken on its corner ends its right here too.
    const int rights = board->posp->castle_usable;
    for (int k = 0; k < 4; k++)
        if (rights & (1 << k)) key ^= POLYGLOT_RANDOM[POLYGLOT_CASTLE + k];
    // The en-passant file counts only beside a pawn that could take, legal or not.
    const int ep = board->posp->ep_sq;
    // Square 0 is a8, which can't be an en-passant target, so 0 can stand for none.
    if (ep) {
        const int us = board->color;
        // The target lies behind the pawn that just moved two squares. With White to move and ep
        // 20 (e6), that pawn is on 28 (e5), and the squares beside it are 27 and 29. The file
        // tests below keep an edge pawn from reaching into the neighbouring row.
        const int pushed = us == WHITE ? ep + 8 : ep - 8;
        Bitboard beside = 0;
        if (file_of(pushed) > 0) beside |= sq_bit[pushed - 1];
        if (file_of(pushed) < 7) beside |= sq_bit[pushed + 1];
        if (beside & board->pieces[us][PAWN]) key ^= POLYGLOT_RANDOM[POLYGLOT_EN_PASSANT + file_of(ep)];
    }
    if (board->color == WHITE) key ^= POLYGLOT_RANDOM[POLYGLOT_TURN];
    return key;
}

// Bits 0-5 hold the target, 6-11 the origin and 12-14 the promotion: 796 is 12 to 28, our 52 to 36
// (e2e4). The result is taken from the generated list rather than built from these bits, so a
// record that fits no legal move gives NULLMOVE.
Move polyglot_move(const Board* board, unsigned pg_move) {
    const int from = our_square((pg_move >> 6) & 63);
    int to = our_square(pg_move & 63);
    const int promotion = (pg_move >> 12) & 7;
    if (promotion > 4) return NULLMOVE;
    // Tells castling from a king taking an enemy rook on its own rank. For castling the target
    // becomes the king's final square: 60 to 63 turns into 62, and 60 to 56 into 58.
    const Bitboard own = board->pieces[board->color][BB_ALL];
    // Castling is written as the king taking its own rook.
    if (board->mailbox[from] == KING && board->mailbox[to] == ROOK && (own & sq_bit[from]) && (own & sq_bit[to]) &&
        row_of(from) == row_of(to))
        to = (from & ~7) + (to > from ? 6 : 2);
    MoveList legal;
    gen_moves(board, &legal);
    // Codes 1 to 4 map to four consecutive piece types from KNIGHT up; code 0 must match the EMPTY
    // that a move without promotion carries.
    const int prom_type = promotion ? KNIGHT + promotion - 1 : EMPTY;
    for (int i = 0; i < legal.count; i++) {
        const Move m = legal.move[i];
        if (get_from(m) == from && get_to(m) == to && get_prom(m) == prom_type) return m;
    }
    return NULLMOVE;
}

// With `best` the heaviest move wins, the earliest one on a tie. Otherwise each move is drawn in
// proportion to its weight: with weights 3 and 1, r = 6 gives pick 2 and the first move, r = 7
// gives pick 3 and the second. A weight of 0 is not drawn, and a total of 0 gives NULLMOVE even
// when moves were found.
Move polyglot_pick(const PolyglotMoves* moves, uint64_t r, bool best) {
    if (moves->total <= 0) return NULLMOVE;
    if (best) {
        int chosen = 0;
        for (int i = 1; i < moves->count; i++)
            if (moves->weight[i] > moves->weight[chosen]) chosen = i;
        return moves->move[chosen];
    }
    const uint64_t pick = r % uint64_t(moves->total);
    uint64_t sum = 0;
    for (int i = 0; i < moves->count; i++) {
        sum += uint64_t(moves->weight[i]);
        if (sum > pick) return moves->move[i];
    }
    return NULLMOVE;
}

// May be called with no book open; clearing the pointer keeps a second call from closing the
// stream twice.
void polyglot_close() {
    if (book_fp) fclose(book_fp);
    book_fp = nullptr;
    book_records = 0;
}

bool polyglot_loaded() { return book_fp != nullptr; }

int64_t polyglot_records() { return book_records; }

// Reads `count` records from index `first` into `out`; the number read whole.
static int64_t read_records(FILE* fp, int64_t first, int64_t count, unsigned char* out) {
    // pread takes its own offset and leaves the file position alone. A short read is rounded down
    // to whole records (40 bytes count as 2), so 0 means that not even one was left, while -1 is a
    // read error.
    const ssize_t got = pread(fileno(fp), out, size_t(count) * POLYGLOT_RECORD_SIZE, off_t(first) * POLYGLOT_RECORD_SIZE);
    return got < 0 ? -1 : got / POLYGLOT_RECORD_SIZE;
}

// 64 KiB at a time. The buffers of this size are static to stay off the stack, so the functions
// that use them must not run in two threads at once.
constexpr int64_t CHUNK_RECORDS = 4096;

// Whole records with keys that never fall; reported otherwise.
static bool book_is_sound(FILE* fp, const char* path, int64_t records) {
    static unsigned char chunk[CHUNK_RECORDS * POLYGLOT_RECORD_SIZE];
    // No key is below 0, so the first record passes. Equal neighbours pass too, since a position
    // has one record for each of its book moves.
    uint64_t last = 0;
    for (int64_t at = 0; at < records;) {
        const int64_t want = records - at < CHUNK_RECORDS ? records - at : CHUNK_RECORDS;
        const int64_t got = read_records(fp, at, want, chunk);
        if (got <= 0) {
            if (got < 0) report_sys_error("Can't read Polyglot book %s", path);
            else report_error("Polyglot book %s got shorter while it was read: not used", path);
            return false;
        }
        for (int64_t i = 0; i < got; i++) {
            const uint64_t key = read_be(chunk + i * POLYGLOT_RECORD_SIZE, 8);
            if (key < last) {
                report_error("Polyglot book %s is not sorted by key (record %lld): not used", path,
                             (long long)(at + i + 1));
                return false;
            }
            last = key;
        }
        at += got;
    }
    return true;
}

// The previous book is closed first, so after any failure no book is open. An empty path returns
// -1 without a message.
int polyglot_open(const char* path) {
    BR_ASSERT(path != nullptr);
    polyglot_close();
    if (!path[0]) return -1;
    FILE* fp = open_regular_file(path, "rb");
    if (!fp) {
        if (errno != 0) report_sys_error("Can't open Polyglot book %s", path);
        return -1;
    }
    // Moving the file position does no harm, because the records are read by explicit offset.
    const off_t size = lseek(fileno(fp), 0, SEEK_END);
    bool sound = false;
    if (size < 0) report_sys_error("Can't read Polyglot book %s", path);
    else if (size == 0) report_error("Polyglot book %s is empty: not used", path);
    else if (size % POLYGLOT_RECORD_SIZE != 0)
        report_error("Polyglot book %s is not whole 16-byte records (%lld bytes): not used", path, (long long)size);
    else sound = book_is_sound(fp, path, size / POLYGLOT_RECORD_SIZE);
    if (!sound) {
        fclose(fp);
        return -1;
    }
    // Published only after the full check; from here polyglot_close owns the stream.
    book_fp = fp;
    book_records = size / POLYGLOT_RECORD_SIZE;
    return 0;
}

// The first record with `key` or a higher one; a read that fails ends the search past the book.
static int64_t lower_bound(uint64_t key) {
    // Records before lo have lower keys, and those from hi on have `key` or higher. An equal key
    // moves hi, which leads to the start of a run: for keys 3, 5, 5, 9 and key 5, hi goes 4, 2, 1,
    // then lo becomes 1.
    int64_t lo = 0, hi = book_records;
    unsigned char record[POLYGLOT_RECORD_SIZE];
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (read_records(book_fp, mid, 1, record) != 1) return book_records;
        if (read_be(record, 8) < key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Records that name the same move are merged into one entry. `total` must stay the exact sum of
// the weights, or polyglot_pick would draw wrongly, so a capped weight adds only its real
// increase.
static void add_move(PolyglotMoves* moves, Move move, int weight) {
    for (int i = 0; i < moves->count; i++) {
        if (moves->move[i] != move) continue;
        const int64_t sum = int64_t(moves->weight[i]) + weight;
        const int capped = sum > INT_MAX ? INT_MAX : int(sum);
        moves->total += capped - moves->weight[i];
        moves->weight[i] = capped;
        return;
    }
    // A full list drops further moves and leaves `total` as it is.
    if (moves->count == MAX_NMOVES) return;
    moves->move[moves->count] = move;
    moves->weight[moves->count++] = weight;
    moves->total += weight;
}

// Records whose move is not legal here are passed over.
void polyglot_find_moves(const Board* board, PolyglotMoves* moves) {
    moves->count = 0;
    moves->total = 0;
    if (!book_fp) return;
    const uint64_t key = polyglot_key(board);
    static unsigned char chunk[CHUNK_RECORDS * POLYGLOT_RECORD_SIZE];
    for (int64_t at = lower_bound(key); at < book_records;) {
        const int64_t want = book_records - at < CHUNK_RECORDS ? book_records - at : CHUNK_RECORDS;
        const int64_t got = read_records(book_fp, at, want, chunk);
        // A failed read ends the walk but keeps the moves already gathered.
        if (got <= 0) return;
        for (int64_t i = 0; i < got; i++) {
            const PolyglotEntry e = polyglot_decode(chunk + i * POLYGLOT_RECORD_SIZE);
            // The keys are sorted, so the first different one ends the run; if the book lacks the
            // position, that is the very first record read.
            if (e.key != key) return;
            const Move move = polyglot_move(board, e.move);
            if (move != NULLMOVE) add_move(moves, move, e.weight);
        }
        at += got;
    }
}

// A stream of its own, so that a book choice moves none of the engine's other random numbers.
static uint64_t next_random_pick() {
    static uint64_t state = 0;
    // The product is formed before the | 1, so the seed is odd and can't be 0, the value that
    // means not yet seeded.
    if (state == 0) state = uint64_t(get_ms()) * 0x9E3779B97F4A7C15ULL | 1;
    return splitmix64_next(&state);
}

// Divides by `total`, which must be above 0; polyglot_choose ensures this by calling only after a
// move was picked. `text` needs room for BOOK_CHOICE_SIZE bytes.
static void format_choice(Board* board, const PolyglotMoves* moves, char* text) {
    text[0] = '\0';
    for (int i = 0; i < moves->count; i++) {
        const double share = double(moves->weight[i]) / double(moves->total) * 100.0;
        if (share < 1.0) continue;
        char san[TEXT_SIZE], entry[TEXT_SIZE + 16];
        move_to_san(san, board, moves->move[i]);
        snprintf(entry, sizeof entry, "%s%s %.0f%%", text[0] ? ", " : "", san, share);
        append_string(text, entry, BOOK_CHOICE_SIZE);
    }
}

Move polyglot_choose(Board* board, bool best, char* choice) {
    BR_ASSERT(board != nullptr);
    if (!book_fp) return NULLMOVE;
    PolyglotMoves moves;
    polyglot_find_moves(board, &moves);
    // A best-move choice passes 0 and leaves the random stream where it was.
    const Move move = polyglot_pick(&moves, best ? 0 : next_random_pick(), best);
    if (move != NULLMOVE && choice) format_choice(board, &moves, choice);
    return move;
}

// Shows moves of weight 0 as well, though polyglot_pick does not draw them. Adding `total` before
// dividing by twice `total` rounds to nearest: weight 2 of 3 gives (400 + 3) / 6 = 67.
void polyglot_list(Board* board) {
    BR_ASSERT(board != nullptr);
    if (!book_fp) return;
    PolyglotMoves moves;
    polyglot_find_moves(board, &moves);
    printf("Polyglot book moves:\n");
    for (int i = 0; i < moves.count; i++) {
        char san[TEXT_SIZE];
        move_to_san(san, board, moves.move[i]);
        // Shares rounded to the nearest per cent.
        const int share = moves.total > 0 ? int((int64_t(moves.weight[i]) * 200 + moves.total) / (2 * moves.total)) : 0;
        printf("  %s: %d (%d%%)\n", san, moves.weight[i], share);
    }
    printf("%d book moves were found\n", moves.count);
}
