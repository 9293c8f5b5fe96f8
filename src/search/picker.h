#pragma once
// The moves of a node best first, as select_move takes them, except that in a search shared by
// several threads a move another thread is searching may be put off until the rest of the list
// is done. The root and the nodes below it take their moves this way.
#include <cstdint>
#include "board/move.h"
#include "search/busy.h"
#include "search/order.h"

// The places of the moves put off are kept in the caller's array (room for MAX_NMOVES), apart
// from the rest, so that the compiler can keep the picker in registers.
struct MovePicker {
    MoveList* list;
    uint8_t* put_off;   // the places of the moves put off, in order
    int turn;           // moves taken so far, a put-off move counted at each take
    int put_off_count;
    int index;          // the place in the list of the move taken last
    bool late;          // that move was put off before
};

inline void picker_init(MovePicker* p, MoveList* list, uint8_t* put_off) {
    p->list = list;
    p->put_off = put_off;
    p->turn = 0;
    p->put_off_count = 0;
}

// The next move, false once every move, put-off ones included, has been taken.
inline bool picker_next(MovePicker* p, Move* move) {
    if (p->turn >= p->list->count + p->put_off_count) return false;
    const int n = p->turn++;
    p->late = n >= p->list->count;
    p->index = p->late ? p->put_off[n - p->list->count] : n;
    *move = p->late ? p->list->move[p->index] : select_move(p->list, p->index);
    return true;
}

// Puts the move taken last off when another thread is searching it from `key`; true then. The
// first move and a move already put off once are always searched.
inline bool picker_put_off(MovePicker* p, uint64_t key, Move move) {
    if (p->late || p->index == 0 || !move_busy(key, move)) return false;
    p->put_off[p->put_off_count++] = uint8_t(p->index);
    return true;
}

// Moves taken before the last one and not put off: those searched before it.
inline int picker_searched(const MovePicker* p) { return p->turn - 1 - p->put_off_count; }
