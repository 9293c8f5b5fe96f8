/*
 * Plays pseudo-random games from the initial position and, after each move, checks that the
 * evaluation treats both colours alike. The position is written out as a FEN, mirror_fen exchanges
 * the colours in that text, and a second board is set up from the result. Working on the text
 * keeps the mirroring independent of the board's own data structures.
 */
#include <gtest/gtest.h>
#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "board/attacks.h"
#include "board/board.h"
#include "notation/notation.h"

namespace {

// Ranks reflected, colours and side to move swapped, castling rights and en-passant square
// carried over to the other side.
std::string mirror_fen(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep, fifty, moves;
    in >> placement >> side >> castling >> ep >> fifty >> moves;

    std::string ranks[8];
    std::istringstream rows(placement);
    for (int r = 0; r < 8; r++) std::getline(rows, ranks[r], '/');
    std::string mirrored;
    for (int r = 7; r >= 0; r--) {
        for (char ch : ranks[r])
            mirrored += std::isalpha(static_cast<unsigned char>(ch))
                            ? static_cast<char>(std::isupper(static_cast<unsigned char>(ch))
                                                    ? std::tolower(ch)
                                                    : std::toupper(ch))
                            : ch;
        if (r > 0) mirrored += '/';
    }

    std::string rights;
    if (castling == "-") {
        rights = "-";
    } else {
        // Walking a fixed list instead of the input settles the order: for "Qkq", k gives K, q
        // gives Q and Q gives q, so "KQq".
        for (char ch : std::string("kqKQ"))
            if (castling.find(ch) != std::string::npos)
                rights += static_cast<char>(std::isupper(static_cast<unsigned char>(ch))
                                                ? std::tolower(ch)
                                                : std::toupper(ch));
        // Upper-case rights come first in a FEN.
        std::string upper, lower;
        for (char ch : rights) (std::isupper(static_cast<unsigned char>(ch)) ? upper : lower) += ch;
        rights = upper + lower;
    }

    // The file stays and the rank is counted from the other side: for d6, '1' + ('8' - '6') is
    // '3', so d3.
    if (ep != "-") ep[1] = static_cast<char>('1' + ('8' - ep[1]));
    return mirrored + (side == "w" ? " b " : " w ") + rights + " " + ep + " " + fifty + " " + moves;
}

TEST(EvalSymmetry, MirrorFenHelper) {
    EXPECT_EQ(mirror_fen("r3k2r/8/8/3pP3/8/8/8/R3K1R1 w Qkq d6 0 1"),
              "r3k1r1/8/8/8/3Pp3/8/8/R3K2R b KQq d3 0 1");
}

TEST(EvalSymmetry, MirroredPositionsScoreTheSame) {
#ifdef BRINDLE_SANITIZED
    const int games = 6;
#else
    const int games = 20;
#endif
    auto board = std::make_unique<Board>();
    auto mirror = std::make_unique<Board>();
    uint32_t seed = 2024;
    int checked = 0;
    for (int g = 0; g < games; g++) {
        ASSERT_EQ(fen_to_board(board.get(), INITIAL_FEN), 0);
        for (int ply = 0; ply < 60; ply++) {
            MoveList list;
            gen_moves(board.get(), &list);
            if (list.count == 0) break;
            // The fixed seed repeats the same games in each run. The move index comes from the
            // upper bits because the low bits of such a generator repeat quickly.
            seed = seed * 1103515245u + 12345u;
            make_move(board.get(), list.move[(seed >> 16) % static_cast<uint32_t>(list.count)]);

            char fen[256];
            board_to_fen(board.get(), fen);
            std::string other = mirror_fen(fen);
            ASSERT_EQ(fen_to_board(mirror.get(), other.c_str()), 0) << other;
            // Scores are from the side to move, which is swapped too, so they must be equal, not
            // opposite.
            EXPECT_EQ(evaluate(board.get()), evaluate(mirror.get())) << fen << "\n" << other;
            checked++;
        }
    }
    // Guards against games that end early and leave little compared; the smaller run checks at
    // most 6 * 60 = 360 positions.
    EXPECT_GT(checked, 200);
}

}  // namespace
