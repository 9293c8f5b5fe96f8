#include "shell/records.h"

#include <cstring>
#include <memory>
#include <string>
#include "board/makemove.h"
#include "core/settings.h"
#include "notation/notation.h"
#include "shell/game.h"

void get_date(char* date) {
    BR_ASSERT(date != nullptr);
    if (!format_local_time(date, "%Y.%m.%d")) report_sys_error("Couldn't get local time");
}

void escape_tag_value(char* dst, const char* src, size_t size) {
    BR_ASSERT(dst != nullptr);
    BR_ASSERT(size > 0);
    size_t n = 0;
    for (; *src; src++) {
        bool escaped = *src == '\\' || *src == '"';
        // An escape pair is never split at the end of the buffer.
        if (n + (escaped ? 2 : 1) >= size) break;
        if (escaped) dst[n++] = '\\';
        dst[n++] = *src;
    }
    dst[n] = '\0';
}

// A tag line with its value escaped; an empty value is written as "?", the PGN mark for unknown.
static void append_tag(std::string* record, const char* name, const char* value) {
    char escaped[2 * TEXT_SIZE];
    escape_tag_value(escaped, *value ? value : "?", sizeof escaped);
    *record += std::string("[") + name + " \"" + escaped + "\"]\n";
}

void write_pgn(const Chess* chess, const char* result, const char* wname, const char* bname) {
    BR_ASSERT(chess != nullptr);
    BR_ASSERT(result != nullptr);
    BR_ASSERT(wname != nullptr);
    BR_ASSERT(bname != nullptr);
    if (!settings.logfile) return;

    // The game's first record is the one that no move led to; before any move there is no game.
    const Board* game = &chess->board;
    int first = game->nmoves;
    while (first > 0 && game->posinfo[first].move != NULLMOVE) first--;
    if (first == game->nmoves) return;

    // The moves are replayed from the start position on a copy of the game board.
    std::unique_ptr<Board> board(new Board);
    board_copy(board.get(), game);
    for (int ply = game->nmoves; ply > first; ply--) undo_move(board.get());
    char fen[TEXT_SIZE];
    board_to_fen(board.get(), fen);

    char date[TEXT_SIZE];
    get_date(date);
    std::string record;
    append_tag(&record, "Event", "?");
    append_tag(&record, "Site", "?");
    append_tag(&record, "Date", date);
    append_tag(&record, "Round", "?");
    append_tag(&record, "White", wname);
    append_tag(&record, "Black", bname);
    append_tag(&record, "Result", result);
    // A Chess960 game always names its start: its FEN may read as the standard one.
    if (game->chess960) append_tag(&record, "Variant", "Chess960");
    if (game->chess960 || strcmp(fen, INITIAL_FEN) != 0) {
        append_tag(&record, "SetUp", "1");
        append_tag(&record, "FEN", fen);
    }

    // As in the game log, but a first move by Black gets its number too ("12... Nf6").
    for (int ply = first; ply < game->nmoves; ply++) {
        const Move move = game->posinfo[ply + 1].move;
        char text[TEXT_SIZE];
        if (board->color == WHITE || ply == first) {
            snprintf(text, sizeof text, board->color == WHITE ? "\n%d." : "\n%d...", board_move_number(board.get()));
            record += text;
        }
        move_to_san(text, board.get(), move);
        record += " ";
        record += text;
        const MoveNote* note = game_move_note(chess, board.get(), text);
        if (note) {
            format_move_note(text, note);
            record += text;
        }
        make_move(board.get(), move);
    }
    record += " ";
    record += result;
    record += "\n\n\n";
    append_log_file(PGN_FILE, record.data(), record.size());
}
