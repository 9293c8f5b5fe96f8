#include "book/book.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include "search/search.h"
#include "shell/util.h"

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

static void encode_record(unsigned char* bytes, const BookNode* node) {
    uint64_t k = node->key;
    uint16_t g = node->games, w = node->wins;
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
    BR_ASSERT(tree != NULL);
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
    BR_ASSERT(fp != NULL);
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
    BR_ASSERT(filename != NULL);
    BR_ASSERT(tree != NULL);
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
    note_book_file(filename, size % BOOK_RECORD_SIZE == 0 && ascending);
    return status;
}

int book_check_file(const char* filename) {
    BR_ASSERT(filename != NULL);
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

// Buffered in-order writer of the records; remembers the first failure.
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

static void write_tree(BookWriter* w, const BookNode* node) {
    while (node && !w->failed) {
        write_tree(w, node->left);
        if (w->used == int(sizeof w->buffer)) writer_flush(w);
        encode_record(w->buffer + w->used, node);
        w->used += BOOK_RECORD_SIZE;
        node = node->right;
    }
}

// The records go to a temporary file next to the book, which replaces the book only when it is
// complete: a failed save leaves the previous book as it was.
int book_save(const char* filename, BookNode* tree) {
    BR_ASSERT(filename != NULL);
    if (!tree) return -1;
    if (!book_modified) return 0;
    if (book_foreign_file[0] && strcmp(book_foreign_file, filename) == 0) {
        printf("Book learning kept in memory only: %s is not a Brindle book\n", filename);
        return -1;
    }

    char temp[TEXT_SIZE + 8];
    snprintf(temp, sizeof temp, "%s.tmp", filename);
    FILE* fp = fopen(temp, "wb");
    if (!fp) {
        report_sys_error("Can't open file %s", temp);
        return -1;
    }
    BookWriter writer;
    writer.fp = fp;
    writer.failed = false;
    writer.used = 0;
    errno = 0;
    write_tree(&writer, tree);
    writer_flush(&writer);
    if (!writer.failed && fflush(fp) != 0) writer.failed = true;
    if (writer.failed) {
        if (!errno) errno = EIO;
        report_sys_error("Can't write to file");
        fclose(fp);
        remove(temp);
        return -1;
    }
    if (fclose(fp) != 0) {
        report_sys_error("Can't write to file");
        remove(temp);
        return -1;
    }
    if (rename(temp, filename) != 0) {
        report_sys_error("Can't rename file %s", temp);
        remove(temp);
        return -1;
    }
    log_text("Book file saved: %s", filename);
    return 0;
}

int book_search_file(FILE* fp, uint64_t key, long npos) {
    BR_ASSERT(fp != NULL);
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
