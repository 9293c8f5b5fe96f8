/*
 * Turns search results into the text of UCI info lines, written into buffers the caller owns and
 * prints. Both line builders share the node rate helper; the iteration line also takes its score
 * text from here. Nothing is kept between calls.
 */
#include "uci/info.h"

#include <cinttypes>
#include <cstdio>
#include "notation/notation.h"
#include "search/search.h"

void uci_score_text(int score, char* text, size_t size) {
    // Both comparisons are strict, so a score of exactly plus or minus MATE_BOUND still prints as
    // cp.
    if (score > MATE_BOUND || score < -MATE_BOUND) snprintf(text, size, "mate %d", mate_moves(score));
    else snprintf(text, size, "cp %d", score);
}

uint64_t nodes_per_second(uint64_t nodes, int64_t elapsed_ms) {
    // The zero check also prevents a division by zero; 50000 nodes in 250 ms give 200000.
    return elapsed_ms > 0 ? uint64_t(double(nodes) * 1000.0 / double(elapsed_ms)) : 0;
}

void format_iteration_info(const IterationInfo* info, int hashfull, const Move* pv, int count, char* text,
                           size_t size) {
    char score[32];
    uci_score_text(info->score, score, sizeof score);
    // With several lines asked for, each tells its number, even when the root has one move.
    char line[32] = "";
    if (info->multipv > 1) snprintf(line, sizeof line, " multipv %d", info->line);
    int used = snprintf(text, size,
                        "info depth %d seldepth %d%s score %s nodes %" PRIu64 " nps %" PRIu64
                        " hashfull %d tbhits %" PRIu64 " time %" PRId64 " pv",
                        info->depth, info->seldepth, line, score, info->nodes,
                        nodes_per_second(info->nodes, info->elapsed_ms), hashfull, info->tbhits,
                        info->elapsed_ms);
    // snprintf returns the untruncated length, so a header that was cut fails this test. The 8
    // spare bytes hold a blank, a five-character move such as e7e8q, the newline and the
    // terminator.
    for (int k = 0; k < count && used >= 0 && size_t(used) + 8 < size; k++) {
        char move[8];
        move_to_str(pv[k], move);
        used += snprintf(text + used, size - size_t(used), " %s", move);
    }
    if (used >= 0 && size_t(used) + 1 < size) snprintf(text + used, size - size_t(used), "\n");
}

void format_progress_info(uint64_t nodes, int64_t elapsed_ms, int hashfull, Move move, int move_number,
                          char* text, size_t size) {
    char move_text[8] = "0000";
    // NULLMOVE leaves the UCI null move 0000 in place.
    if (move != NULLMOVE) move_to_str(move, move_text);
    snprintf(text, size,
             "info nodes %" PRIu64 " nps %" PRIu64 " time %" PRId64 " hashfull %d currmove %s currmovenumber %d\n",
             nodes, nodes_per_second(nodes, elapsed_ms), elapsed_ms, hashfull, move_text, move_number);
}
