// Polyglot book reader: a file is taken only when it is whole records in key order; from the
// start position along the book's heaviest moves, each lookup finds exactly the records a scan
// of the bytes finds, every move it gives is legal, and the file is never changed.
#include <cstdint>
#include <cstdio>
#include <vector>
#include "board/makemove.h"
#include "board/movegen.h"
#include "book/polyglot.h"
#include "book/polyglot_internal.h"
#include "fuzz_support.h"
#include "notation/notation.h"
#include "shell/chess.h"

namespace {

// The total weight of the legal moves the records give the position, by a plain scan.
int64_t scanned_weight(const Board* board, const uint8_t* data, size_t size) {
    const uint64_t key = polyglot_key(board);
    int64_t total = 0;
    for (size_t at = 0; at + POLYGLOT_RECORD_SIZE <= size; at += POLYGLOT_RECORD_SIZE) {
        const PolyglotEntry e = polyglot_decode(data + at);
        if (e.key == key && polyglot_move(board, e.move) != NULLMOVE) total += e.weight;
    }
    return total;
}

Board board;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_enter_scratch_dir(argc, argv);
    fuzz_quiet_stdout();
    init_engine_tables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_file("in.bin", data, size);
    bool sound = size > 0 && size % POLYGLOT_RECORD_SIZE == 0;
    for (size_t at = POLYGLOT_RECORD_SIZE; sound && at + POLYGLOT_RECORD_SIZE <= size; at += POLYGLOT_RECORD_SIZE)
        sound = polyglot_decode(data + at - POLYGLOT_RECORD_SIZE).key <= polyglot_decode(data + at).key;
    FUZZ_CHECK((polyglot_open("in.bin") == 0) == sound);
    FUZZ_CHECK(polyglot_loaded() == sound);
    if (sound) {
        FUZZ_CHECK(polyglot_records() == int64_t(size / POLYGLOT_RECORD_SIZE));
        FUZZ_CHECK(fen_to_board(&board, INITIAL_FEN) == 0);
        for (int ply = 0; ply < 16; ply++) {
            PolyglotMoves moves;
            polyglot_find_moves(&board, &moves);
            FUZZ_CHECK(moves.total == scanned_weight(&board, data, size));
            int64_t sum = 0;
            for (int i = 0; i < moves.count; i++) {
                FUZZ_CHECK(is_legal_move(&board, moves.move[i]));
                sum += moves.weight[i];
            }
            FUZZ_CHECK(sum == moves.total);
            polyglot_list(&board);
            char choice[BOOK_CHOICE_SIZE];
            FUZZ_CHECK(polyglot_choose(&board, false, choice) != NULLMOVE || moves.total == 0);
            const Move move = polyglot_choose(&board, true, nullptr);
            if (move == NULLMOVE) break;
            FUZZ_CHECK(is_legal_move(&board, move));
            make_move(&board, move);
        }
    }
    polyglot_close();
    FUZZ_CHECK(fuzz_read_file("in.bin") == std::vector<uint8_t>(data, data + size));
    return 0;
}
