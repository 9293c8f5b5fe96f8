#pragma once
// The engine driven over pipes the way a UCI interface drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "board/makemove.h"
#include "board/movegen.h"
#include "notation/notation.h"
#include "shell/game_support.h"
#include "support/engine_process.h"

// The option lines of the handshake for the values in force.
struct UciOptionsShown {
    int hash_mb = 48;
    bool own_book = true;
    std::string egbb_path = "<empty>";
    std::string load_type = "off";
    bool five_men = false;
    int cache_mb = 4;
    int search_threads = 1;
    int multipv = 1;
    int threads = 1;
    std::string book_file = "<empty>";
    bool best_move = false;
    int move_overhead = 100;
    std::string syzygy_path = "<empty>";
    bool ponder = false;
    bool analyse = false;
    bool limit_strength = false;
    int elo = 1350;
};

inline std::string uci_option_lines(const UciOptionsShown& v) {
    auto check = [](bool on) { return std::string(on ? "true" : "false"); };
    const int hash_max = BRINDLE_EXPECT_BITS == 64 ? 65536 : 2047;
#ifdef BRINDLE_SYZYGY
    const std::string syzygy_lines = "option name SyzygyPath type string default " + v.syzygy_path + "\n" +
                                     "option name SyzygyProbeDepth type spin default 1 min 1 max 100\n"
                                     "option name Syzygy50MoveRule type check default true\n"
                                     "option name SyzygyProbeLimit type spin default 7 min 0 max 7\n";
#else
    const std::string syzygy_lines;
#endif
    return "option name Hash type spin default " + std::to_string(v.hash_mb) + " min 1 max " +
           std::to_string(hash_max) + "\n" +
           "option name Threads type spin default " + std::to_string(v.search_threads) + " min 1 max 256\n" +
           "option name MultiPV type spin default " + std::to_string(v.multipv) + " min 1 max 256\n" +
           "option name Clear Hash type button\n"
           "option name OwnBook type check default " + check(v.own_book) + "\n" +
           "option name Egbb Path type string default " + v.egbb_path + "\n" +
           "option name Egbb Load Type type combo default " + v.load_type +
           " var 4men var 5men var smart var none var off\n" +
           "option name Egbb Five Men type check default " + check(v.five_men) + "\n" +
           "option name Egbb Cache type spin default " + std::to_string(v.cache_mb) + " min 1 max 2047\n" +
           "option name Perft Threads type spin default " + std::to_string(v.threads) + " min 1 max 1024\n" +
           "option name BookFile type string default " + v.book_file + "\n" +
           "option name BookBestMove type check default " + check(v.best_move) + "\n" +
           syzygy_lines +
           "option name Move Overhead type spin default " + std::to_string(v.move_overhead) + " min 0 max 5000\n" +
           "option name Ponder type check default " + check(v.ponder) + "\n" +
           "option name UCI_AnalyseMode type check default " + check(v.analyse) + "\n" +
           "option name UCI_Chess960 type check default false\n" +
           "option name UCI_LimitStrength type check default " + check(v.limit_strength) + "\n" +
           "option name UCI_Elo type spin default " + std::to_string(v.elo) + " min 1350 max 2000\n";
}

inline const std::string UCI_ID = "id name Brindle 1.0\nid author the Brindle developers\n";

// A fresh engine in its own directory with `config` as brindle.conf (one perft thread unless it
// says otherwise, so that the option lines do not depend on the machine), past its uciok.
struct UciEngine {
    ScratchDir dir;
    std::unique_ptr<EngineProcess> engine;
    std::string handshake;  // the output after the start-up report, up to uciok

    explicit UciEngine(const std::string& config = "threads = 1\n") {
        dir.write("brindle.conf", config);
        engine = std::make_unique<EngineProcess>(dir.path());
        engine->send("uci\n");
        handshake = after_startup(engine->read_until("uciok\n"));
        EXPECT_NE(handshake, "") << "no uciok";
    }

    void send(const std::string& text) { engine->send(text); }
    // Everything the engine prints up to the readyok of an isready sent now.
    std::string sync() {
        engine->send("isready\n");
        const std::string out = engine->read_until("readyok\n");
        EXPECT_NE(out, "") << "no readyok";
        return out.substr(0, out.size() - std::string("readyok\n").size());
    }
    // Everything up to and with the next bestmove line, "" when none comes in time.
    std::string until_bestmove(int timeout_ms = 20000) {
        const std::string head = engine->read_until("bestmove ", timeout_ms);
        if (head.empty()) return "";
        const std::string rest = engine->read_until("\n", 2000);
        return rest.empty() ? "" : head + rest;
    }
    EngineResult quit() {
        engine->send("quit\n");
        return engine->wait();
    }
};

// The words of the last line of `text` that starts with `head`; empty when none does.
inline std::vector<std::string> last_line_words(const std::string& text, const std::string& head) {
    std::vector<std::string> words;
    size_t at = std::string::npos;
    for (size_t from = 0; (from = text.find(head, from)) != std::string::npos; from++)
        if (from == 0 || text[from - 1] == '\n') at = from;
    if (at == std::string::npos) return words;
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t p = 0;
    while ((p = line.find_first_not_of(' ', p)) != std::string::npos) {
        size_t q = line.find(' ', p);
        if (q == std::string::npos) q = line.size();
        words.push_back(line.substr(p, q - p));
        p = q;
    }
    return words;
}

// One "info depth" line.
struct InfoLine {
    int depth = 0;
    std::string score;  // "cp 35", "mate 2"
    uint64_t nodes = 0;
    std::vector<std::string> pv;
};

// The info depth lines of `text`, in order.
inline std::vector<InfoLine> info_lines(const std::string& text) {
    std::vector<InfoLine> lines;
    size_t at = 0;
    while ((at = text.find("info depth ", at)) != std::string::npos) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        std::vector<std::string> words;
        for (size_t p = 0; (p = line.find_first_not_of(' ', p)) != std::string::npos;) {
            const size_t q = std::min(line.find(' ', p), line.size());
            words.push_back(line.substr(p, q - p));
            p = q;
        }
        InfoLine info;
        for (size_t k = 1; k + 1 < words.size(); k++) {
            if (words[k] == "depth") info.depth = std::stoi(words[k + 1]);
            else if (words[k] == "score") info.score = words[k + 1] + " " + words[k + 2];
            else if (words[k] == "nodes") info.nodes = std::stoull(words[k + 1]);
            else if (words[k] == "pv") {
                info.pv.assign(words.begin() + long(k) + 1, words.end());
                break;
            }
        }
        lines.push_back(info);
        at = end;
    }
    return lines;
}

// The move of a "bestmove M [ponder P]" text, and its ponder move.
inline std::string bestmove_of(const std::string& text, std::string* ponder = nullptr) {
    const std::vector<std::string> words = last_line_words(text, "bestmove ");
    if (ponder) *ponder = words.size() >= 4 && words[2] == "ponder" ? words[3] : "";
    return words.size() >= 2 ? words[1] : "";
}

// The FEN after coordinate `moves` from `fen`; "" when one is not legal.
inline std::string fen_after(const std::string& fen, const std::vector<std::string>& moves) {
    auto game = game_from_fen(fen.c_str());
    for (const std::string& text : moves) {
        const Move m = move_from_str(&game->board, text.c_str());
        if (m == NULLMOVE || m == MOVE_ERROR) return "";
        make_move(&game->board, m);
    }
    char out[TEXT_SIZE];
    board_to_fen(&game->board, out);
    return out;
}

// True when the coordinate `moves` are legal one after another from `fen`.
inline bool legal_line(const std::string& fen, const std::vector<std::string>& moves) {
    return !moves.empty() && fen_after(fen, moves) != "";
}
