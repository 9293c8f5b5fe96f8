// The engine's main loop reading the input as its standard input: console, xboard or UCI command
// lines (the first byte chooses: 'u' starts in UCI mode, reached from the console by its uci
// command; otherwise even, as in 'x', starts in xboard mode; odd, as in 'c', at the console),
// from a fresh game each run. Lines that would make a run slow are capped (search depths, times
// and node counts, perft depths, hash sizes, search threads, analysis lines) or dropped (quit, bench), and lines that name a file
// or a folder only reach the engine when the file is a regular one in the scratch folder or does
// not exist there. Nothing of a run is left for the next: the book tree, the tables, the
// settings and the input buffer start over.
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "board/attacks.h"
#include "board/board.h"
#include "book/book.h"
#include "book/pgn.h"
#include "book/polyglot.h"
#include "core/settings.h"
#include "egbb/egbb.h"
#include "eval/eval.h"
#include "fuzz_support.h"
#include "notation/notation.h"
#include "search/hash.h"
#include "search/order.h"
#include "search/search.h"
#include "shell/chess.h"
#include "shell/lines.h"
#include "app/console.h"
#include "xboard/main_loop.h"

namespace {

// Caps that keep a run within milliseconds. Searches also end at the first poll that finds the
// input used up.
constexpr int MAX_LINES = 128;
constexpr int START_DEPTH = 2;
constexpr int MAX_DEPTH = 3;
constexpr int MOVE_MS = 20;
constexpr double MAX_CLOCK_CS = 100;  // time
constexpr double MAX_ST_SECONDS = 0.25;
constexpr double MAX_INC_SECONDS = 0.05;  // level's increment
constexpr long MAX_PERFT = 3;
constexpr double MAX_MEMORY_MB = 8;
constexpr long long MAX_TEST_SECONDS = 1;  // testpos and testsuite take whole seconds
// UCI go: a clock of a fraction of a second, few nodes.
constexpr double MAX_GO_CLOCK_MS = 200;
constexpr double MAX_GO_INC_MS = 20;
constexpr double MAX_GO_NODES = 5000;
constexpr double MAX_GO_MATE = 3;
constexpr double MAX_THREADS_SEARCHING = 2;  // cores and the Search Threads option
constexpr double MAX_LINES_SEARCHED = 4;     // the MultiPV option

const char* const GAME_PGN =
    "[Event \"Fixture\"]\n[Site \"?\"]\n[Date \"2024.01.01\"]\n[Round \"1\"]\n[White \"A\"]\n"
    "[Black \"B\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0\n\n"
    "[Event \"Fixture\"]\n[Result \"0-1\"]\n\n1. d4 d5 2. c4 e6 {a comment} 3. Nc3 (3. Nf3) Nf6 0-1\n\n"
    "[Event \"Fixture\"]\n[Result \"0-1\"]\n\n1. e4 c5 2. Nf3 d6 0-1\n";
const char* const LIST_TXT = "game.pgn\nmissing.pgn\n";
const char* const SUITE_EPD =
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1 bm Rd8#; id \"back rank\";\n"
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4 bm Qxf7#; id \"scholar\";\n";

Chess chess;
std::string scratch;
Settings start_settings;
int32_t start_rand_state;

// A leading decimal number as the engine's readers take it: blanks, a sign, digits and, when
// asked, a fraction; no digits read as 0.
double leading_value(const std::string& text, bool fraction) {
    const char* p = text.c_str();
    while (isspace((unsigned char)*p)) p++;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') p++;
    double value = 0;
    for (; isdigit((unsigned char)*p); p++) value = value * 10 + (*p - '0');
    if (fraction && *p == '.') {
        double place = 0.1;
        for (p++; isdigit((unsigned char)*p); p++, place /= 10) value += (*p - '0') * place;
    }
    return negative ? -value : value;
}

// The words of a text split at blanks, as the command parsers split them.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// The text after the first word, without its leading blanks.
std::string after_first_word(const std::string& text) {
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) return "";
    at = text.find(' ', at);
    if (at == std::string::npos) return "";
    at = text.find_first_not_of(' ', at);
    return at == std::string::npos ? "" : text.substr(at);
}

// A file the engine may open: a regular file of the scratch folder, or a plain name that
// does not exist (the engine then reports it). Never a FIFO, a device or anything outside.
bool safe_file(const std::string& name) {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0) return errno == ENOENT && name.find('/') == std::string::npos;
    if (!S_ISREG(st.st_mode)) return false;
    char* real = realpath(name.c_str(), nullptr);
    if (!real) return false;
    const std::string path = real;
    free(real);
    return path.size() > scratch.size() && path.compare(0, scratch.size(), scratch) == 0 &&
           path[scratch.size()] == '/' && path.find('/', scratch.size() + 1) == std::string::npos;
}

std::string number_text(double value) {
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

// The line the engine gets instead of `text` (a line without its end and past its first NUL);
// false when it gets none.
bool rewrite_line(const std::string& text, std::string* out) {
    *out = text;
    const std::vector<std::string> words = words_of(text);
    if (words.empty()) return true;
    const std::string& cmd = words[0];
    // The console passes commands the rest of the line after the blank that ends the word.
    const size_t word_end = text.find(' ', text.find_first_not_of(' '));
    const std::string param = word_end == std::string::npos ? "" : text.substr(word_end + 1);
    const std::string arg = words.size() > 1 ? words[1] : "";

    if (cmd == "quit" || cmd == "bench") return false;
    if (cmd == "perft" || cmd == "divide") {
        const long depth = strtol(param.c_str(), nullptr, 10);
        if (depth > MAX_PERFT && depth <= MAX_PLY) *out = cmd + " " + std::to_string(MAX_PERFT);
    } else if (cmd == "sd") {
        if (leading_value(arg, false) > MAX_DEPTH) *out = "sd " + std::to_string(MAX_DEPTH);
    } else if (cmd == "time") {
        if (leading_value(arg, false) > MAX_CLOCK_CS) *out = "time " + number_text(MAX_CLOCK_CS);
    } else if (cmd == "st") {
        if (leading_value(arg, true) > MAX_ST_SECONDS) *out = "st " + number_text(MAX_ST_SECONDS);
    } else if (cmd == "level") {
        if (words.size() > 3 && leading_value(words[3], true) > MAX_INC_SECONDS)
            *out = "level " + words[1] + " " + words[2] + " " + number_text(MAX_INC_SECONDS);
    } else if (cmd == "memory") {
        const double mb = leading_value(arg, false);
        if (mb > MAX_MEMORY_MB && mb <= 1024) *out = "memory " + number_text(MAX_MEMORY_MB);
    } else if (cmd == "cores") {
        const double n = leading_value(arg, false);
        if (n > MAX_THREADS_SEARCHING) *out = "cores " + number_text(MAX_THREADS_SEARCHING);
    } else if (cmd == "option" && after_first_word(text).rfind("BookFile=", 0) == 0) {
        const std::string name = after_first_word(text).substr(9);
        return name.empty() || safe_file(name);
    } else if (cmd == "option" && after_first_word(text).rfind("Search Threads=", 0) == 0) {
        const double n = leading_value(after_first_word(text).substr(15), false);
        if (n > MAX_THREADS_SEARCHING && n <= 256)
            *out = "option Search Threads=" + number_text(MAX_THREADS_SEARCHING);
    } else if (cmd == "option" && after_first_word(text).rfind("MultiPV=", 0) == 0) {
        const double n = leading_value(after_first_word(text).substr(8), false);
        if (n > MAX_LINES_SEARCHED && n <= 256) *out = "option MultiPV=" + number_text(MAX_LINES_SEARCHED);
    } else if (cmd == "egtpath") {
        // No bitbase library lives in the scratch folder, so loading fails the ordinary way.
        if (words.size() > 2 && words[1] == "scorpio") *out = "egtpath scorpio ./";
    } else if (cmd == "readpgn" || cmd == "readpgnlist") {
        return safe_file(param);
    } else if (cmd == "testpos" || cmd == "testsuite") {
        if (words.size() < 2) return true;
        const std::string rest = after_first_word(after_first_word(text));
        if (cmd == "testsuite" && !rest.empty() && !safe_file(rest)) return false;
        if (strtoll(arg.c_str(), nullptr, 10) > MAX_TEST_SECONDS)
            *out = cmd + " " + std::to_string(MAX_TEST_SECONDS) + " " + rest;
    }
    return true;
}

const char* const UCI_COMMANDS[] = {"uci", "isready", "debug", "setoption", "register", "ucinewgame",
                                    "position", "go", "stop", "ponderhit", "quit", "d", "eval", "bench"};

bool is_uci_command(const std::string& word) {
    for (const char* cmd : UCI_COMMANDS)
        if (word == cmd) return true;
    return false;
}

bool same_words(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The UCI line the engine gets instead of `text`, false when it gets none. The engine skips words
// before a command, so the line is taken from its first command word on.
bool rewrite_uci_line(const std::string& text, std::string* out) {
    *out = text;
    std::vector<std::string> words = words_of(text);
    size_t k = 0;
    while (k < words.size() && !is_uci_command(words[k])) k++;
    if (k == words.size()) return true;
    const std::string cmd = words[k];
    words.erase(words.begin(), words.begin() + long(k));
    if (cmd == "quit" || cmd == "bench") return false;
    if (cmd == "go") {
        for (size_t i = 1; i + 1 < words.size(); i++) {
            const std::string& w = words[i];
            double cap = -1;
            if (w == "wtime" || w == "btime") cap = MAX_GO_CLOCK_MS;
            else if (w == "winc" || w == "binc" || w == "movetime") cap = MAX_GO_INC_MS;
            else if (w == "depth") cap = MAX_DEPTH;
            else if (w == "nodes") cap = MAX_GO_NODES;
            else if (w == "mate") cap = MAX_GO_MATE;
            else if (w == "perft") cap = MAX_PERFT;
            if (cap >= 0 && leading_value(words[i + 1], false) > cap) words[i + 1] = number_text(cap);
        }
    } else if (cmd == "setoption") {
        // The name runs from "name" to "value", matched as the engine matches it.
        size_t value_at = 0;
        std::string name;
        for (size_t i = 2; i < words.size() && !value_at; i++) {
            if (same_words(words[i], "value")) value_at = i + 1;
            else name += (name.empty() ? "" : " ") + words[i];
        }
        if (value_at && value_at < words.size()) {
            if (same_words(name, "Hash") && leading_value(words[value_at], false) > MAX_MEMORY_MB) {
                words.resize(value_at + 1);
                words[value_at] = number_text(MAX_MEMORY_MB);
            } else if (same_words(name, "Threads") && leading_value(words[value_at], false) > MAX_THREADS_SEARCHING) {
                words.resize(value_at + 1);
                words[value_at] = number_text(MAX_THREADS_SEARCHING);
            } else if (same_words(name, "BookFile")) {
                // One word, checked as the engine will open it.
                words.resize(value_at + 1);
                if (words[value_at] != "<empty>" && !safe_file(words[value_at])) return false;
            } else if (same_words(name, "MultiPV") && leading_value(words[value_at], false) > MAX_LINES_SEARCHED) {
                words.resize(value_at + 1);
                words[value_at] = number_text(MAX_LINES_SEARCHED);
            } else if (same_words(name, "Egbb Path") && words[value_at] != "<empty>") {
                // As for egtpath: no bitbase library lives in the scratch folder.
                words.resize(value_at + 1);
                words[value_at] = "./";
            }
        }
    } else {
        return true;
    }
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
    *out = line;
    return true;
}

// The lines of the input as the engine splits them ("\n" or "\r" ends one), capped or dropped.
// After a uci line any line may be a UCI one, read up to the longer limit of UCI mode.
std::string engine_input(const uint8_t* data, size_t size, bool uci) {
    std::string stream = uci ? "uci\n" : "";
    size_t at = 0;
    for (int lines = 0; at < size && lines < MAX_LINES; lines++) {
        size_t end = at;
        while (end < size && data[end] != '\n' && data[end] != '\r') end++;
        const std::string raw(reinterpret_cast<const char*>(data) + at, end - at);
        const bool ended = end < size;
        const std::string line_end = ended ? std::string(1, char(data[end])) : "";
        at = ended ? end + 1 : end;
        // Lines too long or cut off by the end of the input are dropped unread by the engine.
        const size_t limit = size_t(uci ? LONG_LINE_SIZE : TEXT_SIZE) - 1;
        if (!ended || raw.size() >= limit) {
            stream += raw + line_end;
            continue;
        }
        const std::string text(raw.c_str());
        std::string line;
        if (!rewrite_line(text, &line)) continue;
        if (uci && !rewrite_uci_line(std::string(line), &line)) continue;
        const std::vector<std::string> words = words_of(line);
        if (!words.empty() && words[0] == "uci") uci = true;
        stream += (line == text ? raw : line) + line_end;
    }
    return stream;
}

// Standard input becomes a pipe holding the stream, its writing end closed.
void feed_stdin(const std::string& stream) {
    int fds[2];
    if (pipe(fds) != 0) fuzz_fail("fuzz: pipe");
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    const int room = fcntl(fds[1], F_GETPIPE_SZ);
    size_t size = stream.size();
    if (room > 0 && size > size_t(room)) size = size_t(room);
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fds[1], stream.data() + done, size - done);
        if (n <= 0) fuzz_fail("fuzz: write to pipe");
        done += size_t(n);
    }
    close(fds[1]);
    if (dup2(fds[0], 0) < 0) fuzz_fail("fuzz: dup2");
    close(fds[0]);
}

void write_fixtures() {
    fuzz_write_file("game.pgn", GAME_PGN, strlen(GAME_PGN));
    fuzz_write_file("list.txt", LIST_TXT, strlen(LIST_TXT));
    fuzz_write_file("suite.epd", SUITE_EPD, strlen(SUITE_EPD));
    // A small book made from the fixture games, so that the engine also plays book moves.
    BookNode* tree = nullptr;
    pgn_read("game.pgn", &tree);
    book_save("book.bin", tree);
    book_free(tree);
    book_modified = false;
    // A Polyglot book of two moves from the start: e4 twice as often as d4.
    const unsigned char polyglot[] = {0x46, 0x3B, 0x96, 0x18, 0x16, 0x91, 0xFC, 0x9C, 0x03, 0x1C, 0, 2, 0, 0, 0, 0,
                                      0x46, 0x3B, 0x96, 0x18, 0x16, 0x91, 0xFC, 0x9C, 0x02, 0xDB, 0, 1, 0, 0, 0, 0};
    fuzz_write_file("pg.bin", polyglot, sizeof polyglot);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    scratch = fuzz_enter_scratch_dir(argc, argv);
    fuzz_quiet_stdout();
    // The smallest table, two perft threads; everything else as the engine starts without a
    // configuration file.
    settings = default_settings;
    settings.perft_threads = 2;
    hash_set_size_mb(1);
    init_attack_tables();
    init_zobrist();
    copy_string(settings.book_path, "book.bin", TEXT_SIZE);
    write_fixtures();
    startup(&chess);
    book_free(chess.book);
    chess.book = nullptr;
    start_settings = settings;
    start_rand_state = rand_state;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool uci = data[0] == 'u';
    const bool xboard = !uci && (data[0] & 1) == 0;
    feed_stdin(engine_input(data + 1, size - 1, uci));

    settings = start_settings;
    rand_state = start_rand_state;
    book_modified = false;
    input_reset();
    hash_clear();
    clear_pawn_hash();
    chess_init(&chess);
    chess.time_increment = MOVE_MS;
    chess.max_depth = START_DEPTH;
    if (xboard) chess.protocol = PROTO_XBOARD;
    book_load(settings.book_path, &chess.book);
    new_game(&chess, INITIAL_FEN, BLACK);

    console_install();
    main_loop(&chess);

    book_free(chess.book);
    chess.book = nullptr;
    polyglot_close();
    if (egbb_loaded) egbb_unload();
    // A memory command left a table of another size.
    if (settings.hash_entries != start_settings.hash_entries) {
        hash_set_size_mb(1);
        hash_init();
    }
    return 0;
}
