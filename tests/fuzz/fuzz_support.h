#pragma once
// What the fuzz targets share: a scratch folder to work in, quiet standard output, files from the
// input, and the checks of a book tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "book/book.h"

// Makes a fresh folder in the temporary directory, enters it and removes it (with the files the
// run left there) at exit. Returns its real path. Called from LLVMFuzzerInitialize with its
// arguments, which libFuzzer reads only afterwards: their paths are made absolute first, and
// crash files go to the folder the fuzzer was started in unless -artifact_prefix says otherwise.
const std::string& fuzz_enter_scratch_dir(int* argc, char*** argv);
// Standard output goes to /dev/null, unless BRINDLE_FUZZ_VERBOSE is set in the environment.
void fuzz_quiet_stdout();
// Writes the bytes to a file of the current folder; a harness fault (not a finding) ends the run.
void fuzz_write_file(const char* name, const void* data, size_t size);
// The bytes of a file of the current folder; a missing file is a finding.
std::vector<uint8_t> fuzz_read_file(const char* name);
// Ends the run as a finding: the message (and the context, when a target has set one) on
// standard error, then abort(), so that libFuzzer keeps the input.
[[noreturn]] void fuzz_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
extern std::string fuzz_context;

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) fuzz_fail("%s:%d: check '%s' failed", __FILE__, __LINE__, #cond);    \
    } while (0)

struct BookEntry {
    uint64_t key;
    int games;
    int wins;
};
// Checks the AVL invariants (stored heights, balance, strictly ascending keys) and the counters
// (1..65535 games, wins within them unless the file said otherwise); the nodes in key order.
std::vector<BookEntry> fuzz_check_book_tree(const BookNode* tree, bool counters_checked);
