#pragma once
// The outside endgame bitbase library, loaded at run time. While it is loaded the search probes
// it through egbb_probe_fn (search/search.h).
#include <cstdint>

extern bool egbb_loaded;

// The library file looked for in the configured folder (which ends in "/").
const char* egbb_library_name();

// Loads the library from main_path and hands it the cache size and load type: 1 on success,
// 0 (reported) on failure. A library already loaded stays in use.
int egbb_load(const char* main_path, int64_t cache_size, int load_type);
void egbb_unload();
