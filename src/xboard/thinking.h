#pragma once
// The console and xboard side of a search: its limits from the game's clock and depth, and the
// thinking lines it prints.
#include "search/limits.h"
#include "shell/chess.h"

// The clock of the console and xboard modes as the time allotment reads it.
ClockState clock_state(const Chess* chess);
// A score as the xboard thinking line gives it: a mate as XBOARD_MATE + N for mate in N moves
// (negated when mated), so that the interface can show it as a mate; any other score as it is.
constexpr int XBOARD_MATE = 100000;
int xboard_score(int score);
// True when a completed iteration of `depth` gets a thinking line: with post, from depth 2 on.
bool shows_thinking(const Chess* chess, int depth);
// The search's iteration hook in console and xboard mode: the thinking line, in the form of the
// protocol in force, of every iteration that shows_thinking.
void console_xboard_iteration(void* chess, const IterationInfo* info);
// The book's move for `board`, or NULLMOVE; with `post` its candidates are shown first, as a
// thinking line ("0 0 0 0 (e4 52%, d4 48%)").
Move posted_book_move(Board* board, BookNode* tree, bool post);
// The limits of a search of the game position started at `now`: the depth limit, the clock
// (none in analyze mode), `stop_move` and the search threads of the settings.
SearchLimits game_search_limits(const Chess* chess, int64_t now, Move stop_move);
// Searches the game position with the depth limit, the clock (none in analyze mode) and
// `stop_move`, through the hooks in chess->search; the score from White's point of view.
int think(Chess* chess, Move stop_move);
