#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "shell/text_match.h"
#include "support/engine_process.h"

namespace fs = std::filesystem;

namespace {

// A testing framework's build, as it runs it in the makefile's folder of a fresh checkout:
// `make -j EXE=NAME CC=... CXX=...`, then `./NAME bench`, whose last line it reads. The copy
// holds what the Release build reads; the compilers are this build's.
TEST(Makefile, ExeLeavesTheEngineThatBenchesAndExits) {
#ifdef BRINDLE_SANITIZED
    GTEST_SKIP() << "the Release build from the makefile is checked in the Release builds";
#endif
    ScratchDir tree;
    for (const char* part : {"CMakeLists.txt", "Makefile", "src", "egbb", "doc"})
        fs::copy(fs::path(BRINDLE_SOURCE_DIR) / part, fs::path(tree.path()) / part, fs::copy_options::recursive);
    // An outer make's job slots and compilers must not leak in: this one brings its own.
    EngineProcess make(tree.path(), "/usr/bin/env",
                       {"-u", "MAKEFLAGS", "-u", "MAKELEVEL", "-u", "MFLAGS", "-u", "CC", "-u", "CXX", "make", "-j2",
                        "EXE=brindle-0123abc", std::string("CC=") + BRINDLE_CC, std::string("CXX=") + BRINDLE_CXX});
    const EngineResult built = make.wait(600000);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    ASSERT_TRUE(fs::is_regular_file(fs::path(tree.path()) / "brindle-0123abc")) << built.out;

    // The compilers asked for are the ones the build folder was configured with.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(fs::path(tree.path()) / "build")) folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    std::ifstream cache(folders[0] / "CMakeCache.txt");
    std::string line, compiler;
    while (std::getline(cache, line))
        if (line.rfind("CMAKE_CXX_COMPILER:", 0) == 0) compiler = line.substr(line.find('=') + 1);
    EXPECT_EQ(fs::path(compiler).filename(), fs::path(BRINDLE_CXX).filename());

    EngineProcess engine(tree.path(), tree.path() + "/brindle-0123abc", {"bench"});
    const EngineResult r = engine.wait(120000);
    EXPECT_EQ(r.status, 0);
    const size_t last = r.out.rfind('\n', r.out.size() - 2);
    ASSERT_NE(last, std::string::npos) << r.out;
    EXPECT_TRUE(full_match(r.out.substr(last + 1), std::string(BRINDLE_BENCH_NODES) + " nodes [1-9][0-9]* nps\n"))
        << r.out.substr(last + 1);
}

}  // namespace
