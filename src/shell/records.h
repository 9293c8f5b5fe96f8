#pragma once
// The game records: the game log, which the moves are appended to as they are played, and the
// file of finished games, each appended as a PGN record built from the game board.
#include "core/util.h"
#include "shell/chess.h"

constexpr const char* GAME_LOG_FILE = "gamelog.txt";
constexpr const char* PGN_FILE = "games.pgn";

// Appends the game on the game board, from its start position, to the PGN file under the given
// result word and names; nothing before the game's first move.
void write_pgn(const Chess* chess, const char* result, const char* wname, const char* bname);
// The local date as "%Y.%m.%d", or "<no date>", into a TEXT_SIZE buffer.
void get_date(char* date);
// A PGN tag value with backslashes and double quotes escaped, cut to fit `size` bytes.
void escape_tag_value(char* dst, const char* src, size_t size);
