#include "search/hash.h"
#include "search/search.h"
#include "shell/settings.h"

int score_to_hash(int score, int dist) {
    if (score < -HASH_DIST_BOUND) return score - dist;
    if (score > HASH_DIST_BOUND) return score + dist;
    return score;
}

int score_from_hash(int stored, int dist) {
    if (stored < -HASH_DIST_BOUND) return stored + dist;
    if (stored > HASH_DIST_BOUND) return stored - dist;
    return stored;
}

HashEntry* hash_slot(uint64_t key) {
    const uint64_t n = settings.hash_size;
    // The default count is a power of two; the mask gives the same index as the modulo.
    return &hash_table[(n & (n - 1)) == 0 ? key & (n - 1) : key % n];
}

void hash_store(int depth, int score, int type, uint64_t key, Move move, int root_ply) {
    HashEntry* e = hash_slot(key);
    const int priority = depth + root_ply + (type == HASH_EXACT ? 3 : 0);
    // A slot written from a root more than three plies later (a takeback, an earlier game)
    // can always be overwritten.
    if (e->priority - e->depth > root_ply + 3) e->priority = 0;
    if (priority < e->priority) return;
    // Neither a result without a move nor an upper bound erases a move known for this position.
    if (e->key != key || e->move == NULLMOVE || (move != NULLMOVE && type != HASH_UPPER))
        e->move = move;
    e->key = key;
    e->score = int16_t(score);
    e->type = int8_t(type);
    e->depth = int8_t(depth);
    e->priority = int16_t(priority);
}

int hash_probe(SearchData* sd, uint64_t key, int depth, int alpha, int beta, int dist,
               Move* hash_move) {
    sd->hash_probes++;
    const HashEntry* e = hash_slot(key);
    if (e->key != key) {
        *hash_move = NULLMOVE;
        return VAL_NONE;
    }
    *hash_move = e->move;
    int value = VAL_NONE;
    if (e->depth >= depth) {
        const int s = score_from_hash(e->score, dist);
        switch (e->type) {
        case HASH_EXACT:
            value = s;
            break;
        case HASH_UPPER:
            if (s <= alpha)
                value = alpha;
            else if (s < beta)
                value = VAL_AVOID_NULL;
            break;
        case HASH_LOWER:
            if (s >= beta) value = beta;
            break;
        default:
            break;
        }
    }
    if (value != VAL_NONE || e->move != NULLMOVE) sd->hash_hits++;
    return value;
}

Move hash_probe_move(uint64_t key) {
    const HashEntry* e = hash_slot(key);
    return e->key == key ? e->move : NULLMOVE;
}
