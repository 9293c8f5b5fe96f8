#include "book/book.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "core/util.h"

bool book_modified = false;
char book_foreign_file[TEXT_SIZE];
static bool swap_bytes = false;

void book_init_byte_order() {
    const uint16_t probe = 1;
    unsigned char first;
    memcpy(&first, &probe, 1);
    swap_bytes = first != 1;
}

// Scores up to 65535 * 65535 do not fit a signed 32-bit product. A record with no games or
// more wins than games (a file written by something else) scores nothing.
int book_score(int games, int wins) {
    if (games <= 0 || wins > games || wins < 0) return 0;
    return int(int64_t(wins) * wins / games);
}

static void decode_record(const unsigned char* bytes, uint64_t* key, int* games, int* wins) {
    uint64_t k;
    uint16_t g, w;
    memcpy(&k, bytes, 8);
    memcpy(&g, bytes + 8, 2);
    memcpy(&w, bytes + 10, 2);
    if (swap_bytes) {
        k = __builtin_bswap64(k);
        g = __builtin_bswap16(g);
        w = __builtin_bswap16(w);
    }
    *key = k;
    *games = g;
    *wins = w;
}

static void encode_record(unsigned char* bytes, uint64_t key, int games, int wins) {
    uint64_t k = key;
    uint16_t g = uint16_t(games), w = uint16_t(wins);
    if (swap_bytes) {
        k = __builtin_bswap64(k);
        g = __builtin_bswap16(g);
        w = __builtin_bswap16(w);
    }
    memcpy(bytes, &k, 8);
    memcpy(bytes + 8, &g, 2);
    memcpy(bytes + 10, &w, 2);
}

static BookNode* new_node(uint64_t key, int games, int wins) {
    BookNode* node = static_cast<BookNode*>(malloc(sizeof(BookNode)));
    if (!node) fatal_error("Couldn't allocate memory");
    node->key = key;
    node->games = uint16_t(games);
    node->wins = uint16_t(wins);
    node->loaded_games = 0;
    node->loaded_wins = 0;
    node->left = nullptr;
    node->right = nullptr;
    node->height = 0;
    return node;
}

static int height(const BookNode* node) { return node ? node->height : -1; }

static void update_height(BookNode* node) { node->height = 1 + std::max(height(node->left), height(node->right)); }

static BookNode* rotate_right(BookNode* node) {
    BookNode* left = node->left;
    node->left = left->right;
    left->right = node;
    update_height(node);
    update_height(left);
    return left;
}

static BookNode* rotate_left(BookNode* node) {
    BookNode* right = node->right;
    node->right = right->left;
    right->left = node;
    update_height(node);
    update_height(right);
    return right;
}

BookNode* book_insert(BookNode* tree, uint64_t key, int games, int wins) {
    if (!tree) return new_node(key, games, wins);
    if (key < tree->key) {
        tree->left = book_insert(tree->left, key, games, wins);
        if (height(tree->left) - height(tree->right) == 2) {
            if (key < tree->left->key) {
                tree = rotate_right(tree);
            } else {
                tree->left = rotate_left(tree->left);
                tree = rotate_right(tree);
            }
        }
    } else if (key > tree->key) {
        tree->right = book_insert(tree->right, key, games, wins);
        if (height(tree->right) - height(tree->left) == 2) {
            if (key > tree->right->key) {
                tree = rotate_left(tree);
            } else {
                tree->right = rotate_right(tree->right);
                tree = rotate_left(tree);
            }
        }
    }
    update_height(tree);
    return tree;
}

BookNode* book_find(BookNode* tree, uint64_t key) {
    while (tree && tree->key != key) tree = key < tree->key ? tree->left : tree->right;
    return tree;
}

int book_add(uint64_t key, int points, BookNode** tree) {
    BR_ASSERT(points == 0 || points == 2);
    book_modified = true;
    BookNode* node = book_find(*tree, key);
    if (node) {
        if (node->games < BOOK_MAX_GAMES) {
            node->games++;
            if (points == 2) node->wins++;
        }
        return 0;
    }
    *tree = book_insert(*tree, key, 1, points == 2 ? 1 : 0);
    return 1;
}

// Every count of the tree is in the file now: nothing of it is owed to the next save.
static void mark_as_on_disk(BookNode* node) {
    for (; node; node = node->right) {
        mark_as_on_disk(node->left);
        node->loaded_games = node->games;
        node->loaded_wins = node->wins;
    }
}

void book_free(BookNode* tree) {
    if (!tree) return;
    book_free(tree->left);
    book_free(tree->right);
    free(tree);
}

// The size from the file itself, without moving the read position; 0 when unknown.
static long file_size(FILE* fp) {
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || st.st_size < 0) return 0;
    return long(st.st_size);
}

long book_npos(FILE* fp) {
    BR_ASSERT(fp != nullptr);
    return file_size(fp) / BOOK_RECORD_SIZE;
}

struct BookRecord {
    uint64_t key;
    int games;
    int wins;
};

// A perfectly balanced tree over records sorted by unique keys.
static BookNode* build_tree(const BookRecord* records, long count) {
    if (count <= 0) return nullptr;
    long mid = count / 2;
    BookNode* node = new_node(records[mid].key, records[mid].games, records[mid].wins);
    node->left = build_tree(records, mid);
    node->right = build_tree(records + mid + 1, count - mid - 1);
    update_height(node);
    return node;
}

// The records read so far become the tree: sorted by key (the first of equal keys wins) and
// built balanced at once, which is much faster than inserting them one by one.
static BookNode* tree_from_records(BookRecord* records, long count, bool sorted) {
    if (!sorted) {
        std::stable_sort(records, records + count, [](const BookRecord& a, const BookRecord& b) { return a.key < b.key; });
        count = std::unique(records, records + count, [](const BookRecord& a, const BookRecord& b) { return a.key == b.key; }) - records;
    }
    return build_tree(records, count);
}

// Reads the `npos` whole records of an open book file in order, handing each to `use`, and
// tells whether their keys rise strictly. Returns 0, or -1 after reporting a read error.
template <class Use>
static int read_records(FILE* fp, const char* filename, long npos, bool* ascending, Use use) {
    constexpr long BLOCK = 4096;
    unsigned char buffer[BLOCK * BOOK_RECORD_SIZE];
    uint64_t previous = 0;
    *ascending = true;
    for (long done = 0; done < npos;) {
        long count = std::min(npos - done, BLOCK);
        errno = 0;
        if (fread(buffer, BOOK_RECORD_SIZE, size_t(count), fp) != size_t(count)) {
            if (!errno) errno = EIO;
            report_sys_error("Can't read file %s", filename);
            return -1;
        }
        for (long i = 0; i < count; i++) {
            BookRecord r;
            decode_record(buffer + i * BOOK_RECORD_SIZE, &r.key, &r.games, &r.wins);
            if (done + i > 0 && r.key <= previous) *ascending = false;
            previous = r.key;
            use(done + i, r);
        }
        done += count;
    }
    return 0;
}

// Our own saves write whole records in strictly rising key order; anything else came from
// another program and is not ours to overwrite.
static void note_book_file(const char* filename, bool ours) {
    if (ours) {
        if (strcmp(book_foreign_file, filename) == 0) book_foreign_file[0] = '\0';
        return;
    }
    copy_string(book_foreign_file, filename, TEXT_SIZE);
    printf("%s is not a Brindle book; it will not be written\n", filename);
}

int book_load(const char* filename, BookNode** tree) {
    BR_ASSERT(filename != nullptr);
    BR_ASSERT(tree != nullptr);
    FILE* fp = open_regular_file(filename, "rb");
    if (!fp) {
        if (errno != 0) report_sys_error("Can't open file %s", filename);
        return -1;
    }
    book_free(*tree);
    *tree = nullptr;

    // A trailing partial record is not part of the book. Without room for the whole record
    // table the records are inserted one by one instead.
    const long size = file_size(fp);
    const long npos = size / BOOK_RECORD_SIZE;
    BookRecord* records = npos > 0 ? new (std::nothrow) BookRecord[size_t(npos)] : nullptr;
    long done = 0;
    bool ascending;
    const int status = read_records(fp, filename, npos, &ascending, [&](long i, const BookRecord& r) {
        if (records) records[i] = r;
        else *tree = book_insert(*tree, r.key, r.games, r.wins);
        done = i + 1;
    });
    fclose(fp);
    if (records) {
        *tree = tree_from_records(records, done, ascending);
        delete[] records;
    }
    mark_as_on_disk(*tree);
    note_book_file(filename, size % BOOK_RECORD_SIZE == 0 && ascending);
    return status;
}

int book_check_file(const char* filename) {
    BR_ASSERT(filename != nullptr);
    // The caller has just seen the file: one that has gone since is simply not checked.
    FILE* fp = open_regular_file(filename, "rb");
    if (!fp) return -1;
    const long size = file_size(fp);
    bool ascending;
    const int status = read_records(fp, filename, size / BOOK_RECORD_SIZE, &ascending, [](long, const BookRecord&) {});
    fclose(fp);
    if (status != 0) return -1;
    const bool ours = size % BOOK_RECORD_SIZE == 0 && ascending;
    note_book_file(filename, ours);
    return ours ? 1 : 0;
}

// Buffered writer of records in key order; remembers the first failure.
struct BookWriter {
    FILE* fp;
    bool failed;
    int used;
    unsigned char buffer[512 * BOOK_RECORD_SIZE];
};

static void writer_flush(BookWriter* w) {
    if (!w->failed && w->used > 0 && fwrite(w->buffer, 1, size_t(w->used), w->fp) != size_t(w->used))
        w->failed = true;
    w->used = 0;
}

static void writer_put(BookWriter* w, const BookRecord& r) {
    if (w->used == int(sizeof w->buffer)) writer_flush(w);
    encode_record(w->buffer + w->used, r.key, r.games, r.wins);
    w->used += BOOK_RECORD_SIZE;
}

// The nodes of a tree in key order, one at a time. A balanced tree of any size that fits in
// memory is far less deep than the stack.
struct TreeWalk {
    BookNode* stack[128];
    int depth;
};

static void walk_down(TreeWalk* walk, BookNode* node) {
    for (; node; node = node->left) {
        BR_ASSERT(walk->depth < 128);
        walk->stack[walk->depth++] = node;
    }
}

static BookNode* walk_next(TreeWalk* walk) {
    if (walk->depth == 0) return nullptr;
    BookNode* node = walk->stack[--walk->depth];
    walk_down(walk, node->right);
    return node;
}

// A key's record after the save: the file's counts (none when `disk` is null) plus what this run
// added to the node since it was read. A full record no longer changes, as in book_add; wins
// never exceed games. False when there is nothing to write.
static bool merged_record(const BookRecord* disk, const BookNode* node, BookRecord* out) {
    const int added_games = node ? std::max(0, node->games - node->loaded_games) : 0;
    const int added_wins = node ? std::max(0, node->wins - node->loaded_wins) : 0;
    if (!disk) {
        if (added_games == 0) return false;
        *out = {node->key, added_games, std::min(added_wins, added_games)};
        return true;
    }
    *out = *disk;
    if (added_games > 0 && disk->games < BOOK_MAX_GAMES) {
        out->games = std::min(BOOK_MAX_GAMES, disk->games + added_games);
        out->wins = std::min(out->games, disk->wins + added_wins);
    }
    return true;
}

// The file a book path names in the end: links followed, folders resolved. A book that does
// not exist yet, or a link to one, is named by its folder's real path and its own name.
static int book_real_path(const char* filename, char* real) {
    if (realpath(filename, real)) return 0;
    if (errno != ENOENT) return -1;
    char path[PATH_MAX];
    if (copy_string(path, filename, sizeof path) >= sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (int hops = 0;; hops++) {
        struct stat st;
        if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == 40) {
            errno = ELOOP;
            return -1;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(path, target, sizeof target - 1);
        if (n < 0) return -1;
        target[n] = '\0';
        // A relative target is relative to the link's own folder.
        char* slash = strrchr(path, '/');
        if (target[0] == '/' || !slash) slash = path - 1;
        slash[1] = '\0';
        if (append_string(path, target, sizeof path) >= sizeof path) {
            errno = ENAMETOOLONG;
            return -1;
        }
    }
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    char folder[PATH_MAX];
    if (!slash) copy_string(folder, ".", sizeof folder);
    else if (slash == path) copy_string(folder, "/", sizeof folder);
    else copy_string(folder, path, size_t(slash - path) + 1);
    if (!realpath(folder, real)) return -1;
    if ((strcmp(real, "/") != 0 && append_string(real, "/", PATH_MAX) >= PATH_MAX) ||
        append_string(real, name, PATH_MAX) >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

static mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Another program's book, read at the start or found on disk at the save: not ours to write over.
static void refuse_foreign(const char* filename) {
    copy_string(book_foreign_file, filename, TEXT_SIZE);
    printf("Book learning kept in memory only: %s is not a Brindle book\n", filename);
}

// A save's fresh copy of the book is named ".NAME.tmp-" and six characters of mkostemp's.
static constexpr char TEMP_SUFFIX[] = ".tmp-XXXXXX";

static bool is_leftover_name(const char* entry, const char* prefix, size_t prefix_length) {
    if (strncmp(entry, prefix, prefix_length) != 0 || strlen(entry) != prefix_length + 6) return false;
    for (const char* c = entry + prefix_length; *c; c++)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))) return false;
    return true;
}

// The folder of a real (absolute) path, "/" for a file at the root.
static void folder_of(const char* real, char* folder) {
    const char* slash = strrchr(real, '/');
    if (slash == real) copy_string(folder, "/", PATH_MAX);
    else copy_string(folder, real, size_t(slash - real) + 1);
}

// Copies left by saves that were killed before their rename. Only ours are taken, under the
// lock, so no save of another engine is writing one now; a link is never followed, nor removed.
static void remove_leftovers(const char* real) {
    const char* slash = strrchr(real, '/');
    char folder[PATH_MAX], prefix[PATH_MAX];
    folder_of(real, folder);
    const size_t prefix_length = size_t(snprintf(prefix, sizeof prefix, ".%s.tmp-", slash + 1));
    if (prefix_length >= sizeof prefix) return;
    const int folder_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return;
    DIR* entries = fdopendir(folder_fd);
    if (!entries) {
        close(folder_fd);
        return;
    }
    const uid_t me = geteuid();
    while (const dirent* entry = readdir(entries)) {
        if (!is_leftover_name(entry->d_name, prefix, prefix_length)) continue;
        struct stat st;
        if (fstatat(folder_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == me)
            unlinkat(folder_fd, entry->d_name, 0);
    }
    closedir(entries);
}

// The book on disk as a save reads it: its descriptor, then its stream; closed on every way out.
struct OldBook {
    int fd = -1;
    FILE* fp = nullptr;
    long npos = 0;
    ~OldBook() { close_now(); }
    void close_now() {
        if (fp) fclose(fp);
        else if (fd >= 0) close(fd);
        fp = nullptr;
        fd = -1;
    }
};

// The fresh file a save writes beside the book: closed and removed on every way out but the
// rename that makes it the book.
struct TempBook {
    char path[PATH_MAX];
    int fd = -1;
    FILE* fp = nullptr;
    bool on_disk = false;  // path names the file this save created
    ~TempBook() {
        if (fp) fclose(fp);
        else if (fd >= 0) close(fd);
        if (on_disk) unlink(path);
    }
    // Closes the stream (its last write may fail here); the file stays to be renamed or removed.
    int close_stream() {
        FILE* f = fp;
        fp = nullptr;
        fd = -1;
        return fclose(f);
    }
};

// Phase 1: the book on disk now, if any, with the mode the new one keeps.
static int open_old_book(const char* filename, const char* real, OldBook* old, mode_t* mode) {
    // Not blocking on a FIFO planted under the book's name.
    old->fd = open(real, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (old->fd < 0) {
        if (errno == ENOENT) return 0;
        report_sys_error("Can't open file %s", filename);
        return -1;
    }
    struct stat st;
    if (fstat(old->fd, &st) != 0) {
        report_sys_error("Can't read file %s", filename);
        return -1;
    }
    if (!S_ISREG(st.st_mode) || st.st_size % BOOK_RECORD_SIZE != 0) {
        old->close_now();
        refuse_foreign(filename);
        return -1;
    }
    *mode = st.st_mode & 07777;
    old->npos = long(st.st_size / BOOK_RECORD_SIZE);
    old->fp = fdopen(old->fd, "rb");
    if (!old->fp) {
        report_sys_error("Can't read file %s", filename);
        return -1;
    }
    return 0;
}

// Phase 2: a unique name, created here and now: nothing planted under a fixed name is followed.
static int create_temp(const char* real, mode_t mode, TempBook* temp) {
    const char* slash = strrchr(real, '/');
    const bool fits = snprintf(temp->path, sizeof temp->path, "%.*s/.%s%s", int(slash - real), real, slash + 1,
                               TEMP_SUFFIX) < int(sizeof temp->path);
    if (!fits) errno = ENAMETOOLONG;
    temp->fd = fits ? mkostemp(temp->path, O_CLOEXEC) : -1;
    if (temp->fd < 0) {
        char folder[PATH_MAX];
        folder_of(real, folder);
        report_sys_error("Can't create a temporary file in %s", folder);
        return -1;
    }
    temp->on_disk = true;
    errno = 0;
    if (fchmod(temp->fd, mode) == 0) temp->fp = fdopen(temp->fd, "wb");
    if (!temp->fp) {
        report_sys_error("Can't write to file");
        return -1;
    }
    return 0;
}

// Phase 3: the old book's records and the tree's nodes, merged in key order into the writer.
static int merge_books(const char* filename, OldBook* old, BookNode* tree, BookWriter* writer) {
    TreeWalk walk;
    walk.depth = 0;
    walk_down(&walk, tree);
    BookNode* node = walk_next(&walk);
    auto put = [&](const BookRecord* r, const BookNode* n) {
        BookRecord merged;
        if (merged_record(r, n, &merged)) writer_put(writer, merged);
    };
    bool ascending = true;
    int status = 0;
    if (old->fp) {
        status = read_records(old->fp, filename, old->npos, &ascending, [&](long, const BookRecord& r) {
            for (; node && node->key < r.key; node = walk_next(&walk)) put(nullptr, node);
            if (node && node->key == r.key) {
                put(&r, node);
                node = walk_next(&walk);
            } else {
                put(&r, nullptr);
            }
        });
        old->close_now();
    }
    for (; node; node = walk_next(&walk)) put(nullptr, node);
    if (!ascending) refuse_foreign(filename);
    return status != 0 || !ascending ? -1 : 0;
}

// Phase 4: the fresh file complete on disk, then in the book's place.
static int replace_book(TempBook* temp, BookWriter* writer, const char* real) {
    errno = 0;
    writer_flush(writer);
    if (!writer->failed && (fflush(temp->fp) != 0 || fsync(fileno(temp->fp)) != 0)) writer->failed = true;
    if (writer->failed) {
        if (!errno) errno = EIO;
        report_sys_error("Can't write to file");
        return -1;
    }
    if (temp->close_stream() != 0) {
        report_sys_error("Can't write to file");
        return -1;
    }
    if (rename(temp->path, real) != 0) {
        report_sys_error("Can't rename file %s", temp->path);
        return -1;
    }
    temp->on_disk = false;
    // The new name itself on disk too; a failure here leaves a complete book either way.
    char folder[PATH_MAX];
    folder_of(real, folder);
    const int folder_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
    return 0;
}

// The save proper, under the lock: the book on disk now (if any) and the tree, merged in key
// order into a fresh file beside it that then replaces it. The old book stays on any failure.
static int save_locked(const char* filename, const char* real, BookNode* tree) {
    remove_leftovers(real);
    OldBook old;
    mode_t mode = new_file_mode();
    if (open_old_book(filename, real, &old, &mode) != 0) return -1;
    TempBook temp;
    if (create_temp(real, mode, &temp) != 0) return -1;
    BookWriter writer;
    writer.fp = temp.fp;
    writer.failed = false;
    writer.used = 0;
    if (merge_books(filename, &old, tree, &writer) != 0) return -1;
    return replace_book(&temp, &writer, real);
}

// Makes room for the lock file where something else holds its name: the lock carries no data,
// so a link (followed by nothing), a FIFO or an empty folder is simply replaced. Returns 0 when
// the name may be tried again.
static int clear_lock_name(const char* lock_path, int open_error) {
    struct stat st;
    if (lstat(lock_path, &st) != 0) {
        if (errno == ENOENT) return 0;
        report_sys_error("Can't open file %s", lock_path);
        return -1;
    }
    if (S_ISREG(st.st_mode)) {
        // Put there meanwhile: tried again. One that cannot be opened: the open's own reason.
        if (open_error == 0) return 0;
        errno = open_error;
        report_sys_error("Can't open file %s", lock_path);
        return -1;
    }
    if (S_ISDIR(st.st_mode) ? rmdir(lock_path) == 0 : unlink(lock_path) == 0) return 0;
    if (errno == ENOENT) return 0;
    if (errno == ENOTEMPTY || errno == EEXIST) report_error("Can't lock file %s: it is a folder with files in it", lock_path);
    else report_sys_error("Can't open file %s", lock_path);
    return -1;
}

// The lock file, held. Savers that meet something else under its name replace it, so the lock
// is taken on the file that has the name once it is held: otherwise two savers could each hold a
// lock on a file of their own.
static int lock_file(const char* lock_path) {
    for (int attempt = 0; attempt < 100; attempt++) {
        int fd = open(lock_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = open(lock_path, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) {
                report_sys_error("Can't open file %s", lock_path);
                return -1;
            }
        }
        struct stat held;
        if (fd >= 0 && fstat(fd, &held) != 0) {
            report_sys_error("Can't open file %s", lock_path);
            close(fd);
            return -1;
        }
        if (fd < 0 || !S_ISREG(held.st_mode)) {
            const int open_error = fd < 0 ? errno : 0;
            if (fd >= 0) close(fd);
            if (clear_lock_name(lock_path, open_error) != 0) return -1;
            continue;
        }
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            report_sys_error("Can't lock file %s", lock_path);
            close(fd);
            return -1;
        }
        struct stat named;
        if (lstat(lock_path, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) return fd;
        close(fd);
    }
    report_error("Can't lock file %s: it keeps being replaced", lock_path);
    return -1;
}

// Engines sharing a working directory save one after another: each reads what the other wrote.
// The lock is on a file of its own, as the book itself is replaced under the lock.
int book_save(const char* filename, BookNode* tree) {
    BR_ASSERT(filename != nullptr);
    if (!tree) return -1;
    if (!book_modified) return 0;
    if (book_foreign_file[0] && strcmp(book_foreign_file, filename) == 0) {
        refuse_foreign(filename);
        return -1;
    }

    char real[PATH_MAX];
    if (book_real_path(filename, real) != 0) {
        report_sys_error("Can't open file %s", filename);
        return -1;
    }
    char lock_path[PATH_MAX];
    if (snprintf(lock_path, sizeof lock_path, "%s.lock", real) >= int(sizeof lock_path)) {
        errno = ENAMETOOLONG;
        report_sys_error("Can't open file %s", filename);
        return -1;
    }
    const int lock_fd = lock_file(lock_path);
    if (lock_fd < 0) return -1;
    const int status = save_locked(filename, real, tree);
    close(lock_fd);  // and with it the lock
    if (status != 0) return -1;
    // What was learned is on disk now: a second save in this run must not add it again.
    mark_as_on_disk(tree);
    book_modified = false;
    log_text("Book file saved: %s", filename);
    return 0;
}

int book_search_file(FILE* fp, uint64_t key, long npos) {
    BR_ASSERT(fp != nullptr);
    BR_ASSERT(npos > 0);
    long lo = 0, hi = npos - 1;
    while (lo <= hi) {
        long mid = lo + (hi - lo) / 2;
        unsigned char bytes[BOOK_RECORD_SIZE];
        errno = 0;
        if (fseek(fp, mid * BOOK_RECORD_SIZE, SEEK_SET) != 0 || fread(bytes, 1, sizeof bytes, fp) != sizeof bytes) {
            if (!errno) errno = EIO;
            report_sys_error("Can't read book file");
            return VAL_NONE;
        }
        uint64_t record_key;
        int games, wins;
        decode_record(bytes, &record_key, &games, &wins);
        if (key < record_key) hi = mid - 1;
        else if (key > record_key) lo = mid + 1;
        else return book_score(games, wins);
    }
    return VAL_NONE;
}
