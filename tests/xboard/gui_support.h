#pragma once
// The engine driven over pipes the way a GUI drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>
#include "board/movegen.h"
#include "notation/notation.h"
#include "shell/game_support.h"
#include "support/engine_process.h"

inline int64_t wall_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A fresh engine in its own directory, switched to xboard mode and past the feature line.
struct GuiEngine {
    ScratchDir dir;
    EngineProcess engine{dir.path()};

    GuiEngine() {
        engine.send("xboard\nprotover 2\n");
        EXPECT_NE(engine.read_until("done=1\n"), "") << "no feature line";
    }
    // Everything the engine prints up to the pong of this ping.
    std::string sync(int number) {
        const std::string pong = "pong " + std::to_string(number) + "\n";
        engine.send("ping " + std::to_string(number) + "\n");
        const std::string out = engine.read_until(pong);
        EXPECT_NE(out, "") << "no " << pong;
        return out;
    }
    // The move of the next "move" line, "" when none comes in time.
    std::string next_move(std::string* before = nullptr, int timeout_ms = 10000) {
        const std::string head = engine.read_until("move ", timeout_ms);
        if (head.empty()) return "";
        if (before) *before = head.substr(0, head.size() - 5);
        const std::string rest = engine.read_until("\n", 2000);
        return rest.empty() ? "" : rest.substr(0, rest.size() - 1);
    }
};

// True when `text` is a legal move in coordinate notation in the position `fen`.
inline bool legal_in(const char* fen, const std::string& text) {
    auto game = game_from_fen(fen);
    const Move move = move_from_str(&game->board, text.c_str());
    return move != NULLMOVE && move != MOVE_ERROR;
}

// The CPU count the engine finds at start-up without a threads setting.
inline int cpu_count() {
    return int(sysconf(_SC_NPROCESSORS_ONLN));
}

// The values the option lines of protover 2 show.
struct OptionsShown {
    const char* book_mode;
    int learn;
    int logfile;
    const char* load_type;
    int five_men;
    int cache_mb;
    int threads;
    int search_threads = 1;
    int multipv = 1;
    std::string book_file = "";
    int best_move = 0;
    int limit_strength = 0;
    int elo = 1350;
};

// A combo's choices with the one in force marked.
inline std::string combo_choices(const std::vector<std::string>& words, const std::string& current) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? " " : " /// ") + (w == current ? "*" : std::string()) + w;
    return text;
}

#ifdef BRINDLE_SYZYGY
inline constexpr bool SYZYGY_BUILT = true;
#else
inline constexpr bool SYZYGY_BUILT = false;
#endif
// The egt types of the feature line: the Syzygy tables need the probing library.
inline const std::string EGT_TYPES = SYZYGY_BUILT ? "scorpio,syzygy" : "scorpio";

// The Syzygy options' lines under the default settings, when the build has them.
inline std::string syzygy_option_features(const std::string& path = "") {
    if (!SYZYGY_BUILT) return "";
    return "feature option=\"SyzygyPath -path " + path + "\"\n"
           "feature option=\"SyzygyProbeDepth -spin 1 1 100\"\n"
           "feature option=\"Syzygy50MoveRule -check 1\"\n"
           "feature option=\"SyzygyProbeLimit -spin 7 0 7\"\n";
}

// What protover 2 sends ahead of the feature line.
inline std::string option_features(const OptionsShown& v) {
    auto line = [](const std::string& body) { return "feature option=\"" + body + "\"\n"; };
    return "feature done=0\n" +
           line("Book Mode -combo" + combo_choices({"mem", "disk", "off"}, v.book_mode)) +
           line("Book Learning -check " + std::to_string(v.learn)) +
           line("Log File -check " + std::to_string(v.logfile)) +
           line("Egbb Load Type -combo" + combo_choices({"4men", "5men", "smart", "none", "off"}, v.load_type)) +
           line("Egbb Five Men -check " + std::to_string(v.five_men)) +
           line("Egbb Cache -spin " + std::to_string(v.cache_mb) + " 1 2047") +
           line("Perft Threads -spin " + std::to_string(v.threads) + " 1 1024") +
           line("Search Threads -spin " + std::to_string(v.search_threads) + " 1 256") +
           line("MultiPV -spin " + std::to_string(v.multipv) + " 1 256") +
           line("Clear Hash -button") +
           line("BookFile -file " + v.book_file) +
           line("BookBestMove -check " + std::to_string(v.best_move)) + syzygy_option_features() +
           line("UCI_LimitStrength -check " + std::to_string(v.limit_strength)) +
           line("UCI_Elo -spin " + std::to_string(v.elo) + " 1350 2000");
}

// The same under the default settings, with `threads` perft threads.
inline std::string default_option_features(int threads) {
    return option_features({"mem", 1, 0, "off", 0, 4, std::min(threads, 1024)});
}
