// A whole game against another engine from Debian, refereed by our own move generator: every
// move is checked for legality, both clocks are kept, result claims are checked against the
// rules, and a side that stops answering fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>
#include "board/makemove.h"
#include "xboard/gui_support.h"

namespace {

const char* const PEER = "/usr/games/fairymax";
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// 40 moves in 4 seconds, repeating: bullet, and the whole game well under a minute. The
// sanitizer builds think several times slower and are checked more for what they run than for
// speed: three times the time and a shorter game.
#ifdef BRINDLE_SANITIZED
constexpr int64_t PERIOD_MS = 12000;
const char* const LEVEL = "level 40 0:12 0\n";
constexpr int MAX_PLIES = 60;
#else
constexpr int64_t PERIOD_MS = 4000;
const char* const LEVEL = "level 40 0:04 0\n";
constexpr int MAX_PLIES = 200;
#endif
constexpr int PERIOD_MOVES = 40;
// Time measured through pipes on a shared and perhaps crowded machine includes the scheduling of
// three processes and of whatever else runs: a quarter of the period. A clock kept to the last
// few hundred milliseconds is measured by make soak (a benchmark), not here; the lowest clock of
// each side is printed with the game.
constexpr int64_t LATENCY_MS = PERIOD_MS / 4;

bool starts_with(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

bool is_claim(const std::string& line) {
    return starts_with(line, "1-0") || starts_with(line, "0-1") || starts_with(line, "1/2-1/2");
}

bool is_resignation(const std::string& line) {
    return line == "resign" || (is_claim(line) && line.find("resigns}") != std::string::npos);
}

struct Player {
    std::string name;
    bool ours;
    std::unique_ptr<EngineProcess> process;
    int64_t clock_ms = PERIOD_MS;
    int64_t lowest_ms = PERIOD_MS;  // of the clock after each move
    int moves = 0;
};

enum class Reply { MOVE, RESIGN, CLAIM, REFUSED, SILENT };

// Reads the player's lines until its move, a resignation, a result claim or a refusal.
Reply read_reply(Player* p, int64_t timeout_ms, std::string* text) {
    const int64_t end = wall_ms() + timeout_ms;
    for (;;) {
        const int64_t left = end - wall_ms();
        if (left <= 0) return Reply::SILENT;
        std::string line = p->process->read_until("\n", int(left));
        if (line.empty()) return Reply::SILENT;
        line.pop_back();
        *text = line;
        if (starts_with(line, "move ")) {
            *text = line.substr(5);
            return Reply::MOVE;
        }
        if (is_resignation(line)) return Reply::RESIGN;
        if (is_claim(line)) return Reply::CLAIM;
        if (starts_with(line, "Illegal move") || (p->ours && starts_with(line, "Error"))) return Reply::REFUSED;
    }
}

// The result the rules give the position ("" while the game goes on): mate, stalemate, the third
// occurrence of a position, the fifty-move rule, and kings with at most a knight or a bishop.
std::string rule_result(Board* board, const std::vector<uint64_t>& keys, int fifty) {
    MoveList list;
    gen_moves(board, &list);
    if (list.count == 0) {
        if (!board->posp->in_check) return "1/2-1/2";
        return board->color == WHITE ? "0-1" : "1-0";
    }
    if (std::count(keys.begin(), keys.end(), keys.back()) >= 3) return "1/2-1/2";
    if (fifty >= 100) return "1/2-1/2";
    bool bare = true;
    for (int c : {WHITE, BLACK}) {
        const Bitboard all = board->pieces[c][BB_ALL];
        const Bitboard minor = board->pieces[c][KING] | board->pieces[c][KNIGHT] | board->pieces[c][BISHOP];
        bare = bare && popcount(all) <= 2 && (all & ~minor) == 0;
    }
    return bare ? "1/2-1/2" : "";
}

class PeerGame : public testing::TestWithParam<bool> {};

TEST_P(PeerGame, GameOverXboard) {
    if (access(PEER, X_OK) != 0) GTEST_SKIP() << PEER << " is not installed";
    const bool ours_white = GetParam();
    ScratchDir our_dir, peer_dir;
    Player ours{"Brindle", true, std::make_unique<EngineProcess>(our_dir.path())};
    Player peer{"Fairy-Max", false, std::make_unique<EngineProcess>(peer_dir.path(), PEER)};
    Player* players[2] = {ours_white ? &ours : &peer, ours_white ? &peer : &ours};

    for (Player* p : players) {
        p->process->send("xboard\nprotover 2\n");
        ASSERT_NE(p->process->read_until(p->ours ? "done=1\n" : "feature done=1\n"), "") << p->name;
        // What XBoard sends at the start of a game (the peer does not take computer or name).
        std::string setup = std::string("new\nrandom\n") + LEVEL + "post\nhard\n";
        if (p->ours) setup += "computer\nname Fairy-Max\n";
        p->process->send(setup + "ping 1\n");
        ASSERT_NE(p->process->read_until("pong 1\n"), "") << p->name;
    }

    auto game = game_from_fen(START);
    Board* board = &game->board;
    std::vector<uint64_t> keys = {board->posp->key};
    int fifty = 0;
    std::string record, result;
    int side = WHITE;
    players[WHITE]->process->send("time " + std::to_string(PERIOD_MS / 10) + "\notim " +
                                  std::to_string(PERIOD_MS / 10) + "\ngo\n");
    for (int ply = 0; ply < MAX_PLIES; ply++) {
        Player* mover = players[side];
        Player* other = players[side ^ 1];
        SCOPED_TRACE(mover->name + " to move after:" + record);
        std::string text;
        const int64_t t0 = wall_ms();
        const Reply reply = read_reply(mover, mover->clock_ms + LATENCY_MS + 2000, &text);
        mover->clock_ms -= wall_ms() - t0;
        mover->lowest_ms = std::min(mover->lowest_ms, mover->clock_ms);
        ASSERT_NE(reply, Reply::SILENT) << "no answer in time";
        ASSERT_NE(reply, Reply::REFUSED) << text;
        ASSERT_NE(reply, Reply::CLAIM) << "false claim: " << text;
        ASSERT_GE(mover->clock_ms, -LATENCY_MS) << "time forfeit";
        if (reply == Reply::RESIGN) {
            result = side == WHITE ? "0-1" : "1-0";
            break;
        }
        const Move move = move_from_str(board, text.c_str());
        ASSERT_TRUE(move != NULLMOVE && move != MOVE_ERROR) << "illegal move " << text;
        char san[TEXT_SIZE];
        move_to_san(san, board, move);
        if (side == WHITE) record += " " + std::to_string(ply / 2 + 1) + ".";
        record += std::string(" ") + san;
        fifty = get_pc(move) == PAWN || get_capt(move) ? 0 : fifty + 1;
        make_move(board, move);
        keys.push_back(board->posp->key);
        if (++mover->moves % PERIOD_MOVES == 0) mover->clock_ms += PERIOD_MS;

        result = rule_result(board, keys, fifty);
        // At the cap the game is adjudicated: the last move is not relayed, or the engine to
        // move would answer it, perhaps with a mate that the adjudication no longer sees.
        if (result.empty() && ply + 1 == MAX_PLIES) break;
        std::string relay = text + "\n";
        if (result.empty()) {
            relay = "time " + std::to_string(std::max<int64_t>(other->clock_ms, 0) / 10) + "\notim " +
                    std::to_string(std::max<int64_t>(mover->clock_ms, 0) / 10) + "\n" + relay;
        }
        other->process->send(relay);
        if (!result.empty()) break;
        side ^= 1;
    }
    const bool adjudicated = result.empty();
    if (adjudicated) result = "1/2-1/2";
    SCOPED_TRACE("game:" + record + " " + result);

    // Both hear the result; whatever they claimed meanwhile must agree with the rules.
    for (Player* p : players) {
        p->process->send("result " + result + " {referee}\nping 2\n");
        const std::string rest = p->process->read_until("pong 2\n");
        ASSERT_NE(rest, "") << p->name << " hangs after the game";
        size_t at = 0;
        for (size_t end; (end = rest.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = rest.substr(at, end - at);
            if (!is_claim(line) || is_resignation(line)) continue;
            EXPECT_FALSE(adjudicated) << p->name << " claims " << line;
            EXPECT_TRUE(starts_with(line, (result + " ").c_str())) << p->name << " claims " << line;
        }
        p->process->send("quit\n");
    }
    EXPECT_GT(ours.moves, 0);
    EXPECT_EQ(ours.process->wait(10000).status, 0);
    printf("%s-%s:%s %s%s\n", players[WHITE]->name.c_str(), players[BLACK]->name.c_str(), record.c_str(),
           result.c_str(), adjudicated ? " (adjudicated)" : "");
    printf("Lowest clock (40 moves in %lld s): %s %lld ms, %s %lld ms\n", (long long)(PERIOD_MS / 1000),
           ours.name.c_str(), (long long)ours.lowest_ms, peer.name.c_str(), (long long)peer.lowest_ms);
}

INSTANTIATE_TEST_SUITE_P(Colours, PeerGame, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "BrindleWhite" : "BrindleBlack";
                         });

}  // namespace
