#include "search/search.h"
#include "shell/chess.h"

// Reading commands that arrive while the engine thinks comes with the input polling; for now
// only the clock is looked at.
bool poll_search(Chess* chess) {
    SearchData* sd = &chess->sd;
    const int64_t now = get_ms();
    if (now > sd->hard_limit || (now > sd->soft_limit && sd->root_moves_left == sd->root_moves)) {
        sd->stop = 1;
        return true;
    }
    return false;
}
