#pragma once
// Helper threads of a search (Lazy SMP): they search the main search's root position, each on
// its own board, search data, killers and pawn hash, and share only the transposition table.
// Between searches they wait in a pool; a search with another thread count resizes it.
// Only the main search's thread calls these.
#include <atomic>
#include <cstdint>
#include "board/board.h"
#include "board/move.h"
#include "search/limits.h"

struct SearchData;

// Wakes limits->threads - 1 helpers on `root` (starting the threads that are missing); how
// many run. Helpers have no clock and no hooks of the front end: they deepen until
// helpers_stop, whatever the main search's depth limit.
int helpers_start(const Board* root, const SearchLimits* limits);
// Stops the running helpers, waits until every one is parked and adds their node, probe and
// hit counts to *sd.
void helpers_stop(SearchData* sd);
// Main and quiescence nodes the running helpers have counted so far (each publishes its count
// every 1024 main nodes); 0 when none runs.
uint64_t helper_nodes();
// Their table hits so far, published with the nodes; 0 when none runs.
uint64_t helper_tbhits();
// Starts or ends helpers so that a search on `threads` threads finds them all waiting: the
// front ends call it when the count is set, so that starting threads is not on a search's
// clock. Nothing while a search runs.
void search_threads_prepare(int threads);
// Ends the pool's threads and the clock's and frees what they own; the next search starts them
// afresh.
void search_threads_free();

// The main search's hard limit, watched by a timer thread: once get_ms() is past it, the flag
// returned is raised and the running helpers are told to stop. A new call replaces the limit
// and lowers the flag; null when no timer thread could be started (the polls alone keep the
// clock then). clock_unwatch ends the watch and lowers the flag.
const std::atomic<bool>* clock_watch(int64_t hard_limit);
void clock_unwatch();
