#include "book/pgn.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <strings.h>
#include "board/makemove.h"
#include "core/settings.h"
#include "notation/notation.h"

constexpr int PROGRESS_STEPS = 50;
// A tag line of more characters is dropped whole, as fgetline drops any line it cannot hold.
constexpr int LONGEST_TAG_LINE = TEXT_SIZE - 2;

// Tags every game carries at most once: seeing one again means the next game has begun even
// when no move text came between (a game without moves).
static const char* const SECTION_TAGS[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result", "FEN", "SetUp"};

static bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

static int next_char(PgnReader* r) {
    int c = getc_unlocked(r->fp);
    if (c == '\n') r->line++;
    r->line_start = c == '\n' || c == '\r';
    return c;
}

static void unread_char(PgnReader* r, int c) {
    if (c == EOF) return;
    if (c == '\n') r->line--;
    ungetc(c, r->fp);
    // A character is only put back after a letter, a zero, a dash or a UTF-8 byte, never after a
    // line end.
    r->line_start = false;
}

void pgn_open(PgnReader* reader, FILE* fp) {
    BR_ASSERT(fp != nullptr);
    reader->fp = fp;
    reader->line = 1;
    reader->in_movetext = false;
    reader->tags_seen = 0;
    reader->game = 0;
    reader->pending_result = -1;
    reader->has_fen = false;
    reader->other_variant = false;
    reader->fen_dropped = false;
    reader->line_start = true;
    reader->fen[0] = '\0';
    // A UTF-8 byte-order mark would hide the first tag.
    unsigned char bom[3];
    if (fread(bom, 1, 3, fp) != 3 || bom[0] != 0xEF || bom[1] != 0xBB || bom[2] != 0xBF) fseek(fp, 0, SEEK_SET);
}

// Reads the rest of a line (at most TEXT_SIZE - 1 characters kept); its length (counted up to
// TEXT_SIZE), or -1 at the end of the file when nothing was read.
static int read_line(PgnReader* r, char* line) {
    int n = 0, length = 0, c;
    while ((c = next_char(r)) != EOF && c != '\n' && c != '\r') {
        if (n < TEXT_SIZE - 1) line[n++] = char(c);
        if (length < TEXT_SIZE) length++;
    }
    line[n] = '\0';
    return c == EOF && length == 0 ? -1 : length;
}

static void skip_line(PgnReader* r) {
    int c;
    do c = next_char(r);
    while (c != EOF && c != '\n' && c != '\r');
}

// "%" lines (escapes for other programs) and ";" remarks hold no moves and end no tag section.
static bool is_comment_line(const char* line) {
    return line[0] == '%' || line[strspn(line, " \t")] == ';';
}

static int result_code(const char* line) {
    if (strstr(line, "1-0")) return RESULT_WHITE_WINS;
    if (strstr(line, "0-1")) return RESULT_BLACK_WINS;
    if (strstr(line, "1/2-1/2")) return RESULT_DRAW;
    return RESULT_UNKNOWN;
}

// The quoted value of a tag line, unescaped.
static void tag_value(const char* line, char* value) {
    const char* p = strchr(line, '"');
    int n = 0;
    if (p) {
        for (p++; *p && *p != '"'; p++) {
            if (*p == '\\' && p[1]) p++;
            if (n < TEXT_SIZE - 1) value[n++] = *p;
        }
    }
    value[n] = '\0';
}

// One tag line (starting with "[") of `length` characters. A tag after move text, or a tag the
// current section has already had, starts the next game. Returns the result code of a Result
// tag, else -1. A line too long to hold is reported and its value dropped: only its name still
// counts, so that a game whose FEN was lost is not replayed from the initial position.
// The names a Variant tag gives standard chess; the book holds nothing else. Some servers name
// a standard game from a set-up position "From Position".
static bool is_standard_variant(const char* name) {
    return !name[0] || !strcasecmp(name, "standard") || !strcasecmp(name, "normal") || !strcasecmp(name, "chess") ||
           !strcasecmp(name, "from position");
}

static int read_tag(PgnReader* r, const char* line, int length) {
    const char* name = line + 1;
    size_t name_length = strcspn(name, " \t]\"");
    unsigned bit = 0;
    for (unsigned i = 0; i < sizeof SECTION_TAGS / sizeof SECTION_TAGS[0]; i++)
        if (strlen(SECTION_TAGS[i]) == name_length && !strncmp(name, SECTION_TAGS[i], name_length)) bit = 1u << i;
    if (r->in_movetext || (r->tags_seen & bit)) {
        r->game++;
        r->tags_seen = 0;
        r->has_fen = false;
        r->other_variant = false;
        r->fen_dropped = false;
    }
    r->in_movetext = false;
    r->tags_seen |= bit;
    const bool is_fen = name_length == 3 && !strncmp(name, "FEN", 3);
    if (length > LONGEST_TAG_LINE) {
        fprintf(stderr, "fgetline: Input too long (max %d characters)\n", TEXT_SIZE);
        if (is_fen) r->fen_dropped = true;
        return -1;
    }
    if (is_fen) {
        tag_value(line, r->fen);
        r->has_fen = true;
    }
    if (name_length == 7 && !strncmp(name, "Variant", 7)) {
        char variant[TEXT_SIZE];
        tag_value(line, variant);
        r->other_variant = !is_standard_variant(variant);
    }
    return strncmp(line, "[Result ", 8) ? -1 : result_code(line);
}

int pgn_next_result(PgnReader* reader) {
    if (reader->pending_result >= 0) {
        int code = reader->pending_result;
        reader->pending_result = -1;
        return code;
    }
    char line[TEXT_SIZE];
    for (;;) {
        // Long lines (a whole game's moves on one line) are passed over like any move text.
        int length = read_line(reader, line);
        if (length < 0) return RESULT_ERROR;
        if (line[0] == '[') {
            int code = read_tag(reader, line, length);
            if (code >= 0) return code;
        } else if (!is_comment_line(line) && line[strspn(line, " \t")] != '\0') {
            reader->in_movetext = true;
        }
    }
}

// Skips a group up to its matching closing character. Inside a variation brace and ";"
// comments are skipped whole, so a parenthesis in a remark does not change the nesting.
static void skip_group(PgnReader* r, int open, int close) {
    int depth = 1, c;
    while (depth > 0 && (c = next_char(r)) != EOF) {
        if (c == open) depth++;
        else if (c == close) depth--;
        else if (open == '(' && c == '{') skip_group(r, '{', '}');
        else if (open == '(' && c == ';') skip_line(r);
    }
}

// A comment or a variation glued to a word ends it: e4{good} is the move e4.
static bool ends_word(int c) { return is_blank(c) || c == '{' || c == '(' || c == ';'; }

// Stores characters up to the next white space or comment (which is left unread).
static int read_word(PgnReader* r, char* token, int size, int n) {
    int c;
    while ((c = next_char(r)) != EOF && !ends_word(c))
        if (n < size - 1) token[n++] = char(c);
    unread_char(r, c);
    token[n] = '\0';
    return n;
}

// Castling written with zeros: "0-0" or "0-0-0" after the first zero, read as O-O or O-O-O.
// Anything else is a move number or a result, consumed a character at a time.
static int read_zero_castle(PgnReader* r, char* token, int size) {
    int c = next_char(r);
    if (c != '-') {
        unread_char(r, c);
        return 0;
    }
    c = next_char(r);
    if (c != '0') {
        unread_char(r, c);
        return 0;
    }
    copy_string(token, "O-O", size_t(size));
    c = next_char(r);
    if (c == '-') {
        int d = next_char(r);
        if (d == '0') {
            copy_string(token, "O-O-O", size_t(size));
        } else {
            unread_char(r, d);
            return read_word(r, token, size, 3);
        }
    } else {
        unread_char(r, c);
    }
    return read_word(r, token, size, int(strlen(token)));
}

// Figurines and letters of other scripts (Latin, Greek, Cyrillic) name pieces too.
static bool is_piece_sign(int code) {
    if (code >= 0x2654 && code <= 0x265F) return true;
    if (code == 0xD7 || code == 0xF7) return false;
    return (code >= 0xC0 && code <= 0x24F) || (code >= 0x370 && code <= 0x4FF);
}

// A word that starts with a UTF-8 piece sign (Nf3 written with a figurine) is read whole, so
// that the move is refused rather than taken without its piece as a pawn move. Any other
// character (an ellipsis, a +-) is consumed alone like punctuation.
static int read_sign_word(PgnReader* r, char* token, int size, int lead) {
    if (lead < 0xC2 || lead > 0xF4) return 0;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    int code = lead & (0x3F >> extra);
    token[0] = char(lead);
    for (int i = 1; i <= extra; i++) {
        const int c = next_char(r);
        if ((c & 0xC0) != 0x80) {
            unread_char(r, c);
            break;
        }
        code = code << 6 | (c & 0x3F);
        token[i] = char(c);
        if (i == extra && is_piece_sign(code)) return read_word(r, token, size, extra + 1);
    }
    token[0] = '\0';
    return 0;
}

int pgn_read_token(char* token, int size, PgnReader* reader) {
    BR_ASSERT(token != nullptr);
    BR_ASSERT(size >= 8);
    int c;
    bool line_start;
    do {
        line_start = reader->line_start;
        c = next_char(reader);
    } while (is_blank(c));
    token[0] = '\0';
    if (c == EOF) return -1;
    if (c == '[') {
        // Room for the bracket before a line of the longest kept length.
        char line[TEXT_SIZE + 1];
        line[0] = '[';
        int length = 1 + std::max(read_line(reader, line + 1), 0);
        int code = read_tag(reader, line, length);
        if (code >= 0) reader->pending_result = code;
        return 0;
    }
    if (c == ';' || (c == '%' && line_start)) {
        skip_line(reader);
        return 0;
    }
    reader->in_movetext = true;
    if (is_letter(c)) {
        token[0] = char(c);
        return read_word(reader, token, size, 1);
    }
    if (c >= 0x80) return read_sign_word(reader, token, size, c);
    if (c == '0') return read_zero_castle(reader, token, size);
    if (c == '-') {
        // "--" is a null move; a lone "-" belongs to a result.
        int d = next_char(reader);
        if (d == '-') {
            copy_string(token, "--", size_t(size));
            return read_word(reader, token, size, 2);
        }
        unread_char(reader, d);
        return 0;
    }
    if (c == '{') skip_group(reader, '{', '}');
    else if (c == '(') skip_group(reader, '(', ')');
    return 0;
}

int pgn_line_number(const PgnReader* reader) {
    return reader->line;
}

// Real collections decorate their moves: "!", "?!" and the like, "e.p." after an en-passant
// capture, check marks that are missing or wrong, promotions without "=" (a8Q). This leaves
// the bare move in `word` (TEXT_SIZE bytes) and returns its length; san_to_move itself stays
// strict for the console and the test suites.
static int clean_move_word(const char* token, char* word) {
    copy_string(word, token, TEXT_SIZE);
    size_t n = strlen(word);
    for (;;) {
        if (n > 0 && strchr("!?+#", word[n - 1])) n--;
        else if (n >= 4 && !strncmp(word + n - 4, "e.p.", 4)) n -= 4;
        else break;
    }
    word[n] = '\0';
    // Only a promotion ends in a rank and a piece letter.
    if (n >= 2 && n + 1 < size_t(TEXT_SIZE) && strchr("NBRQ", word[n - 1]) && word[n - 2] >= '1' && word[n - 2] <= '8') {
        word[n] = word[n - 1];
        word[n - 1] = '=';
        word[++n] = '\0';
    }
    return int(n);
}

// The move a bare word names. san_to_move compares the check mark when the piece and square
// leave more than one candidate, so the word is also tried with each mark.
static Move word_to_move(Board* board, char* word) {
    Move move = san_to_move(board, word);
    const size_t n = strlen(word);
    for (const char* mark = "+#"; move == NULLMOVE && *mark && n + 1 < size_t(TEXT_SIZE); mark++) {
        word[n] = *mark;
        word[n + 1] = '\0';
        move = san_to_move(board, word);
    }
    word[n] = '\0';
    return move;
}

static bool is_null_move(const char* word) { return !strcmp(word, "--") || !strcmp(word, "Z0"); }

// Replays the first half-moves of one decisive game into the book; the new positions.
static int read_game(PgnReader* r, const char* filename, Board* board, int result, BookNode** tree, PgnStats* stats) {
    const int game = r->game;
    const int winner = result == RESULT_WHITE_WINS ? WHITE : BLACK;
    bool set_up = false;
    int plies = 0, added = 0;
    char token[TEXT_SIZE], word[TEXT_SIZE];
    for (;;) {
        int length = pgn_read_token(token, sizeof token, r);
        if (length < 0 || r->game != game) break;
        if (length < 2 || clean_move_word(token, word) < 2) continue;
        if (!set_up) {
            // Its FEN line was too long to read (and reported): where it starts is unknown. A
            // game of another variant has no place in a standard chess book.
            if (r->fen_dropped || r->other_variant) {
                stats->skipped++;
                break;
            }
            // Tags may follow the Result tag, so the start position is known at the first move.
            const char* fen = r->has_fen ? r->fen : INITIAL_FEN;
            if (fen_to_board(board, fen) != 0) {
                log_text("Invalid FEN string in %s: %s, line: %d\n", filename, fen, pgn_line_number(r));
                stats->skipped++;
                break;
            }
            set_up = true;
        }
        // A null move leaves a position no book game reaches: the game is used up to it.
        if (is_null_move(word)) break;
        Move move = word_to_move(board, word);
        if (move == NULLMOVE || move == MOVE_ERROR) {
            log_text("Illegal move in %s: %s, line: %d\n", filename, token, pgn_line_number(r));
            stats->cut++;
            break;
        }
        const int points = board->color == winner ? 2 : 0;
        make_move(board, move);
        added += book_add(board->posp->key, points, tree);
        if (++plies == LEARN_PLIES) break;
    }
    if (plies > 0) stats->used++;
    stats->plies += plies;
    return added;
}

int pgn_read(const char* filename, BookNode** tree, PgnStats* stats, StopCheck stop) {
    BR_ASSERT(filename != nullptr);
    BR_ASSERT(tree != nullptr);
    PgnStats local;
    if (!stats) stats = &local;
    *stats = PgnStats{};
    FILE* fp = open_regular_file(filename, "r");
    if (!fp) {
        if (errno != 0) report_sys_error("Can't open PGN file %s", filename);
        return -1;
    }
    if (settings.book_mode != BOOK_MEM) {
        settings.book_mode = BOOK_MEM;
        printf("Changed book mode to \"book in memory\"\n");
    }
    if (!*tree) {
        if (regular_file_exists(settings.book_path)) {
            printf("Loading opening book to memory...\n");
            book_load(settings.book_path, tree);
        } else {
            printf("Creating a new opening book...\n");
        }
    }

    fseek(fp, 0, SEEK_END);
    const long size = ftell(fp);
    fseek(fp, 0, SEEK_SET);
    printf("Reading PGN file %s...\n", filename);
    draw_progress_bar(PROGRESS_STEPS, 0);

    PgnReader reader;
    pgn_open(&reader, fp);
    std::unique_ptr<Board> board(new Board);
    int count = 0, shown = 0, result;
    int64_t next_poll = 0;
    while ((result = pgn_next_result(&reader)) != RESULT_ERROR) {
        stats->games++;
        if (result == RESULT_WHITE_WINS || result == RESULT_BLACK_WINS) {
            stats->decisive++;
            count += read_game(&reader, filename, board.get(), result, tree, stats);
        }
        long here = ftell(fp);
        int p = size > 0 && here > 0 ? int(int64_t(here) * PROGRESS_STEPS / size) : 0;
        if (p > shown) {
            shown = std::min(p, PROGRESS_STEPS);
            draw_progress_bar(PROGRESS_STEPS, shown);
        }
        // The caller's stop (a quit typed behind the import) ends it; the games read so far stay in the book.
        const int64_t now = get_ms();
        if (stop && now >= next_poll) {
            next_poll = now + 20;
            if (stop()) {
                stats->stopped = true;
                break;
            }
        }
    }
    if (!stats->stopped) draw_progress_bar(PROGRESS_STEPS, PROGRESS_STEPS);
    fclose(fp);
    printf("\n");
    if (stats->stopped) printf("PGN import stopped by user\n");
    return count;
}
