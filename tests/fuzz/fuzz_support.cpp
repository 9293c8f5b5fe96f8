/*
 * Gives fuzz targets a throwaway working folder, a silent standard output, byte-exact file access
 * and a recursive check of a book tree. fuzz_enter_scratch_dir must run before libFuzzer reads its
 * arguments, because it replaces them with absolute paths and then changes the current folder.
 * scratch_dir is set once, stays non-empty from then on and tells the exit handler what to delete.
 * Harness trouble ends in perror and abort(), while a failed check goes through fuzz_fail.
 */
#include "fuzz_support.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

static std::string scratch_dir;
std::string fuzz_context;

// Handles a flat folder only: unlink does not remove subfolders, and rmdir fails while anything is
// left. As an atexit handler it does not run when the process ends in abort().
static void remove_scratch_dir() {
    if (scratch_dir.empty()) return;
    if (DIR* dir = opendir(scratch_dir.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
            unlink((scratch_dir + "/" + entry->d_name).c_str());
        }
        closedir(dir);
    }
    rmdir(scratch_dir.c_str());
}

static std::string absolute(const std::string& cwd, const std::string& path) {
    return path.empty() || path[0] == '/' ? path : cwd + "/" + path;
}

// The new argv points into two static vectors, which therefore have to outlive the call. Started
// in /work, corpus becomes /work/corpus and -dict=d.txt becomes -dict=/work/d.txt, while -runs=5
// stays as it is.
static void absolute_arguments(int* argc, char*** argv) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    char* here = getcwd(nullptr, 0);
    const std::string cwd = here ? here : ".";
    free(here);
    static const char* const PATH_FLAGS[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                             "-features_dir=", "-merge_control_file="};
    bool has_prefix = false;
    // libFuzzer insists on its own argv[0].
    for (int i = 1; i < *argc; i++) {
        std::string arg = (*argv)[i];
        if (arg[0] != '-') arg = absolute(cwd, arg);
        for (const char* flag : PATH_FLAGS) {
            const size_t n = strlen(flag);
            if (arg.compare(0, n, flag) == 0) arg = flag + absolute(cwd, arg.substr(n));
        }
        has_prefix = has_prefix || arg.compare(0, 17, "-artifact_prefix=") == 0 ||
                     arg.compare(0, 21, "-exact_artifact_path=") == 0;
        args.push_back(arg);
    }
    // libFuzzer puts the prefix directly in front of the file name, hence the closing slash.
    if (!has_prefix) args.push_back("-artifact_prefix=" + cwd + "/");
    pointers.push_back((*argv)[0]);
    // Pointers are taken only once args has stopped growing, since a reallocation would move the
    // strings.
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = int(args.size()) + 1;
    *argv = pointers.data();
}

const std::string& fuzz_enter_scratch_dir(int* argc, char*** argv) {
    if (!scratch_dir.empty()) return scratch_dir;
    absolute_arguments(argc, argv);
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brindle-fuzz-XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (!mkdtemp(path.data()) || chdir(path.data()) != 0) {
        perror("fuzz: scratch folder");
        abort();
    }
    // Resolved after chdir, so the path is absolute even with a relative TMPDIR and the exit
    // handler can use it from any folder.
    char* real = realpath(".", nullptr);
    scratch_dir = real ? real : path.data();
    free(real);
    atexit(remove_scratch_dir);
    return scratch_dir;
}

void fuzz_quiet_stdout() {
    if (getenv("BRINDLE_FUZZ_VERBOSE")) return;
    fflush(stdout);
    int fd = open("/dev/null", O_WRONLY);
    if (fd < 0 || dup2(fd, 1) < 0) {
        perror("fuzz: /dev/null");
        abort();
    }
    close(fd);
}

void fuzz_write_file(const char* name, const void* data, size_t size) {
    FILE* fp = fopen(name, "wb");
    if (!fp || (size > 0 && fwrite(data, 1, size, fp) != size) || fclose(fp) != 0) {
        perror(name);
        abort();
    }
}

std::vector<uint8_t> fuzz_read_file(const char* name) {
    std::vector<uint8_t> bytes;
    FILE* fp = fopen(name, "rb");
    FUZZ_CHECK(fp != nullptr);
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = getc(fp)) != EOF;) bytes.push_back(uint8_t(c));
    fclose(fp);
    return bytes;
}

void fuzz_fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    if (!fuzz_context.empty()) fprintf(stderr, "%s\n", fuzz_context.c_str());
    abort();
}

// The height of the subtree, after checking it and appending its nodes in order.
static int check_subtree(const BookNode* node, bool counters_checked, std::vector<BookEntry>* out) {
    // An empty subtree has height -1, which makes a leaf 1 + -1 = 0.
    if (!node) return -1;
    const int left = check_subtree(node->left, counters_checked, out);
    // The nodes arrive in key order, so the last entry is the predecessor, and equal keys fail
    // too.
    if (!out->empty()) FUZZ_CHECK(out->back().key < node->key);
    out->push_back({node->key, node->games, node->wins});
    if (counters_checked) {
        FUZZ_CHECK(node->games >= 1);
        FUZZ_CHECK(node->wins <= node->games);
    }
    const int right = check_subtree(node->right, counters_checked, out);
    FUZZ_CHECK(left - right <= 1 && right - left <= 1);
    FUZZ_CHECK(node->height == 1 + (left > right ? left : right));
    return node->height;
}

std::vector<BookEntry> fuzz_check_book_tree(const BookNode* tree, bool counters_checked) {
    std::vector<BookEntry> entries;
    check_subtree(tree, counters_checked, &entries);
    return entries;
}
