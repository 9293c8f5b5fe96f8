#include "shell/game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "board/makemove.h"
#include "board/movegen.h"
#include "core/settings.h"
#include "search/hash.h"
#include "shell/debug.h"
#include "shell/records.h"

void make_game_move(Chess* chess, Move move) {
    BR_ASSERT(chess->game_over != true);
    make_move(&chess->board, move);
    if (chess->protocol == PROTO_CONSOLE) print_board(&chess->board);
    check_game_end(chess);
}

// The squares of a1's colour.
static constexpr Bitboard A1_COLOUR = 0x55AA55AA55AA55AAULL;

// Only positions where no series of legal moves can mate are drawn: a claim in any other is
// lost. Kings alone, one knight or bishop alone, or bishops on one square colour only (any
// number, either side); a knight beside another minor piece can still be mated into a corner.
static bool mate_impossible(const Board* board) {
    const Bitboard* w = board->pieces[WHITE];
    const Bitboard* b = board->pieces[BLACK];
    const Bitboard knights = w[KNIGHT] | b[KNIGHT];
    const Bitboard bishops = w[BISHOP] | b[BISHOP];
    const Bitboard others = board->all_pieces & ~(w[KING] | b[KING] | knights | bishops);
    if (others) return false;
    if (knights) return !bishops && popcount(knights) == 1;
    return !(bishops & A1_COLOUR) || !(bishops & ~A1_COLOUR);
}

// The rules in their order.
const char* game_end_line(const Board* board) {
    MoveList list;
    gen_moves(board, &list);
    if (list.count == 0) {
        if (!board->posp->in_check) return "1/2-1/2 {Stalemate}\n";
        return board->color == BLACK ? "1-0 {White mates}\n" : "0-1 {Black mates}\n";
    }
    if (board_repetitions(board, 2) >= 2) return "1/2-1/2 {Draw by repetition}\n";
    if (mate_impossible(board)) return "1/2-1/2 {Insufficient mating material}\n";
    if (board->posp->fifty >= 100) return "1/2-1/2 {Draw by 50 move rule}\n";
    return nullptr;
}

void check_game_end(Chess* chess) {
    BR_ASSERT(chess != nullptr);
    const char* line = game_end_line(&chess->board);
    if (!line) return;
    fputs(line, stdout);
    end_game(chess, line);
}

void end_game(Chess* chess, const char* line) {
    BR_ASSERT(line != nullptr);
    chess->game_over = 1;
    copy_string(chess->result_line, line, TEXT_SIZE);
}

void reopen_game(Chess* chess) {
    chess->game_over = 0;
    chess->result_line[0] = '\0';
}

void format_move_note(char* text, const MoveNote* note) {
    text[0] = '\0';
    if (note->book) copy_string(text, " {book}", TEXT_SIZE);
    else if (note->score != VAL_NONE)
        snprintf(text, TEXT_SIZE, note->score > 0 ? " {+%.2f}" : " {%.2f}", note->score / 100.0);
}

const MoveNote* game_move_note(const Chess* chess, const Board* board, const char* san) {
    BR_ASSERT(chess != nullptr);
    BR_ASSERT(san != nullptr);
    if (board->nmoves < 0 || board->nmoves >= MAX_GAME_PLY) return nullptr;
    const MoveNote* note = &chess->notes[board->nmoves];
    return note->key == board->posp->key && !strcmp(note->san, san) ? note : nullptr;
}

// The note is kept for the game record whether or not the game log is written. In the log a
// White move starts a new line with its move number; the note follows the SAN.
static void append_game_log(Chess* chess, const char* str_move, int score, bool book) {
    const Board* board = &chess->board;
    MoveNote note = {board->posp->key, "", score, book ? 1 : 0};
    copy_string(note.san, str_move, sizeof note.san);
    if (board->nmoves >= 0 && board->nmoves < MAX_GAME_PLY) chess->notes[board->nmoves] = note;
    if (!settings.logfile) return;
    char number[32] = "", note_text[TEXT_SIZE], text[3 * TEXT_SIZE];
    if (board->color == WHITE) snprintf(number, sizeof number, "\n%d.", board_move_number(board));
    format_move_note(note_text, &note);
    int length = snprintf(text, sizeof text, "%s %s%s", number, str_move, note_text);
    append_log_file(GAME_LOG_FILE, text, size_t(std::min(length, int(sizeof text) - 1)));
}

void log_move(Chess* chess, const char* str_move, int score, bool book) {
    const Board* board = chess ? &chess->board : nullptr;
    BR_ASSERT(board != nullptr);
    BR_ASSERT(str_move != nullptr);
    append_game_log(chess, str_move, score, book);
}

void log_opponent_move(Chess* chess, const char* str_move) {
    BR_ASSERT(chess != nullptr);
    BR_ASSERT(str_move != nullptr);
    append_game_log(chess, str_move, VAL_NONE, false);
}

Move expected_reply(const Board* after, Move played, const Move* pv, int count) {
    const Move reply = count >= 2 && pv[0] == played ? pv[1] : hash_probe_move(after->posp->key);
    if (reply == NULLMOVE) return NULLMOVE;
    return is_legal_move(after, reply) ? reply : NULLMOVE;
}
