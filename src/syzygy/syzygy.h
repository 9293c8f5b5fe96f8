#pragma once
// Syzygy tablebases through the system's probing library. Its build has no locking and prints on
// its own: every call goes through here, serialised, and its standard error is kept away from
// ours while tables are opened or closed.
#include "board/board.h"
#include "board/move.h"

// Whether this build can probe the tables at all (the library was found when it was built).
bool syzygy_built();

// Men of the largest table in use; 0 while none is (nothing is probed then). Changed only while
// no search runs.
extern int syzygy_men;

// Checks every folder of `path` (folders joined by ':') and its table files, then opens the
// tables; nothing when they are open on that path already. An empty path closes them. The
// outcome goes to `line` (empty when there is nothing to say): 1 when tables are in use, 0 when
// none are (the path is empty or holds none), -1 when it was refused, which leaves none in use.
constexpr int SYZYGY_LINE_SIZE = 600;
int syzygy_set_path(const char* path, char* line);
void syzygy_free();

enum SyzygyWdl { SYZYGY_LOSS = 0, SYZYGY_BLESSED_LOSS = 1, SYZYGY_DRAW = 2, SYZYGY_CURSED_WIN = 3, SYZYGY_WIN = 4 };

// The WDL value of a position with no usable castling right and a fifty-move clock of 0 for the side to
// move, or -1 when the tables do not know it.
int syzygy_probe_wdl(const Board* board);

// The root moves that keep the tables' result (a win within the fifty-move rule when there is
// one when `rule50`), in `moves`; their count, 0 when the root is not in the tables. *wdl is the
// root's result then, cursed wins and blessed losses counted as draws when `rule50`.
int syzygy_rank_root(const Board* board, bool rule50, Move* moves, int* wdl);
