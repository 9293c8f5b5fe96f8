#pragma once
// The xboard protocol interpreter.
#include "shell/chess.h"
#include "shell/lines.h"

enum XbMode { XBMODE_NORMAL = 0, XBMODE_ANALYZE = 1, XBMODE_ALL = 2 };

// The place of the move entry in xboard_commands, the one entry looked up by place.
constexpr int XB_MOVE = 31;

struct XbCommand {
    const char* name;  // null for the move entry
    int action;        // what polling does with the command during a search
    int mode;          // XBMODE_NORMAL, XBMODE_ANALYZE or XBMODE_ALL
    int (*run)(Chess* chess, CommandLine* line);  // 0, or -1 for quit
    const char* help;  // its line of the console help after the name; null for none
};

constexpr int XB_COMMAND_COUNT = 40;
extern const XbCommand xboard_commands[XB_COMMAND_COUNT];

// The entry named `word`; the move entry for a word shaped like a coordinate move; null
// otherwise (also for no word).
const XbCommand* find_xboard_command(const char* word);
// The same in the game of `chess`: in Chess960 also the move entry for O-O and O-O-O, the
// castling words XBoard sends in coordinate mode.
const XbCommand* find_game_command(const Chess* chess, const char* word);
// The move an opponent's move word names (coordinates, or castling as O-O and O-O-O), NULLMOVE
// for no legal move, MOVE_ERROR for a word that is no move.
Move xboard_move_from_word(const Board* board, const char* word);
// The engine's move as it is sent: coordinates, castling in Chess960 as O-O or O-O-O.
void xboard_move_to_word(Move move, char* text);
// Whether the command is one of the current mode's (analyze mode or the game's).
bool xboard_command_allowed(const Chess* chess, const XbCommand* cmd);
// Plays the opponent's move `move`, read from `word` (NULLMOVE when it names no legal move),
// or prints why not: the game is over, the move is illegal, the game record is full.
void play_opponent_move(Chess* chess, Move move, const char* word);
// Runs the command line; 0, or -1 for quit.
int xboard_command(Chess* chess, CommandLine* line);
// Runs exit or "." (the commands only analyze mode knows).
void xboard_analyze_command(Chess* chess, const XbCommand* xbcmd, CommandLine* line = nullptr);
// Analyzes the game position until exit; after a command that changes it, afresh. -1 after quit
// or when the input ended meanwhile.
int analyze_loop(Chess* chess);
