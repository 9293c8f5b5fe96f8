#include "syzygy/syzygy.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "board/movegen.h"
#include "core/util.h"

#ifdef BRINDLE_SYZYGY
#include <tbprobe.h>
#endif

int syzygy_men = 0;

namespace {

// The path the library was opened on; empty when it holds no tables.
std::string open_path;

constexpr unsigned char WDL_MAGIC[4] = {0x71, 0xE8, 0x23, 0x5D};
constexpr unsigned char DTZ_MAGIC[4] = {0xD7, 0x66, 0x0C, 0xA5};
// A table is 64-byte blocks and a 16-byte checksum: the smallest holds one block.
constexpr off_t MIN_TABLE_SIZE = 80;
constexpr int MAX_TABLE_MEN = 7;

// The men of a name the library may open ("KQvKR.rtbw"), 0 for any other name; *wdl for a
// WDL table.
int table_men(const char* name, bool* wdl) {
    const char* p = name;
    int men = 0;
    for (int side = 0; side < 2; side++) {
        if (*p++ != 'K') return 0;
        men++;
        while (*p && strchr("QRBNP", *p)) {
            p++;
            men++;
        }
        if (side == 0 && *p++ != 'v') return 0;
    }
    if (!strcmp(p, ".rtbw")) *wdl = true;
    else if (!strcmp(p, ".rtbz")) *wdl = false;
    else return 0;
    return men <= MAX_TABLE_MEN ? men : 0;
}

// Why a table file cannot be handed to the library, or null when it can. Opened without
// blocking: a FIFO named like a table would hold the library's open for good.
const char* table_fault(const std::string& file, bool wdl) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "cannot be opened";
    const char* fault = nullptr;
    struct stat st;
    unsigned char magic[4];
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) fault = "is not a regular file";
    else if (st.st_size < MIN_TABLE_SIZE || st.st_size % 64 != 16) fault = "is cut short or padded wrongly";
    else if (pread(fd, magic, sizeof magic, 0) != ssize_t(sizeof magic) ||
             memcmp(magic, wdl ? WDL_MAGIC : DTZ_MAGIC, sizeof magic) != 0)
        fault = "is not a Syzygy table";
    close(fd);
    return fault;
}

struct PathCheck {
    int tables = 0;  // WDL tables, each name once
    int men = 0;
    std::set<std::string> seen;
};

// Checks one folder and its tables; false after reporting the first fault.
bool check_folder(const std::string& folder, PathCheck* check, char* line) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        snprintf(line, SYZYGY_LINE_SIZE, "Syzygy path refused: %s does not exist", folder.c_str());
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        snprintf(line, SYZYGY_LINE_SIZE, "Syzygy path refused: %s is not a folder", folder.c_str());
        return false;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        snprintf(line, SYZYGY_LINE_SIZE, "Syzygy path refused: folder %s cannot be read", folder.c_str());
        return false;
    }
    bool ok = true;
    while (const dirent* entry = readdir(dir)) {
        bool wdl = false;
        const int men = table_men(entry->d_name, &wdl);
        if (men == 0) continue;
        const std::string file = folder + "/" + entry->d_name;
        if (const char* fault = table_fault(file, wdl)) {
            snprintf(line, SYZYGY_LINE_SIZE, "Syzygy path refused: %s %s", file.c_str(), fault);
                ok = false;
            break;
        }
        // The library takes a name from the first folder that has it.
        if (wdl && check->seen.insert(entry->d_name).second) {
            check->tables++;
            if (men > check->men) check->men = men;
        }
    }
    closedir(dir);
    return ok;
}

#ifdef BRINDLE_SYZYGY
std::mutex probe_lock;
TbRootMoves root_moves;  // large: one for the process, under probe_lock

// Runs f with the library's standard error sent to /dev/null: it reports on its own, in words an
// interface may take for a fatal error.
template <typename F>
void without_stderr(F f) {
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    f();
    fflush(stderr);
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (null >= 0) close(null);
}

// The library's tb_init: the Gaviota probing code has a function of that name too, and a program
// that links both (our test binary) would call that one by the plain name.
bool open_tables(const char* path) {
    using InitFn = bool (*)(const char*);
    static InitFn init = [] {
        void* lib = dlopen("libfathom.so.1", RTLD_LAZY | RTLD_NOLOAD);
        void* fn = lib ? dlsym(lib, "tb_init") : nullptr;
        if (lib) dlclose(lib);
        return fn ? reinterpret_cast<InitFn>(fn) : &tb_init;
    }();
    return init(path);
}

// The library counts squares from a1, we from a8: a set of squares turns upside down.
uint64_t flip(Bitboard b) { return __builtin_bswap64(b); }

struct TbPosition {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool turn;
};

TbPosition tb_position(const Board* board) {
    const Bitboard(&w)[9] = board->pieces[WHITE];
    const Bitboard(&b)[9] = board->pieces[BLACK];
    TbPosition p;
    p.white = flip(w[BB_ALL]);
    p.black = flip(b[BB_ALL]);
    p.kings = flip(w[KING] | b[KING]);
    p.queens = flip(w[QUEEN] | b[QUEEN]);
    p.rooks = flip(w[ROOK] | b[ROOK]);
    p.bishops = flip(w[BISHOP] | b[BISHOP]);
    p.knights = flip(w[KNIGHT] | b[KNIGHT]);
    p.pawns = flip(w[PAWN] | b[PAWN]);
    p.ep = board->posp->ep_sq ? unsigned(board->posp->ep_sq ^ 56) : 0;
    p.turn = board->color == WHITE;
    return p;
}
#endif

}  // namespace

bool syzygy_built() {
#ifdef BRINDLE_SYZYGY
    return true;
#else
    return false;
#endif
}

void syzygy_free() {
    syzygy_men = 0;
    if (open_path.empty()) return;
    open_path.clear();
#ifdef BRINDLE_SYZYGY
    // tb_free leaves the library in a state that its next tb_init crashes in; an empty path frees
    // the tables as well and keeps it usable (but not its TB_LARGEST, which we never read again).
    std::lock_guard<std::mutex> guard(probe_lock);
    without_stderr([] { open_tables(""); });
#endif
}

int syzygy_set_path(const char* path, char* line) {
    BR_ASSERT(path != nullptr && line != nullptr);
    line[0] = '\0';
    if (!path[0]) {
        syzygy_free();
        return 0;
    }
    if (!open_path.empty() && open_path == path) return 1;
    PathCheck check;
    const std::string all = path;
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        if (end > start && !check_folder(all.substr(start, end - start), &check, line)) {
            syzygy_free();
            return -1;
        }
        start = end + 1;
    }
    syzygy_free();
    if (check.tables == 0) {
        snprintf(line, SYZYGY_LINE_SIZE, "No Syzygy tables in %s", path);
        return 0;
    }
#ifdef BRINDLE_SYZYGY
    bool ok = false;
    {
        std::lock_guard<std::mutex> guard(probe_lock);
        without_stderr([&] { ok = open_tables(path); });
    }
    open_path = path;
    if (!ok || TB_LARGEST == 0) {
        syzygy_free();
        snprintf(line, SYZYGY_LINE_SIZE, "Syzygy path refused: the tables in %s cannot be opened", path);
        return -1;
    }
    syzygy_men = std::min(int(TB_LARGEST), check.men);
#endif
    snprintf(line, SYZYGY_LINE_SIZE, "Found %d Syzygy tables, up to %d men", check.tables, check.men);
    return 1;
}

int syzygy_probe_wdl(const Board* board) {
#ifdef BRINDLE_SYZYGY
    if (syzygy_men == 0) return -1;
    const TbPosition p = tb_position(board);
    unsigned r;
    {
        std::lock_guard<std::mutex> guard(probe_lock);
        r = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0,
                         p.ep, p.turn);
    }
    return r == TB_RESULT_FAILED ? -1 : int(r);
#else
    (void)board;
    return -1;
#endif
}

int syzygy_rank_root(const Board* board, bool rule50, Move* moves, int* wdl) {
#ifdef BRINDLE_SYZYGY
    const PosInfo* pos = board->posp;
    if (syzygy_men == 0 || pos->castle_usable != 0 || popcount(board->all_pieces) > syzygy_men) return 0;
    const TbPosition p = tb_position(board);
    const bool repeated = board_repetitions(board, 1) > 0;
    std::lock_guard<std::mutex> guard(probe_lock);
    const unsigned fifty = unsigned(pos->fifty);
    if (!tb_probe_root_dtz(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, fifty, 0,
                           p.ep, p.turn, repeated, rule50, &root_moves) &&
        !tb_probe_root_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, fifty, 0,
                           p.ep, p.turn, rule50, &root_moves))
        return 0;
    if (root_moves.size == 0) return 0;
    int best = root_moves.moves[0].tbRank;
    for (unsigned i = 1; i < root_moves.size; i++) best = std::max(best, int(root_moves.moves[i].tbRank));
    // Ranks: the maximum for a win within the fifty-move rule, less the further the next zeroing
    // move lies; a cursed win between 0 and the bound; the same mirrored for losses.
    const int bound = rule50 ? 900 : 1;
    *wdl = best >= bound ? SYZYGY_WIN : best <= -bound ? SYZYGY_LOSS : SYZYGY_DRAW;
    MoveList list;
    gen_moves(board, &list);
    int count = 0;
    for (unsigned i = 0; i < root_moves.size; i++) {
        const TbRootMove& rm = root_moves.moves[i];
        if (rm.tbRank != best) continue;
        const int from = TB_MOVE_FROM(rm.move) ^ 56;
        const int to = TB_MOVE_TO(rm.move) ^ 56;
        const int promotes = TB_MOVE_PROMOTES(rm.move);
        const int prom = promotes ? 6 - promotes : 0;
        for (int k = 0; k < list.count; k++) {
            const Move m = list.move[k];
            if (get_from(m) == from && get_to(m) == to && get_prom(m) == prom) {
                moves[count++] = m;
                break;
            }
        }
    }
    return count;
#else
    (void)board, (void)rule50, (void)moves, (void)wdl;
    return 0;
#endif
}
