// Saving the book at quit through the built engine: two engines in one folder keep both their
// learning, links are kept, nothing planted is followed, the file's mode stays, and a book that
// is no longer ours, or a save that fails, leaves the file as it was.
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include "book/book_support.h"
#include "support/engine_process.h"

namespace {

namespace fs = std::filesystem;

// A game White wins, in coordinates, with the SAN of the half-moves learning takes from it
// (all but the last).
struct Game {
    const char* coord;
    const char* learned;
};
const Game GAME_A = {"e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", "e4 e5 Nf3 Nc6 Bb5"};
const Game GAME_B = {"d2d4 d7d5 c2c4 e7e6 b1c3 g8f6", "d4 d5 c4 e6 Nc3"};

// The engine watches the game and learns from White's win.
std::string learn(const Game& game) {
    std::string text = "xboard\nprotover 2\nforce\n";
    std::istringstream words(game.coord);
    std::string w;
    while (words >> w) text += w + "\n";
    return text + "result 1-0 {White wins}\n";
}

std::string learn_and_quit(const Game& game) { return learn(game) + "quit\n"; }

using Book = std::map<uint64_t, BookEntry>;

void add_game(Book* book, const Game& game) {
    for (const BookEntry& e : line_book(game.learned, WHITE)) {
        BookEntry& b = (*book)[e.key];
        b.key = e.key;
        b.games += e.games;
        b.wins += e.wins;
    }
}

std::string book_file(const Book& book) {
    std::vector<BookEntry> entries;
    for (const auto& [key, e] : book) entries.push_back(e);
    return book_bytes(entries);
}

// Whole records with keys strictly rising, as our lookups on disk need them.
bool well_formed(const std::string& bytes) {
    if (bytes.size() % 12 != 0) return false;
    for (size_t at = 12; at < bytes.size(); at += 12) {
        uint64_t previous = 0, key = 0;
        for (int i = 7; i >= 0; i--) {
            previous = previous << 8 | (unsigned char)bytes[at - 12 + size_t(i)];
            key = key << 8 | (unsigned char)bytes[at + size_t(i)];
        }
        if (key <= previous) return false;
    }
    return true;
}

// The usual self-play set-up of a GUI: two engines in one folder, each quitting at the end of
// its game at the same moment. Each save must read what the other wrote.
TEST(BookSave, TwoEnginesSavingAtOnceKeepBothLearnings) {
    ScratchDir dir;
    dir.write("brindle.conf", "");
    Book expected;  // no book at the start: the first round's engines both create one
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        EngineProcess a(dir.path()), b(dir.path());
        a.send(learn_and_quit(GAME_A));
        b.send(learn_and_quit(GAME_B));
        EngineResult ra = a.wait(), rb = b.wait();
        EXPECT_EQ(ra.status, 0);
        EXPECT_EQ(rb.status, 0);
        EXPECT_EQ(ra.err + rb.err, "");
        add_game(&expected, GAME_A);
        add_game(&expected, GAME_B);
        const std::string saved = dir.read("book.bin");
        EXPECT_TRUE(well_formed(saved));
        ASSERT_EQ(saved, book_file(expected));
    }
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"book.bin", "book.bin.lock", "brindle.conf"}));
}

// Whatever this run added, from a lost game or a PGN import, goes on top of the book as another
// engine left it meanwhile.
TEST(BookSave, ThisRunsCountsGoOnTopOfTheBookAsItIsAtQuit) {
    struct Case { const char* what; std::string input; const char* learned; };
    const std::vector<Case> cases = {
        {"learning from a result", learn(GAME_A), GAME_A.learned},
        {"readpgn", "readpgn a.pgn\n", "e4 e5 Nf3 Nc6 Bb5 a6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        dir.write("a.pgn", "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n");
        Book book;
        add_game(&book, GAME_B);
        dir.write("book.bin", book_file(book));
        EngineProcess engine(dir.path());
        engine.send(c.input + "ping 1\n");
        ASSERT_NE(engine.read_until("pong 1\n"), "");
        // Another engine saves its game meanwhile.
        add_game(&book, GAME_B);
        dir.write("book.bin", book_file(book));
        engine.send("quit\n");
        EngineResult r = engine.wait();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        add_game(&book, {"", c.learned});
        EXPECT_EQ(dir.read("book.bin"), book_file(book));
    }
}

// A book.bin that links to a book elsewhere stays the link; the book it names is replaced, and
// its lock lies beside it.
TEST(BookSave, LinkedBookStaysALink) {
    struct Case { const char* what; bool book_exists; };
    const std::vector<Case> cases = {{"a link to a book", true}, {"a link to a book not written yet", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        fs::create_directory(dir.path() + "/shared");
        Book expected;
        if (c.book_exists) {
            add_game(&expected, GAME_B);
            dir.write("shared/main.bin", book_file(expected));
        }
        fs::create_symlink("shared/main.bin", dir.path() + "/book.bin");
        EngineResult r = run_engine_in(dir.path(), learn_and_quit(GAME_A));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        add_game(&expected, GAME_A);
        EXPECT_TRUE(fs::is_symlink(dir.path() + "/book.bin"));
        EXPECT_EQ(fs::read_symlink(dir.path() + "/book.bin"), "shared/main.bin");
        EXPECT_EQ(dir.read("shared/main.bin"), book_file(expected));
        EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"book.bin", "brindle.conf", "shared"}));
        EXPECT_EQ(folder_names(dir.path() + "/shared"), (std::vector<std::string>{"main.bin", "main.bin.lock"}));
    }
}

// A link planted under the old fixed temporary name leads nowhere: the file it names is left alone.
TEST(BookSave, PlantedTemporaryLinkIsNotFollowed) {
    ScratchDir dir;
    dir.write("brindle.conf", "");
    dir.write("precious.txt", "keep me");
    fs::create_symlink("precious.txt", dir.path() + "/book.bin.tmp");
    EngineResult r = run_engine_in(dir.path(), learn_and_quit(GAME_A));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("precious.txt"), "keep me");
    EXPECT_EQ(fs::read_symlink(dir.path() + "/book.bin.tmp"), "precious.txt");
    Book expected;
    add_game(&expected, GAME_A);
    EXPECT_EQ(dir.read("book.bin"), book_file(expected));
}

// The engine with a umask of its own, as a shell would start it.
std::unique_ptr<EngineProcess> engine_with_umask(const std::string& dir, const char* mask) {
    return std::make_unique<EngineProcess>(
        dir, "/bin/sh", std::vector<std::string>{"-c", std::string("umask ") + mask + "; exec '" + BRINDLE_BINARY + "'"});
}

TEST(BookSave, KeepsTheModeOfTheOldBook) {
    struct Case { const char* what; int old_mode; const char* mask; int mode; };
    const std::vector<Case> cases = {
        {"a private book", 0600, "022", 0600},
        {"a book others may write", 0666, "022", 0666},
        {"a group book", 0640, "077", 0640},
        {"a new book, umask 022", -1, "022", 0644},
        {"a new book, umask 027", -1, "027", 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        const std::string path = dir.path() + "/book.bin";
        Book expected;
        if (c.old_mode >= 0) {
            add_game(&expected, GAME_B);
            dir.write("book.bin", book_file(expected));
            ASSERT_EQ(chmod(path.c_str(), mode_t(c.old_mode)), 0);
        }
        auto engine = engine_with_umask(dir.path(), c.mask);
        engine->send(learn_and_quit(GAME_A));
        EngineResult r = engine->wait();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        add_game(&expected, GAME_A);
        EXPECT_EQ(dir.read("book.bin"), book_file(expected));
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode_t(c.mode));
    }
}

// Our book at the start, another program's by the time of quit: nothing is written.
TEST(BookSave, BookThatBecameForeignMeanwhileIsNotWritten) {
    struct Case { const char* what; std::string bytes; bool folder; };
    Book ours;
    add_game(&ours, GAME_B);
    const std::vector<Case> cases = {
        {"a polyglot book", data_file("book/polyglot-8-plies.bin"), false},
        {"a partial record behind", book_file(ours) + "\x01\x02\x03", false},
        {"a folder", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        dir.write("book.bin", book_file(ours));
        EngineProcess engine(dir.path());
        engine.send(learn(GAME_A) + "ping 1\n");
        ASSERT_NE(engine.read_until("pong 1\n"), "");
        if (c.folder) {
            fs::remove(dir.path() + "/book.bin");
            fs::create_directory(dir.path() + "/book.bin");
        } else {
            dir.write("book.bin", c.bytes);
        }
        engine.send("quit\n");
        EngineResult r = engine.wait();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("pong 1\nBook learning kept in memory only: book.bin is not a Brindle book\n"),
                  std::string::npos) << r.out;
        if (c.folder) EXPECT_TRUE(fs::is_empty(dir.path() + "/book.bin"));
        else EXPECT_EQ(dir.read("book.bin"), c.bytes);
        EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"book.bin", "book.bin.lock", "brindle.conf"}));
    }
}

// A save that fails part-way removes its temporary file; the old book stays.
TEST(BookSave, FailedSaveAtQuitKeepsTheOldBook) {
    // More than one 512-byte block, the file size limit of the first case.
    Book old_book;
    for (uint64_t k = 1; k <= 60; k++) old_book[k * 1000003] = {k * 1000003, 2, 1};
    struct Case { const char* what; const char* shell; const char* lock_folder; std::string err; };
    const std::vector<Case> cases = {
        {"the file size limit reached", "trap '' XFSZ; ulimit -f 1; ", nullptr, "Can't write to file: File too large\n"},
        {"a folder with files in it where the lock file goes", "", "book.bin.lock",
         "Can't lock file %s/book.bin.lock: it is a folder with files in it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        dir.write("book.bin", book_file(old_book));
        if (c.lock_folder) {
            fs::create_directory(dir.path() + "/" + c.lock_folder);
            dir.write(std::string(c.lock_folder) + "/notes", "mine");
        }
        EngineProcess engine(dir.path(), "/bin/sh",
                             {"-c", std::string(c.shell) + "exec '" + BRINDLE_BINARY + "'"});
        engine.send(learn_and_quit(GAME_A));
        EngineResult r = engine.wait();
        EXPECT_EQ(r.status, 0);
        std::string err = c.err;
        const size_t at = err.find("%s");
        if (at != std::string::npos) err.replace(at, 2, fs::canonical(dir.path()).string());
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(dir.read("book.bin"), book_file(old_book));
        EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"book.bin", "book.bin.lock", "brindle.conf"}));
        if (c.lock_folder) {
            EXPECT_EQ(dir.read(std::string(c.lock_folder) + "/notes"), "mine");
        }
    }
}

// The lock carries no data: whatever else holds its name is replaced by a fresh lock file, and
// the file a link names is left alone.
TEST(BookSave, LockNameHeldByAnythingElseIsReplaced) {
    struct Case { const char* what; void (*plant)(const ScratchDir&); };
    const std::vector<Case> cases = {
        {"a dangling link", [](const ScratchDir& d) { fs::create_symlink("nowhere", d.path() + "/book.bin.lock"); }},
        {"a link to a file", [](const ScratchDir& d) { fs::create_symlink("precious.txt", d.path() + "/book.bin.lock"); }},
        {"a link to itself", [](const ScratchDir& d) { fs::create_symlink("book.bin.lock", d.path() + "/book.bin.lock"); }},
        {"an empty folder", [](const ScratchDir& d) { fs::create_directory(d.path() + "/book.bin.lock"); }},
        {"a FIFO", [](const ScratchDir& d) { ASSERT_EQ(mkfifo((d.path() + "/book.bin.lock").c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("brindle.conf", "");
        dir.write("precious.txt", "keep me");
        Book expected;
        add_game(&expected, GAME_B);
        dir.write("book.bin", book_file(expected));
        c.plant(dir);
        EngineResult r = run_engine_in(dir.path(), learn_and_quit(GAME_A));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        add_game(&expected, GAME_A);
        EXPECT_EQ(dir.read("book.bin"), book_file(expected));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() + "/book.bin.lock")));
        EXPECT_EQ(dir.read("precious.txt"), "keep me");
        EXPECT_EQ(folder_names(dir.path()),
                  (std::vector<std::string>{"book.bin", "book.bin.lock", "brindle.conf", "precious.txt"}));
    }
}

// A save killed before its rename leaves its copy under a name of its own; the next save
// removes such copies, and nothing else: not a user's backup, nor a name merely like it.
TEST(BookSave, CopiesLeftByKilledSavesAreRemoved) {
    ScratchDir dir;
    dir.write("brindle.conf", "");
    Book expected;
    add_game(&expected, GAME_B);
    const std::string old_book = book_file(expected);
    dir.write("book.bin", old_book);
    const std::vector<std::string> leftovers = {".book.bin.tmp-a1B2c3", ".book.bin.tmp-ZZZZZZ"};
    const std::vector<std::string> kept = {
        "book.bin.backup", "book.bin.Xy12Ab", ".book.bin.tmp-abc12", ".book.bin.tmp-abc1234",
        ".book.bin.tmp-ab.c12", ".main.bin.tmp-abc123", "precious.txt",
    };
    for (const std::string& name : leftovers) dir.write(name, old_book);
    for (const std::string& name : kept) dir.write(name, "keep me");
    fs::create_symlink("precious.txt", dir.path() + "/.book.bin.tmp-link01");
    fs::create_directory(dir.path() + "/.book.bin.tmp-fold01");
    EngineResult r = run_engine_in(dir.path(), learn_and_quit(GAME_A));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    add_game(&expected, GAME_A);
    EXPECT_EQ(dir.read("book.bin"), book_file(expected));
    for (const std::string& name : kept) EXPECT_EQ(dir.read(name), "keep me") << name;
    EXPECT_EQ(fs::read_symlink(dir.path() + "/.book.bin.tmp-link01"), "precious.txt");
    std::vector<std::string> want = kept;
    want.insert(want.end(), {".book.bin.tmp-fold01", ".book.bin.tmp-link01", "book.bin", "book.bin.lock", "brindle.conf"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(folder_names(dir.path()), want);
}

}  // namespace
