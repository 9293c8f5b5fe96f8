// Finds magic multipliers for the slider lookups and prints them as C++ tables
// for src/board/attacks.cpp. Not part of the build:
//   g++ -O2 -std=c++20 tools/gen_magics.cpp -o /tmp/gen_magics && /tmp/gen_magics
// Every square uses the full index width (the number of mask squares), and the
// seed is fixed, so a run always prints the same tables.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int BISHOP_DIRS[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
const int ROOK_DIRS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// Squares a8 = 0 .. h1 = 63: file = sq & 7, row = sq >> 3.
uint64_t slide(int sq, uint64_t occ, const int dirs[4][2], bool mask_only) {
    uint64_t result = 0;
    for (int d = 0; d < 4; d++) {
        int f = (sq & 7) + dirs[d][0];
        int r = (sq >> 3) + dirs[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            int nf = f + dirs[d][0];
            int nr = r + dirs[d][1];
            bool last = nf < 0 || nf > 7 || nr < 0 || nr > 7;
            if (mask_only && last) break;
            uint64_t b = uint64_t(1) << (r * 8 + f);
            result |= b;
            if (occ & b) break;
            f = nf;
            r = nr;
        }
    }
    return result;
}

uint64_t state = 0x9E3779B97F4A7C15ULL;

uint64_t next_u64() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

uint64_t sparse_random() { return next_u64() & next_u64() & next_u64(); }

uint64_t find_magic(int sq, const int dirs[4][2]) {
    uint64_t mask = slide(sq, 0, dirs, true);
    int bits = __builtin_popcountll(mask);
    int size = 1 << bits;
    std::vector<uint64_t> occ(size), atk(size), used(size);
    std::vector<int> stamp(size, -1);
    for (int j = 0; j < size; j++) {
        uint64_t o = 0, m = mask;
        for (int k = 0; m; k++, m &= m - 1)
            if (j & (1 << k)) o |= m & (0 - m);
        occ[j] = o;
        atk[j] = slide(sq, o, dirs, false);
    }
    for (int attempt = 0;; attempt++) {
        uint64_t magic = sparse_random();
        if (__builtin_popcountll((mask * magic) >> 56) < 6) continue;
        bool ok = true;
        for (int j = 0; j < size && ok; j++) {
            int idx = int((occ[j] * magic) >> (64 - bits));
            if (stamp[idx] != attempt) {
                stamp[idx] = attempt;
                used[idx] = atk[j];
            } else if (used[idx] != atk[j]) {
                ok = false;
            }
        }
        if (ok) return magic;
    }
}

void print_table(const char* name, const int dirs[4][2]) {
    std::printf("const Bitboard %s[64] = {\n", name);
    for (int sq = 0; sq < 64; sq++) {
        std::printf("%s0x%016" PRIX64 "ULL,%s", sq % 4 == 0 ? "    " : " ", find_magic(sq, dirs),
                    sq % 4 == 3 ? "\n" : "");
    }
    std::printf("};\n");
}

}  // namespace

int main() {
    print_table("bishop_magic", BISHOP_DIRS);
    print_table("rook_magic", ROOK_DIRS);
    return 0;
}
