#include "search_support.h"

namespace {

struct ProbeRecord {
    int calls;
    int args[9];
    int result;
};
ProbeRecord record;

int fake_probe(int player, int w_king, int b_king, int piece1, int square1, int piece2,
               int square2, int piece3, int square3) {
    record.calls++;
    const int args[9] = {player, w_king, b_king, piece1, square1, piece2, square2, piece3, square3};
    for (int i = 0; i < 9; i++) record.args[i] = args[i];
    return record.result;
}

class Bitbases : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings;
        settings.egbb_max_men = 5;
        settings.egbb_load_type = EGBB_5MEN;
        egbb_probe_fn = fake_probe;
        record = ProbeRecord{};
    }
    void TearDown() override {
        egbb_probe_fn = nullptr;
        settings = saved_;
    }
    Settings saved_;
};

struct BitbaseCase {
    const char* name;
    const char* fen;
    int load_type, max_men, alpha, result;
    int calls;
    int value;  // of the quiescence node two plies from the root, VAL_NONE: not checked
};

void PrintTo(const BitbaseCase& c, std::ostream* os) { *os << c.name; }

class BitbaseRule : public Bitbases, public ::testing::WithParamInterface<BitbaseCase> {};

TEST_P(BitbaseRule, ProbeAndScore) {
    const BitbaseCase& c = GetParam();
    settings.egbb_load_type = c.load_type;
    settings.egbb_max_men = c.max_men;
    record.result = c.result;
    auto t = search_from_fen(c.fen);
    prepare_node(t.get(), 2);
    const int v = qsearch(&t->search, c.alpha, 100, 0);
    EXPECT_EQ(record.calls > 0 ? 1 : 0, c.calls);
    // A probe that knows the position counts as a hit.
    EXPECT_EQ(t->search.sd.tbhits, uint64_t(c.calls && c.result != 99999 ? 1 : 0));
    if (c.value != VAL_NONE) {
        EXPECT_EQ(v, c.value);
    }
}

const char* const KRK = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
const char* const FIVE_MEN = "4k3/p7/8/8/8/8/P7/R3K3 w - - 0 1";

const BitbaseCase bitbase_cases[] = {
    // Results lie beyond 5000, nearer wins and losses counting more.
    {"WinScore", KRK, EGBB_5MEN, 5, -100, 3, 1, 3 + 5000 - 2},
    {"LossScore", KRK, EGBB_5MEN, 5, -100, -3, 1, -3 - 5000 + 2},
    {"Draw", KRK, EGBB_5MEN, 5, -100, 0, 1, 0},
    {"UnknownPositionGoesOn", KRK, EGBB_5MEN, 5, -100, 99999, 1, VAL_NONE},
    {"LoadTypeNone", KRK, EGBB_NONE, 5, -100, 3, 0, VAL_NONE},
    {"FourMenLoadTypeWithFiveMen", FIVE_MEN, EGBB_4MEN, 5, -100, 3, 0, VAL_NONE},
    {"SmartLoadTypeWithFourMen", KRK, EGBB_SMART, 5, -100, 3, 1, 5001},
    {"FiveMenLoadTypeWithFiveMen", FIVE_MEN, EGBB_5MEN, 5, -100, 3, 1, 5001},
    {"TooManyMen", KRK, EGBB_5MEN, 2, -100, 3, 0, VAL_NONE},
    {"MateWindow", KRK, EGBB_5MEN, 5, 29744, 3, 0, VAL_NONE},
};

INSTANTIATE_TEST_SUITE_P(Cases, BitbaseRule, ::testing::ValuesIn(bitbase_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Bitbases, ArgumentsInLibraryNumbering) {
    // Black to move; white rook a1 and pawn a2, black pawn h7.
    auto t = search_from_fen("4k3/7p/8/8/8/8/P7/R3K3 b - - 0 1");
    prepare_node(t.get(), 2);
    record.result = 99999;
    qsearch(&t->search, -100, 100, 0);
    ASSERT_GE(record.calls, 1);
    // Squares counted from a1: e1 4, e8 60, a2 8, a1 0, h7 55; white pieces first, ascending
    // in this program's numbering (a2 before a1).
    const int expected[9] = {1, 4, 60, 6, 8, 3, 0, 12, 55};
    for (int i = 0; i < 9; i++) EXPECT_EQ(record.args[i], expected[i]) << i;
}

// Far from the horizon the main search probes right after a capture, whatever the load type.
TEST_F(Bitbases, MainSearchProbesAfterCapture) {
    record.result = 3;
    settings.egbb_load_type = EGBB_NONE;
    auto t = search_from_fen("4k3/8/8/8/8/8/7R/4K2r w - - 0 1");
    play(t.get(), {"Rxh1"});
    prepare_node(t.get(), 1);
    PvLine line;
    EXPECT_EQ(search(&t->search, -100, 100, 9, 1, &line), 3 + 5000 - 1);
    EXPECT_EQ(record.calls, 1);
}

TEST_F(Bitbases, InvalidLoadTypeIsFatal) {
    settings.egbb_load_type = EGBB_OFF;
    auto t = search_from_fen(KRK);
    prepare_node(t.get(), 2);
    EXPECT_EXIT(qsearch(&t->search, -100, 100, 0), ::testing::ExitedWithCode(1),
                "Invalid egbb load type");
}

}  // namespace
