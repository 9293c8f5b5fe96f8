// Bitbase library: answers the engine's two-function probe interface from Gaviota tablebases.
// It prints nothing: the engine's standard output is the GUI's protocol channel.
#include <dirent.h>
#include <cstdint>
#include <cstring>
#include <gtb-probe.h>

namespace {

constexpr int NOT_AVAILABLE = 99999;
constexpr int WIN_BASE = 5000;
// Gaviota rounds a smaller cache down to one block, which makes random probes crawl;
// a megabyte holds the whole 3-piece set and most of the working set of a 4-piece search.
constexpr size_t MIN_CACHE = 1 << 20;
const char* const DEBIAN_TABLES = "/usr/share/gaviotatb/gtb4";

const char** tb_paths = nullptr;
bool tb_ready = false;

void release_tables() {
    if (tb_ready) {
        tbcache_done();
        tb_done();
        tb_ready = false;
    }
    if (tb_paths) tb_paths = tbpaths_done(tb_paths);
}

// Unloading the library must leave nothing behind, whether or not the engine loads it again.
struct Cleanup {
    ~Cleanup() { release_tables(); }
} cleanup;

bool holds_cp4_tables(const char* dir) {
    DIR* d = opendir(dir);
    if (!d) return false;
    bool found = false;
    static const char suffix[] = ".gtb.cp4";
    const size_t suffix_len = sizeof suffix - 1;
    while (const dirent* e = readdir(d)) {
        size_t len = strlen(e->d_name);
        if (len > suffix_len && !strcmp(e->d_name + len - suffix_len, suffix)) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

bool adjacent(int a, int b) {
    int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
    return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

// Interface piece codes: white king 1, queen 2, rook 3, bishop 4, knight 5, pawn 6; black +6.
unsigned char gaviota_piece(int code) {
    static const unsigned char type[6] = {tb_KING, tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT, tb_PAWN};
    return type[(code - 1) % 6];
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void load_egbb_5men(const char* main_path, int32_t cache_size,
                                                            int32_t load_type) {
    // Gaviota reads its files on demand through the cache: there is nothing to preload.
    (void)load_type;
    // The user's folder comes first; Debian's 3-piece set fills in what it lacks.
    const char** paths = tbpaths_init();
    if (paths && main_path && main_path[0] && holds_cp4_tables(main_path)) paths = tbpaths_add(paths, main_path);
    if (paths) paths = tbpaths_add(paths, DEBIAN_TABLES);
    if (!paths) return;
    size_t cache = cache_size > 0 ? size_t(cache_size) : MIN_CACHE;
    // All of the cache serves distance-to-mate probes, the only kind made here.
    if (tb_ready) {
        // Gaviota cannot be shut down and initialised again in one process, and its restart
        // takes the new folders only on the second call: the first still answers from the
        // files found before.
        tb_restart(0, tb_CP4, paths);
        tb_restart(0, tb_CP4, paths);
        tbcache_restart(cache, 0);
    } else {
        tb_init(0, tb_CP4, paths);
        tbcache_init(cache, 0);
    }
    if (tb_paths) tbpaths_done(tb_paths);
    tb_paths = paths;
    tb_ready = true;
}

__attribute__((visibility("default"))) int32_t probe_egbb_5men(int32_t player, int32_t w_king, int32_t b_king,
                                                                int32_t piece1, int32_t square1, int32_t piece2,
                                                                int32_t square2, int32_t piece3, int32_t square3) {
    if (!tb_ready || (player != 0 && player != 1)) return NOT_AVAILABLE;
    if (w_king < 0 || w_king > 63 || b_king < 0 || b_king > 63 || adjacent(w_king, b_king)) return NOT_AVAILABLE;

    unsigned w_sq[6], b_sq[6];
    unsigned char w_pc[6], b_pc[6];
    int nw = 0, nb = 0;
    w_sq[nw] = unsigned(w_king);
    w_pc[nw++] = tb_KING;
    b_sq[nb] = unsigned(b_king);
    b_pc[nb++] = tb_KING;
    uint64_t occupied = (uint64_t(1) << w_king) | (uint64_t(1) << b_king);

    const int32_t piece[3] = {piece1, piece2, piece3};
    const int32_t square[3] = {square1, square2, square3};
    for (int i = 0; i < 3; i++) {
        int code = piece[i], sq = square[i];
        if (code == 0) continue;
        if (code < 2 || code > 12 || code == 7 || sq < 0 || sq > 63) return NOT_AVAILABLE;
        uint64_t bit = uint64_t(1) << sq;
        if (occupied & bit) return NOT_AVAILABLE;
        occupied |= bit;
        unsigned char pc = gaviota_piece(code);
        if (pc == tb_PAWN && (sq < 8 || sq > 55)) return NOT_AVAILABLE;
        if (code < 7) {
            w_sq[nw] = unsigned(sq);
            w_pc[nw++] = pc;
        } else {
            b_sq[nb] = unsigned(sq);
            b_pc[nb++] = pc;
        }
    }
    w_sq[nw] = tb_NOSQUARE;
    w_pc[nw] = tb_NOPIECE;
    b_sq[nb] = tb_NOSQUARE;
    b_pc[nb] = tb_NOPIECE;

    // The interface carries no castling rights and no en-passant square.
    unsigned info = tb_UNKNOWN, plies = 0;
    if (!tb_probe_hard(unsigned(player), tb_NOSQUARE, tb_NOCASTLE, w_sq, b_sq, w_pc, b_pc, &info, &plies))
        return NOT_AVAILABLE;
    if (info == tb_DRAW) return 0;
    if (info != tb_WMATE && info != tb_BMATE) return NOT_AVAILABLE;
    int value = WIN_BASE - int(plies);
    if (value < 1) value = 1;
    bool mover_wins = (info == tb_WMATE) == (player == 0);
    return mover_wins ? value : -value;
}

}
