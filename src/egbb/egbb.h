#pragma once
// The outside endgame bitbase library, loaded at run time. While it is loaded the search probes
// it through egbb_probe_fn.
#include <cstdint>

extern bool egbb_loaded;
// The library's probe, set while the library is loaded (null otherwise).
using EgbbProbeFn = int (*)(int player, int w_king, int b_king, int piece1, int square1,
                            int piece2, int square2, int piece3, int square3);
extern EgbbProbeFn egbb_probe_fn;

// The library file looked for in the configured folder (which ends in "/").
const char* egbb_library_name();

// Loads the library from main_path and hands it the cache size and load type: 0 on success,
// -1 (reported) on failure. A library already loaded stays in use.
int egbb_load(const char* main_path, int64_t cache_size, int load_type);
void egbb_unload();
