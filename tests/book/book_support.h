#pragma once
// Shared set-up for the book tests: trees from tables, positions from SAN lines, file bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "book/book.h"
#include "shell/game_support.h"

struct BookEntry {
    uint64_t key;
    int games;
    int wins;
    bool operator==(const BookEntry& o) const { return key == o.key && games == o.games && wins == o.wins; }
};

inline std::ostream& operator<<(std::ostream& os, const BookEntry& e) {
    return os << "{" << e.key << ", " << e.games << ", " << e.wins << "}";
}

inline void collect(const BookNode* node, std::vector<BookEntry>* out) {
    if (!node) return;
    collect(node->left, out);
    out->push_back({node->key, node->games, node->wins});
    collect(node->right, out);
}

inline std::vector<BookEntry> book_entries(const BookNode* tree) {
    std::vector<BookEntry> out;
    collect(tree, &out);
    return out;
}

// Checks order, stored heights and balance; returns the height (-1 for an empty tree).
inline int avl_height(const BookNode* node, uint64_t lo, uint64_t hi, bool* ok) {
    if (!node) return -1;
    if (node->key < lo || node->key > hi) *ok = false;
    int l = avl_height(node->left, lo, node->key == 0 ? 0 : node->key - 1, ok);
    int r = avl_height(node->right, node->key == UINT64_MAX ? UINT64_MAX : node->key + 1, hi, ok);
    if (node->left && node->left->key >= node->key) *ok = false;
    if (node->right && node->right->key <= node->key) *ok = false;
    if (l - r > 1 || r - l > 1) *ok = false;
    int h = 1 + std::max(l, r);
    if (node->height != h) *ok = false;
    return h;
}

inline bool avl_is_ok(const BookNode* tree) {
    bool ok = true;
    avl_height(tree, 0, UINT64_MAX, &ok);
    return ok;
}

// One little-endian 12-byte record.
inline std::string book_record(uint64_t key, uint16_t games, uint16_t wins) {
    std::string bytes;
    for (int i = 0; i < 8; i++) bytes += char((key >> (8 * i)) & 0xFF);
    bytes += char(games & 0xFF);
    bytes += char(games >> 8);
    bytes += char(wins & 0xFF);
    bytes += char(wins >> 8);
    return bytes;
}

inline std::string book_bytes(const std::vector<BookEntry>& entries) {
    std::string bytes;
    for (const BookEntry& e : entries) bytes += book_record(e.key, uint16_t(e.games), uint16_t(e.wins));
    return bytes;
}

// The names in a folder, sorted: a save leaves nothing behind but the book and its lock.
inline std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file of the repository's test data.
inline std::string data_file(const std::string& name) {
    std::ifstream f(std::string(BRINDLE_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(f) << name;
    std::stringstream bytes;
    bytes << f.rdbuf();
    return bytes.str();
}

// Owns a book tree for one test.
struct BookTree {
    BookNode* root = nullptr;
    BookTree() = default;
    BookTree(const BookTree&) = delete;
    BookTree& operator=(const BookTree&) = delete;
    ~BookTree() { book_free(root); }
    void add(uint64_t key, int games, int wins) { root = book_insert(root, key, games, wins); }
};

// A board from a FEN with the SAN moves of `line` (separated by blanks) played on it.
inline std::unique_ptr<Chess> position_after(const std::string& line, const char* fen = INITIAL_FEN) {
    auto chess = game_from_fen(fen);
    std::istringstream words(line);
    std::string san;
    while (words >> san) {
        Move move = san_to_move(&chess->board, san.c_str());
        EXPECT_NE(move, NULLMOVE) << san << " in " << line;
        if (move == NULLMOVE) break;
        make_move(&chess->board, move);
    }
    return chess;
}

inline uint64_t key_after(const std::string& line, const char* fen = INITIAL_FEN) {
    return position_after(line, fen)->board.posp->key;
}

// The book a line of SAN moves from `fen` gives when `winner` won: one game per position
// reached, a win for each position the winner moved into.
inline std::vector<BookEntry> line_book(const std::string& line, int winner, const char* fen = INITIAL_FEN) {
    auto chess = game_from_fen(fen);
    std::map<uint64_t, BookEntry> book;
    std::istringstream words(line);
    std::string san;
    while (words >> san) {
        Move move = san_to_move(&chess->board, san.c_str());
        EXPECT_NE(move, NULLMOVE) << san;
        if (move == NULLMOVE) break;
        const int mover = chess->board.color;
        make_move(&chess->board, move);
        BookEntry& e = book[chess->board.posp->key];
        e.key = chess->board.posp->key;
        e.games++;
        if (mover == winner) e.wins++;
    }
    std::vector<BookEntry> out;
    for (auto& [key, e] : book) out.push_back(e);
    return out;
}

// Book settings for one test, restored after.
class BookSettings {
public:
    BookSettings(int mode, int learn, const char* path = "book.bin") : saved_(settings) {
        settings.book_mode = mode;
        settings.learn = learn;
        copy_string(settings.book_path, path, TEXT_SIZE);
        book_modified = false;
        book_foreign_file[0] = '\0';
    }
    ~BookSettings() {
        settings = saved_;
        book_modified = false;
        book_foreign_file[0] = '\0';
    }

private:
    Settings saved_;
};
