#pragma once
// A fixed 64-bit mixing function (a splitmix64 step) for tests that need many well-spread keys
// without a random generator's state.
#include <cstdint>

inline uint64_t scramble(uint64_t x) {
    x += 0x9E3779B97F4A7C15;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EB;
    return x ^ (x >> 31);
}
