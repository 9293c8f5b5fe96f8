#pragma once
// The engine context: one record for the whole run, never copied.
#include "board/board.h"
#include "search/search.h"
#include "shell/util.h"

struct BookNode;

inline constexpr char ENGINE_NAME[] = "Brindle";
inline constexpr char ENGINE_VERSION[] = "1.0";

enum Protocol { PROTO_CONSOLE = 0, PROTO_XBOARD = 1 };
constexpr int COLOR_NONE = 2;

struct Chess {
    Board board;
    Board search_board;
    SearchData sd;
    BookNode* book;
    int protocol;
    int engine_color;
    int max_depth;
    int time_per_tc;
    int64_t clock_deadline;
    int time_increment;
    int moves_per_tc;
    char opponent_name[TEXT_SIZE];
    int in_book;
    int debug;
    int game_over;
    int post;
    int analyze;
};

void chess_init(Chess* chess);
void startup(Chess* chess);
int new_game(Chess* chess, const char* fen, int color);
int main_loop(Chess* chess);
void shutdown_engine(Chess* chess);

// The start-up steps for the book and the bitbases, with their report lines; the reloads run
// them again after an option changed their settings.
void start_book(Chess* chess);
void start_bitbases();
// Learning needs the book in memory: otherwise it is reported and switched off.
void check_book_learning();
// Saves a changed book, frees the tree and starts the book again in the mode now set.
void reload_book(Chess* chess);
// Unloads the bitbases and loads them again with the settings now in force (off: unloaded);
// nothing without a configured library folder.
void reload_bitbases();
