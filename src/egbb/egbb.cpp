#include "egbb/egbb.h"

#include <climits>
#include <dlfcn.h>
#include "board/move.h"
#include "search/search.h"
#include "shell/settings.h"
#include "shell/util.h"

using LoadFunction = void (*)(const char* main_path, int32_t cache_size, int32_t load_type);
using ProbeFunction = int32_t (*)(int32_t player, int32_t w_king, int32_t b_king, int32_t piece1,
                                  int32_t square1, int32_t piece2, int32_t square2, int32_t piece3,
                                  int32_t square3);

bool egbb_loaded = false;
static void* egbb_handle = nullptr;
static ProbeFunction egbb_probe_fn = nullptr;

// Scores beyond this are mates: no probe can improve on them.
static const int MATE_LIMIT = 29744;
static const int BITBASE_BASE = 5000;

const char* egbb_library_name() {
    return sizeof(void*) == 8 ? "egbbso64.so" : "egbbso.so";
}

int egbb_load(const char* main_path, int64_t cache_size, int load_type) {
    BR_ASSERT(main_path != NULL);
    BR_ASSERT(cache_size >= 0);
    BR_ASSERT(load_type != EGBB_OFF);
    if (egbb_loaded) {
        report_error("Bitbases are already loaded");
        return 0;
    }
    char name[TEXT_SIZE];
    copy_string(name, main_path, sizeof name);
    append_string(name, egbb_library_name(), sizeof name);
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        report_error("Can't load egbb library %s", name);
        return 0;
    }
    auto load_fn = reinterpret_cast<LoadFunction>(dlsym(handle, "load_egbb_5men"));
    if (!load_fn) {
        dlclose(handle);
        report_error("Can't find bitbase load function");
        return 0;
    }
    auto probe_fn = reinterpret_cast<ProbeFunction>(dlsym(handle, "probe_egbb_5men"));
    if (!probe_fn) {
        dlclose(handle);
        report_error("Can't find bitbase probe function");
        return 0;
    }
    // The interface carries the cache size as a signed 32-bit byte count.
    int32_t cache = cache_size > INT32_MAX ? INT32_MAX : int32_t(cache_size);
    load_fn(main_path, cache, load_type);
    egbb_handle = handle;
    egbb_probe_fn = probe_fn;
    egbb_loaded = true;
    return 1;
}

void egbb_unload() {
    if (!egbb_loaded) return;
    dlclose(egbb_handle);
    egbb_handle = nullptr;
    egbb_probe_fn = nullptr;
    egbb_loaded = false;
}

int egbb_probe(int player, int w_king, int b_king, int piece1, int square1, int piece2, int square2,
               int piece3, int square3) {
    BR_ASSERT(egbb_loaded);
    return egbb_probe_fn(player, w_king, b_king, piece1, square1, piece2, square2, piece3, square3);
}

// The library counts a1 = 0; this program counts a8 = 0.
static int lib_square(int sq) { return sq ^ 56; }

int egbb_probe_board(const Board* board) {
    // Library codes by piece type: queen 2, rook 3, bishop 4, knight 5, pawn 6; black adds 6.
    static const int CODE[7] = {0, 6, 5, 4, 3, 2, 0};
    int piece[3] = {0, 0, 0}, square[3] = {0, 0, 0};
    int n = 0;
    for (int c = WHITE; c <= BLACK; c++) {
        Bitboard others = board->pieces[c][BB_ALL] & ~sq_bit[board->king_sq[c]];
        for (; others; others &= others - 1) {
            if (n == 3) return EGBB_NOT_AVAILABLE;
            int sq = lsb(others);
            piece[n] = CODE[board->mailbox[sq]] + 6 * c;
            square[n] = lib_square(sq);
            n++;
        }
    }
    return egbb_probe(board->color, lib_square(board->king_sq[WHITE]), lib_square(board->king_sq[BLACK]),
                      piece[0], square[0], piece[1], square[1], piece[2], square[2]);
}

int egbb_search_probe(const Board* board, int alpha, int beta, int depth, int dist) {
    if (alpha >= MATE_LIMIT || beta <= -MATE_LIMIT || !egbb_loaded) return VAL_NONE;
    int men = popcount(board->all_pieces);
    if (men > settings.egbb_max_men) return VAL_NONE;
    if (depth < 1) {
        switch (settings.egbb_load_type) {
        case EGBB_NONE: return VAL_NONE;
        case EGBB_4MEN:
        case EGBB_SMART:
            if (men > 4) return VAL_NONE;
            break;
        case EGBB_5MEN: break;
        default: fatal_error("Invalid egbb load type");
        }
    }
    // In the first two thirds of the line the search still resolves the ending itself: probe
    // there only where a capture or a pawn move has just changed the material.
    Move last = board->posp->move;
    if (dist < (2 * (dist + depth)) / 3 && get_capt(last) == EMPTY && get_pc(last) != PAWN) return VAL_NONE;
    int r = egbb_probe_board(board);
    if (r == EGBB_NOT_AVAILABLE) return VAL_NONE;
    if (r > 0) return r + BITBASE_BASE - dist;
    if (r < 0) return r - BITBASE_BASE + dist;
    return 0;
}
