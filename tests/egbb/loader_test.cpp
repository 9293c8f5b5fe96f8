/*
 * Exercises the bitbase loader and the search's probe rule against small fixture libraries. The
 * fixture class loads a recording library and hands back its state, through which a test sets the
 * result of the next probe and reads the arguments and call counts the engine produced. The
 * earlier tests cover loading, refusal, unloading and reloading; the later ones put a FEN on a
 * board and run the rule through bitbase_score. The loaded library and the settings are shared by
 * the whole process, so TearDown resets both.
 */
#include <gtest/gtest.h>

#include <climits>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "../egbb/fixtures/recorder.h"
#include "board/attacks.h"
#include "board/move.h"
#include "core/settings.h"
#include "egbb/egbb.h"
#include "notation/notation.h"
#include "search/rules.h"
#include "search/search.h"
#include "support/engine_process.h"

namespace fs = std::filesystem;

namespace {

const std::string FIXTURES = BRINDLE_EGBB_FIXTURES;
const std::string RECORDER = FIXTURES + "recorder/";

std::string library_in(const std::string& dir) { return dir + egbb_library_name(); }

// The search's bitbase rule: the node's score, or VAL_NONE when the node goes on.
int bitbase_score(const Board* board, int alpha, int beta, int depth, int dist) {
    int result = 0;
    return bitbase_rule(board, dist, depth, alpha, beta, &result) ? result : VAL_NONE;
}

bool library_is_mapped(const std::string& dir) {
    // The loader's look at a FIFO would wait for a writer.
    if (!fs::is_regular_file(library_in(dir))) return false;
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
    // load it. The handle adds a reference, which must be dropped or a later unload would leave
    // the library mapped.
    void* h = dlopen(library_in(dir).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

class EgbbLoader : public testing::Test {
protected:
    void SetUp() override { saved_ = settings; }
    void TearDown() override {
        // A library left loaded would make the next test's egbb_load fail as already loaded.
        egbb_unload();
        settings = saved_;
    }

    // Loads the recording library and returns what it saw.
    RecorderState* load_recorder(int64_t cache = 4194304, int load_type = EGBB_4MEN) {
        if (egbb_load(RECORDER.c_str(), cache, load_type) != 0) return nullptr;
        void* h = dlopen(library_in(RECORDER).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return nullptr;
        auto state_fn = reinterpret_cast<RecorderStateFunction>(dlsym(h, "recorder_state"));
        // The loader still holds its own reference, so the function and the state it returns stay
        // valid until egbb_unload.
        dlclose(h);
        return state_fn ? state_fn() : nullptr;
    }

    Settings saved_;
};

TEST_F(EgbbLoader, LibraryFileNameFollowsTheBuild) {
    EXPECT_STREQ(egbb_library_name(), BRINDLE_EXPECT_BITS == 64 ? "egbbso64.so" : "egbbso.so");
}

TEST_F(EgbbLoader, FailuresAreReportedAndLeaveNothingLoaded) {
    struct Case {
        std::string dir;
        std::string err;
    };
    // Stand-ins under the library's name: a text file, a folder, and a plain file as the folder.
    ScratchDir scratch;
    const std::string name = egbb_library_name();
    fs::create_directory(scratch.path() + "/text");
    scratch.write("text/" + name, "not a library\n");
    fs::create_directories(scratch.path() + "/folder/" + name);
    scratch.write("file", "");
    fs::create_directory(scratch.path() + "/fifo");
    // A blocking open of a FIFO waits for its other end, so opening this one before checking its
    // type would hang the test.
    ASSERT_EQ(mkfifo((scratch.path() + "/fifo/" + name).c_str(), 0644), 0);
    const auto cannot_load = [&](const std::string& dir, const std::string& why) {
        return "Can't load egbb library " + dir + name + ": " + why + "\n";
    };
    const std::string text_dir = scratch.path() + "/text/", folder_dir = scratch.path() + "/folder/";
    const std::string file_dir = scratch.path() + "/file/", needs_dir = FIXTURES + "needs_dependency/";
    const std::string fifo_dir = scratch.path() + "/fifo/";
    // The last two load as libraries but lack one entry point, so the loader has to close them
    // again after the failed lookup.
    const std::vector<Case> cases = {
        {"/nonexistent/egbb/", cannot_load("/nonexistent/egbb/", "does not exist")},
        {text_dir, cannot_load(text_dir, "not a loadable library")},
        {folder_dir, cannot_load(folder_dir, "not a regular file")},
        {fifo_dir, cannot_load(fifo_dir, "not a regular file")},
        {file_dir, cannot_load(file_dir, "Not a directory")},
        {needs_dir, cannot_load(needs_dir, "lacks a library it depends on")},
        {FIXTURES + "only_probe/", "Can't find bitbase load function\n"},
        {FIXTURES + "only_load/", "Can't find bitbase probe function\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        testing::internal::CaptureStderr();
        EXPECT_EQ(egbb_load(c.dir.c_str(), 4194304, EGBB_4MEN), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_FALSE(egbb_loaded);
        EXPECT_FALSE(library_is_mapped(c.dir));
    }
}

TEST_F(EgbbLoader, HandsOverPathCacheAndLoadTypeOnce) {
    RecorderState* state = load_recorder(8388608, EGBB_SMART);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(egbb_loaded);
    EXPECT_EQ(state->loads, 1);
    EXPECT_EQ(std::string(state->path), RECORDER);
    EXPECT_EQ(state->cache_size, 8388608);
    EXPECT_EQ(state->load_type, EGBB_SMART);

    // A second load keeps the first library and its settings.
    testing::internal::CaptureStderr();
    EXPECT_EQ(egbb_load(RECORDER.c_str(), 1048576, EGBB_5MEN), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bitbases are already loaded\n");
    EXPECT_TRUE(egbb_loaded);
    EXPECT_EQ(state->loads, 1);
    EXPECT_EQ(state->load_type, EGBB_SMART);

    // From here state points into an unmapped library and must not be read until load_recorder
    // replaces it.
    egbb_unload();
    EXPECT_FALSE(egbb_loaded);
    EXPECT_FALSE(library_is_mapped(RECORDER));
    // Unloading with nothing loaded must do nothing; TearDown relies on this after tests that have
    // already unloaded.
    egbb_unload();

    // Loaded afresh after an unload: the library starts from its initial state.
    state = load_recorder();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->loads, 1);
}

// The library is loaded through its open descriptor. One that cannot be unloaded keeps the
// name it was loaded under; the next library, opened under the same number, is still itself.
TEST_F(EgbbLoader, LibraryThatStaysLoadedIsNotTakenForTheNext) {
    const std::string resident = FIXTURES + "resident/";
    ASSERT_EQ(egbb_load(resident.c_str(), 4194304, EGBB_4MEN), 0);
    egbb_unload();
    // The case only arises if the old library is still mapped when the recorder is loaded, so
    // check that first.
    ASSERT_TRUE(library_is_mapped(resident));
    ASSERT_EQ(egbb_load(RECORDER.c_str(), 4194304, EGBB_4MEN), 0);
    void* h = dlopen(library_in(RECORDER).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(egbb_probe_fn), dlsym(h, "probe_egbb_5men"));
    dlclose(h);
}

TEST_F(EgbbLoader, CacheBeyondTheInterfaceIsClamped) {
    // 3 << 30 is 3221225472, above INT32_MAX (2147483647); the cast comes first because the shift
    // would overflow an int.
    RecorderState* state = load_recorder(int64_t(3) << 30);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->cache_size, INT32_MAX);
}

// The arguments the engine passes, in the library's numbering (a1 = 0).
TEST_F(EgbbLoader, ProbeArgumentsOrderAndMirrorThePieces) {
    struct Case {
        const char* fen;
        std::vector<int32_t> args;
    };
    // Each row holds the side to move (0 for White), White's king, Black's king, then piece and
    // square pairs padded with zeros. White's pieces run from 2 for a queen to 6 for a pawn and
    // Black's are 6 higher, so a black rook is 9. Within a colour the higher rank comes first,
    // then the lower file: a8 (56) before h7 (55), a2 (8) before h2 (15).
    const std::vector<Case> cases = {
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", {0, 4, 60, 2, 3, 0, 0, 0, 0}},
        {"r3k3/8/8/8/8/8/8/4K3 b - - 0 1", {1, 4, 60, 9, 56, 0, 0, 0, 0}},
        {"8/8/8/3k4/8/8/8/4K3 b - - 0 1", {1, 4, 35, 0, 0, 0, 0, 0, 0}},
        // White first although Black's man has the lower square; c7 comes before b1.
        {"7k/2P5/8/8/8/8/8/1N2K1b1 w - - 0 1", {0, 4, 63, 6, 50, 5, 1, 10, 6}},
        {"6k1/8/8/4p3/8/8/R6Q/K7 b - - 0 1", {1, 0, 62, 3, 8, 2, 15, 12, 36}},
        {"n5k1/7p/8/8/8/8/8/B3K3 w - - 0 1", {0, 4, 62, 4, 0, 11, 56, 12, 55}},
    };
    RecorderState* state = load_recorder();
    ASSERT_NE(state, nullptr);
    state->result = 17;
    settings.egbb_max_men = 5;
    static Board board;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_EQ(fen_to_board(&board, c.fen), 0);
        state->probes = 0;
        EXPECT_EQ(bitbase_score(&board, -100, 100, 1, 0), 5017);
        ASSERT_EQ(state->probes, 1);
        EXPECT_EQ(std::vector<int32_t>(state->probe[0].args, state->probe[0].args + 9), c.args);
    }
}

// Packs from into bits 0 to 5, to into bits 6 to 11, piece into bits 12 to 14 and captured from
// bit 15 up. Nothing is masked, so a value too wide for its field would spill into the next.
Move move_word(int from, int to, int piece, int captured) {
    return Move(from | (to << 6) | (piece << 12) | (captured << 15));
}

// One node as the rule sees it: the settings, the move that led there, the window and the
// library's answer, with the score and probe to expect.
struct GateCase {
    const char* what;
    bool five_men;  // the board with an extra pawn
    int max_men;
    int load_type;
    Move last;
    int alpha, beta, depth, dist;
    int32_t result;
    int want;  // VAL_NONE: the node goes on unprobed or unknown
    bool probed;
};

TEST_F(EgbbLoader, SearchRuleGatesAndScores) {
    const Move quiet = move_word(G2, G3, KING, EMPTY);
    const Move capture = move_word(D8, D7, QUEEN, ROOK);
    const Move pawn = move_word(A2, A3, PAWN, EMPTY);
    const int N = VAL_NONE;
    // A win scores 5000 + result - dist, so 20 at distance 6 gives 5014; a loss is the negative
    // and a draw stays 0. The window gates switch exactly at 29744 for alpha and -29744 for beta.
    // The last-third pair fits two thirds of depth + dist, rounded down: 22 / 3 = 7 at depth 4,
    // which distance 7 reaches, and 24 / 3 = 8 at depth 5, which it does not.
    const std::vector<GateCase> cases = {
        {"win", false, 4, EGBB_4MEN, quiet, -100, 100, 3, 6, 20, 5014, true},
        {"loss", false, 4, EGBB_4MEN, quiet, -100, 100, 3, 6, -20, -5014, true},
        {"draw", false, 4, EGBB_4MEN, quiet, -100, 100, 3, 6, 0, 0, true},
        {"unknown", false, 4, EGBB_4MEN, quiet, -100, 100, 3, 6, 99999, N, true},
        {"window outside the table", false, 4, EGBB_4MEN, quiet, -30000, 30000, 3, 6, 7, 5001, true},
        {"alpha a mate score", false, 4, EGBB_4MEN, quiet, 29744, 29800, 3, 6, 20, N, false},
        {"alpha just below", false, 4, EGBB_4MEN, quiet, 29743, 29800, 3, 6, 20, 5014, true},
        {"beta a mated score", false, 4, EGBB_4MEN, quiet, -29800, -29744, 3, 6, 20, N, false},
        {"beta just above", false, 4, EGBB_4MEN, quiet, -29800, -29743, 3, 6, 20, 5014, true},
        {"too many men", true, 4, EGBB_5MEN, quiet, -100, 100, 3, 6, 20, N, false},
        {"five men allowed", true, 5, EGBB_4MEN, quiet, -100, 100, 3, 6, 20, 5014, true},
        // At depth 0 and below the load type decides; from depth 1 on it does not.
        {"qsearch none", false, 4, EGBB_NONE, quiet, -100, 100, 0, 6, 20, N, false},
        {"depth 1 none", false, 4, EGBB_NONE, quiet, -100, 100, 1, 6, 20, 5014, true},
        {"qsearch 4-men, 4 men", false, 5, EGBB_4MEN, quiet, -100, 100, 0, 6, 20, 5014, true},
        {"qsearch 4-men, 5 men", true, 5, EGBB_4MEN, quiet, -100, 100, -2, 6, 20, N, false},
        {"qsearch smart, 5 men", true, 5, EGBB_SMART, quiet, -100, 100, 0, 6, 20, N, false},
        {"qsearch 5-men, 5 men", true, 5, EGBB_5MEN, quiet, -100, 100, -1, 6, 20, 5014, true},
        // Early in the line only after a capture or a pawn move.
        {"last third", false, 4, EGBB_4MEN, quiet, -100, 100, 4, 7, 20, 5013, true},
        {"before the last third", false, 4, EGBB_4MEN, quiet, -100, 100, 5, 7, 20, N, false},
        {"early after a capture", false, 4, EGBB_4MEN, capture, -100, 100, 6, 3, 20, 5017, true},
        {"early after a pawn move", false, 4, EGBB_4MEN, pawn, -100, 100, 6, 3, -20, -5017, true},
        {"early after a null move", false, 4, EGBB_4MEN, NULLMOVE, -100, 100, 6, 3, 20, N, false},
        {"root", false, 4, EGBB_4MEN, quiet, -100, 100, 1, 0, 1, 5001, true},
    };
    RecorderState* state = load_recorder();
    ASSERT_NE(state, nullptr);
    static Board board;
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(fen_to_board(&board, c.five_men ? "3k4/8/8/8/8/P7/6K1/2R1Q3 w - - 0 1"
                                                  : "3k4/8/8/8/8/8/6K1/2R1Q3 w - - 0 1"),
                  0);
        board.posp->move = c.last;
        settings.egbb_max_men = c.max_men;
        // The library stays loaded as EGBB_4MEN throughout; the rule reads this setting at each
        // call, so no reload is needed.
        settings.egbb_load_type = c.load_type;
        state->result = c.result;
        state->probes = 0;
        EXPECT_EQ(bitbase_score(&board, c.alpha, c.beta, c.depth, c.dist), c.want);
        // The count tells a node that was gated from one the library was asked about but did not
        // know.
        EXPECT_EQ(state->probes, c.probed ? 1 : 0);
    }

    egbb_unload();
    // The first case probed with these same arguments, position and settings, so only the unloaded
    // library can stop it now.
    EXPECT_EQ(bitbase_score(&board, -100, 100, 3, 6), N);
}

TEST_F(EgbbLoader, UnknownLoadTypeIsFatalWhenTheLoadTypeDecides) {
    // The threadsafe style starts the binary again for the death test, so the child loads the
    // recorder itself instead of inheriting it through a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RecorderState* state = load_recorder();
    ASSERT_NE(state, nullptr);
    state->result = 0;
    static Board board;
    ASSERT_EQ(fen_to_board(&board, "3k4/8/8/8/8/8/6K1/2R1Q3 w - - 0 1"), 0);
    settings.egbb_load_type = 7;
    // Depth 1 does not consult the load type, so the bad value goes unnoticed and the draw scores
    // 0.
    EXPECT_EQ(bitbase_score(&board, -100, 100, 1, 0), 0);
    EXPECT_EXIT(bitbase_score(&board, -100, 100, 0, 0), testing::ExitedWithCode(1),
                "Invalid egbb load type");
}

}  // namespace
