#include "board/makemove.h"
#include "board/movegen.h"
#include "search/hash.h"
#include "search/search.h"

int iteration_pv(const Board* root, const PvLine* pv, int depth, Move* moves) {
    static Board scratch;
    board_copy(&scratch, root);
    int count = 0;
    for (int k = 0; k < depth && k < MAX_PLY && board_has_room(&scratch); k++) {
        const Move m = k < pv->length ? pv->move[k] : hash_probe_move(scratch.posp->key);
        // A table move is checked: another position may share the slot's key.
        if (m == NULLMOVE || !is_legal_move(&scratch, m)) break;
        moves[count++] = m;
        make_move(&scratch, m);
    }
    return count;
}
