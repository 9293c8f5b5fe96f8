#pragma once
// The engine context: one record for the whole run, never copied.
#include "board/board.h"
#include "core/util.h"
#include "search/search.h"

struct BookNode;

inline constexpr char ENGINE_NAME[] = "Brindle";
inline constexpr char ENGINE_VERSION[] = "1.0";

enum Protocol { PROTO_CONSOLE = 0, PROTO_XBOARD = 1, PROTO_UCI = 2 };
constexpr int COLOR_NONE = 2;
// What setboard leaves: no side chosen for the engine until go or a colour command chooses one.
// Like COLOR_NONE it plays neither side.
constexpr int COLOR_UNSET = -1;

// What the engine said about one move of the game, for the game record: its score from White's
// point of view (VAL_NONE for none) or that it came from the book. Kept by ply with the position
// and the move it belongs to, so that after a take-back it never sticks to another move.
struct MoveNote {
    uint64_t key;   // of the position the move was made from
    char san[16];   // the move
    int32_t score;
    int32_t book;
};

struct Chess {
    Board board;
    SearchContext search;  // its board is the working copy of `board` during a search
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
    char result_line[TEXT_SIZE];  // the line that ended the game ("\n" included); empty while it goes on
    // The interface's last setboard was refused (xboard mode): the board is not the position it
    // means, so moves are refused and the engine neither moves nor analyses until a new game.
    int position_refused;
    int game_learned;  // the book has learned this game: a repeated or corrected result teaches nothing
    int post;
    int analyze;
    int ponder;  // think on the opponent's time (xboard hard and easy)
    int chess960;  // the variant of new positions: Chess960 (xboard fischerandom, UCI_Chess960)
    MoveNote notes[MAX_GAME_PLY];  // by board.nmoves before the move
};

void chess_init(Chess* chess);
// The tables every module reads (attacks, keys, evaluation, the book's byte order): start-up's
// first step, and the test binary's set-up.
void init_engine_tables();
void startup(Chess* chess);
int new_game(Chess* chess, const char* fen, int color);
void shutdown_engine(Chess* chess);

// The start-up steps for the book and the bitbases, with their report lines; the reloads run
// them again after an option changed their settings.
void start_book(Chess* chess);
void start_bitbases(const Chess* chess);
// Opens the Polyglot book named in the settings, if any, with a line saying so (errors reported),
// in place of the one open before; an empty name closes it.
void start_polyglot(const Chess* chess);
// The bitbase lines of the start-up report for the library as it is now (loaded or not).
void report_bitbases(const Chess* chess);
// Reports whether learning works in the book mode now set (asked for but not possible: an error).
void check_book_learning();
// Saves a changed book, frees the tree and starts the book again in the mode now set.
void reload_book(Chess* chess);
// Unloads the bitbases and loads them again with the settings now in force (off: unloaded);
// nothing without a configured library folder.
void reload_bitbases(const Chess* chess);
// The interface names the library folder (xboard egtpath, UCI Egbb Path): an off load type
// becomes 4-men, the folder gets its final "/", and the library is loaded from it. 0 when loaded, -1 when not.
int load_bitbases_at(const char* path);
// Puts settings.syzygy_path to use (empty: no tables), reporting why the path was refused, that
// it holds no tables, or (when `announce`) the tables found: 0 when it is in use, -1 when not.
int start_syzygy(const Chess* chess, bool announce);
