/*
 * Checks a bitbase library, opened at run time with dlopen, against the answers of the Gaviota
 * probing code that the test calls directly. The suite prepares the reference tables once, while
 * each test opens its own library handle and loads it with an empty scratch folder, so the answers
 * must come from the system's table folder. Placements go to both sides in the same square
 * numbering, and the reference's winner and plies are turned into the library's score for the side
 * to move. Without BRINDLE_EGBB_LIB_DIR a single skipped test takes the place of all this.
 */
#include <gtest/gtest.h>

#ifdef BRINDLE_EGBB_LIB_DIR

#include <cstdint>
#include <dlfcn.h>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include <gtb-probe.h>
#include "support/engine_process.h"

namespace {

using LoadFunction = void (*)(const char*, int32_t, int32_t);
using ProbeFunction = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

const std::string LIBRARY = std::string(BRINDLE_EGBB_LIB_DIR) + "egbbso64.so";
const char* const DEBIAN_TABLES = "/usr/share/gaviotatb/gtb4";
// The answer for a position the library cannot score. It lies far outside the range of real
// scores, which stay within 5000 of zero.
constexpr int32_t NA = 99999;

// Squares here are the library's: a1 = 0, b1 = 1, ..., h8 = 63.
enum : int32_t { D4 = 27, D5 = 35, D7 = 51, E1 = 4, E8 = 60, D1 = 3, A7 = 48 };

struct Library {
    void* handle = nullptr;
    LoadFunction load = nullptr;
    ProbeFunction probe = nullptr;

    // RTLD_NOW makes an unresolved symbol fail here instead of at the first call, and RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later. If one of the two functions
    // is missing the result is false but the handle stays set, so close() is still needed.
    bool open() {
        handle = dlopen(LIBRARY.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        load = reinterpret_cast<LoadFunction>(dlsym(handle, "load_egbb_5men"));
        probe = reinterpret_cast<ProbeFunction>(dlsym(handle, "probe_egbb_5men"));
        return load && probe;
    }
    // Clearing the handle makes a second call harmless, which matters when a test closes the
    // library itself and TearDown closes it again. The two function pointers are left dangling
    // until the next open().
    void close() {
        if (handle) dlclose(handle);
        handle = nullptr;
    }
};

// Gaviota's own answer for a king and one more man: true with info and plies, or false.
struct Reference {
    // When this is false, info and plies carry no usable answer.
    bool known;
    unsigned info;
    unsigned plies;
};

Reference gaviota_probe(unsigned stm, unsigned wk, unsigned bk, unsigned char type, unsigned sq, bool white_man) {
    // Slot 0 is the king, slot 1 takes the extra man for one side, and the remaining "no square"
    // and "no piece" entries end each list.
    unsigned w_sq[3] = {wk, tb_NOSQUARE, tb_NOSQUARE}, b_sq[3] = {bk, tb_NOSQUARE, tb_NOSQUARE};
    unsigned char w_pc[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE}, b_pc[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
    (white_man ? w_sq : b_sq)[1] = sq;
    (white_man ? w_pc : b_pc)[1] = type;
    Reference r = {false, tb_UNKNOWN, 0};
    r.known = tb_probe_hard(stm, tb_NOSQUARE, tb_NOCASTLE, w_sq, b_sq, w_pc, b_pc, &r.info, &r.plies) &&
              (r.info == tb_DRAW || r.info == tb_WMATE || r.info == tb_BMATE);
    return r;
}

class EgbbLibrary : public testing::Test {
protected:
    static void SetUpTestSuite() {
        paths_ = tbpaths_add(tbpaths_init(), DEBIAN_TABLES);
        tb_init(0, tb_CP4, paths_);
        tbcache_init(4194304, 0);
    }
    static void TearDownTestSuite() {
        // Teardown runs in the reverse order of set-up: the cache, then the tables, then the path
        // list that tb_init was given.
        tbcache_done();
        tb_done();
        paths_ = tbpaths_done(paths_);
    }
    void SetUp() override {
        ASSERT_TRUE(tb_availability() & 1) << "Debian's 3-man Gaviota tables are missing (package gaviotatb)";
        ASSERT_TRUE(lib_.open()) << dlerror();
        lib_.load((empty_.path() + "/").c_str(), 4194304, 1);
    }
    void TearDown() override { lib_.close(); }

    static const char** paths_;
    ScratchDir empty_;
    Library lib_;
};

const char** EgbbLibrary::paths_ = nullptr;

// Comparing files and ranks apart avoids a false match across the board edge: h1 = 7 and a2 = 8
// differ by one, but their files differ by 7. A square also counts as adjacent to itself.
bool adjacent(int a, int b) { return std::abs(a % 8 - b % 8) <= 1 && std::abs(a / 8 - b / 8) <= 1; }

TEST_F(EgbbLibrary, AgreesWithGaviotaOnRandomPlacements) {
    struct Material {
        unsigned char type;
        int32_t white_code;
    };
    const Material materials[] = {{tb_QUEEN, 2}, {tb_ROOK, 3}, {tb_PAWN, 6}};
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> square(0, 63);
    int wins = 0, draws = 0, losses = 0, illegal = 0;
    for (const Material& m : materials) {
        for (bool white_man : {true, false}) {
            // The count advances only for accepted placements, so each of the six pairs of
            // material and colour gets 300 of them. With both sides to move that makes 3600
            // probes.
            for (int n = 0; n < 300;) {
                int wk = square(rng), bk = square(rng), sq = square(rng);
                if (wk == bk || sq == wk || sq == bk || adjacent(wk, bk)) continue;
                if (m.type == tb_PAWN && (sq < 8 || sq > 55)) continue;
                n++;
                // Black's codes follow White's at a distance of 6, so a black queen is 8.
                int32_t code = white_man ? m.white_code : m.white_code + 6;
                for (int stm = 0; stm < 2; stm++) {
                    SCOPED_TRACE(testing::Message() << "man " << code << " on " << sq << ", kings " << wk << " "
                                                    << bk << ", side " << stm);
                    Reference ref = gaviota_probe(unsigned(stm), unsigned(wk), unsigned(bk), m.type, unsigned(sq),
                                                  white_man);
                    int32_t got = lib_.probe(stm, wk, bk, code, sq, 0, 0, 0, 0);
                    if (!ref.known) {
                        // The side not to move is in check.
                        EXPECT_EQ(got, NA);
                        illegal++;
                    } else if (ref.info == tb_DRAW) {
                        EXPECT_EQ(got, 0);
                        draws++;
                    } else {
                        // Side 0 is White. A White mate with White to move and a Black mate with
                        // Black to move both make the two comparisons equal, so the mover wins.
                        bool mover_wins = (ref.info == tb_WMATE) == (stm == 0);
                        // 5000 - plies: a nearer mate is a larger magnitude.
                        EXPECT_EQ(got, (mover_wins ? 1 : -1) * (5000 - int32_t(ref.plies)));
                        (mover_wins ? wins : losses)++;
                    }
                }
            }
        }
    }
    // These guard the test itself: if a kind of outcome never turned up, its branch above would
    // have checked nothing.
    EXPECT_GT(wins, 0);
    EXPECT_GT(draws, 0);
    EXPECT_GT(losses, 0);
    EXPECT_GT(illegal, 0);
}

TEST_F(EgbbLibrary, KnowsWhatTheEvaluationCannot) {
    // Kd5, Pd4 against Kd7: the side to move decides whether the pawn queens.
    EXPECT_EQ(lib_.probe(0, D5, D7, 6, D4, 0, 0, 0, 0), 0);
    EXPECT_LT(lib_.probe(1, D5, D7, 6, D4, 0, 0, 0, 0), 0);
    EXPECT_GT(lib_.probe(1, D5, D7, 6, D4, 0, 0, 0, 0), -5000);
    // A quicker mate scores higher.
    int32_t near = lib_.probe(0, 40, 56, 3, 15, 0, 0, 0, 0);  // Ka6 v Ka8, Rh2: mate in one
    int32_t far = lib_.probe(0, E1, E8, 3, D1, 0, 0, 0, 0);
    EXPECT_EQ(near, 4999);
    EXPECT_GT(far, 0);
    EXPECT_LT(far, near);
}

TEST_F(EgbbLibrary, ImpossibleOrUnknownPositionsAreNotAvailable) {
    struct Case {
        const char* what;
        // Side to move, white king, black king, then up to three pairs of piece code and square; a
        // pair with code 0 is empty.
        int32_t args[9];
    };
    // The bare squares are 12 = e2, 1 = b1, 57 = b8, 7 = h1, 62 = g8 and 33 = b5.
    const Case cases[] = {
        {"adjacent kings", {0, E1, 12, 2, D4, 0, 0, 0, 0}},
        {"man on a king", {0, E1, E8, 2, E1, 0, 0, 0, 0}},
        {"kings on one square", {0, E1, E1, 0, 0, 0, 0, 0, 0}},
        {"two men on one square", {0, E1, E8, 2, D4, 9, D4, 0, 0}},
        {"white pawn on the first rank", {0, E1, E8, 6, 1, 0, 0, 0, 0}},
        {"white pawn on the last rank", {0, E1, E8, 6, 57, 0, 0, 0, 0}},
        {"black pawn on the first rank", {0, E1, E8, 12, 7, 0, 0, 0, 0}},
        {"black pawn on the last rank", {1, E1, E8, 12, 62, 0, 0, 0, 0}},
        {"a king among the men", {0, E1, E8, 1, D4, 0, 0, 0, 0}},
        {"a black king among the men", {0, E1, E8, 7, D4, 0, 0, 0, 0}},
        {"code 13", {0, E1, E8, 13, D4, 0, 0, 0, 0}},
        {"negative code", {0, E1, E8, -2, D4, 0, 0, 0, 0}},
        {"square 64", {0, E1, E8, 2, 64, 0, 0, 0, 0}},
        {"king off the board", {0, -1, E8, 2, D4, 0, 0, 0, 0}},
        {"side 2", {2, E1, E8, 2, D4, 0, 0, 0, 0}},
        {"no 4-piece table", {0, E1, E8, 2, D4, 3, A7, 0, 0}},
        {"no 5-piece table", {0, E1, E8, 2, D4, 3, A7, 9, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t* a = c.args;
        EXPECT_EQ(lib_.probe(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), NA);
    }
}

TEST_F(EgbbLibrary, ExportsOnlyTheInterface) {
    // The test program has functions of these names too. A lookup through the handle also covers
    // the library's dependencies, so null means that none of them exposes the name either.
    for (const char* name : {"tb_init", "tb_probe_hard", "tbcache_init", "tbpaths_add", "lzf_decompress"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dlsym(lib_.handle, name), nullptr);
    }
}

TEST_F(EgbbLibrary, QuietAndSafeToReloadWithAnyCache) {
    // SetUp has already opened and loaded the library, so it is closed first to let each round
    // start from a fresh open.
    lib_.close();
    testing::internal::CaptureStdout();
    for (int32_t cache : {0, -5, 1, 1048576, 4194304}) {
        SCOPED_TRACE(cache);
        ASSERT_TRUE(lib_.open());
        EXPECT_EQ(lib_.probe(0, E1, E8, 2, D1, 0, 0, 0, 0), NA);  // nothing loaded yet
        lib_.load("/nonexistent/", cache, 3);
        // -(5000 - 28): Black is mated in 28 plies. The answer must not depend on the folder,
        // which does not exist, nor on the cache size.
        EXPECT_EQ(lib_.probe(1, D5, D7, 6, D4, 0, 0, 0, 0), -4972);
        lib_.load((empty_.path() + "/").c_str(), cache, 0);
        EXPECT_EQ(lib_.probe(0, D5, D7, 6, D4, 0, 0, 0, 0), 0);
        lib_.close();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(EgbbLibrary, TablesInTheGivenFolderComeFirst) {
    // A rook table under the queen table's name shows which file answers.
    ScratchDir dir;
    std::filesystem::copy_file(std::string(DEBIAN_TABLES) + "/krk.gtb.cp4", dir.path() + "/kqk.gtb.cp4");
    lib_.load((dir.path() + "/").c_str(), 4194304, 1);
    int32_t rook = lib_.probe(0, E1, E8, 3, D1, 0, 0, 0, 0);
    // Same squares as the rook probe. A genuine queen table may give another distance to mate, so
    // equal scores show that the copied file was read.
    int32_t queen = lib_.probe(0, E1, E8, 2, D1, 0, 0, 0, 0);
    EXPECT_EQ(queen, rook);
    EXPECT_EQ(lib_.probe(1, D5, D7, 6, D4, 0, 0, 0, 0), -4972);  // the rest from Debian's folder
}

}  // namespace

#else

TEST(EgbbLibrary, NotBuilt) {
    GTEST_SKIP() << "the Gaviota-backed bitbase library is built in 64-bit builds only; "
                    "this build tests the loader with stand-in libraries";
}

#endif
