#pragma once
// The info lines a UCI interface reads while the engine thinks.
#include <cstddef>
#include <cstdint>
#include "search/limits.h"

// A line of the longest variation, each move with its blank: the header fits in what is left.
constexpr int INFO_LINE_SIZE = 2048;

// "cp X", or "mate N" for a mate in N moves (negative when the side to move is mated); the score
// is from the side to move's point of view.
void uci_score_text(int score, char* text, size_t size);

// Nodes per second for an elapsed time; 0 before a millisecond has passed.
uint64_t nodes_per_second(uint64_t nodes, int64_t elapsed_ms);

// The line after a completed iteration: info depth seldepth [multipv] score nodes nps hashfull
// tbhits time, and pv with the `count` moves of its variation (iteration_pv); multipv k when
// several lines were asked for.
void format_iteration_info(const IterationInfo* info, int hashfull, const Move* pv, int count, char* text,
                           size_t size);

// The progress line of a long iteration: the move being searched is `move`, the k-th of the root.
void format_progress_info(uint64_t nodes, int64_t elapsed_ms, int hashfull, Move move, int move_number,
                          char* text, size_t size);
