#pragma once
// Helpers of the move generator tests: boards from FEN, move text, divide, random positions.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movegen_internal.h"
#include "diag/perft.h"
#include "notation/notation.h"
#include "core/util.h"

inline std::unique_ptr<Board> board_from_fen(const std::string& fen) {
    auto board = std::make_unique<Board>();
    // A rejected text fails the test but still leaves a usable board behind.
    if (fen_to_board(board.get(), fen.c_str()) != 0) {
        ADD_FAILURE() << "invalid FEN " << fen;
        fen_to_board(board.get(), INITIAL_FEN);
    }
    return board;
}

inline std::string move_text(Move move) {
    char text[TEXT_SIZE];
    move_to_str(move, text);
    return text;
}

inline int square(const char* name) { return (name[0] - 'a') + 8 * ('8' - name[1]); }

// Leaf count below each legal move, keyed by coordinate text.
inline std::map<std::string, uint64_t> divide(Board* board, int depth) {
    std::map<std::string, uint64_t> result;
    MoveList list;
    gen_moves(board, &list);
    for (int i = 0; i < list.count; i++) {
        make_move(board, list.move[i]);
        result[move_text(list.move[i])] = perft(board, depth - 1, nullptr);
        undo_move(board);
    }
    return result;
}

// The generated word for a coordinate move, or NULLMOVE.
inline Move find_move(const Board* board, const std::string& text) {
    MoveList list;
    gen_moves(board, &list);
    for (int i = 0; i < list.count; i++)
        if (move_text(list.move[i]) == text) return list.move[i];
    return NULLMOVE;
}

// Starting points for random play: castling rights, en-passant pins, promotions, checks.
inline const std::vector<std::string>& random_play_starts() {
    static const std::vector<std::string> starts = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "4k3/pp1p1ppp/8/2P1P3/3q4/8/PP1P1PPP/R3K2R b KQ - 0 1",
    };
    return starts;
}

// Moves that make the interesting cases more frequent than uniform play would.
inline bool is_lively(Move move) {
    return get_capt(move) || get_prom(move) || move_is_castle(move) || move_gives_check(move) ||
           (get_pc(move) == PAWN && (get_from(move) - get_to(move) == 16 || get_to(move) - get_from(move) == 16));
}

// Positions (as FEN) reached by seeded random legal play from every start.
inline std::vector<std::string> random_positions(int games_per_start, int plies, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> result;
    auto board = std::make_unique<Board>();
    for (const std::string& start : random_play_starts()) {
        for (int game = 0; game < games_per_start; game++) {
            if (fen_to_board(board.get(), start.c_str()) != 0) continue;
            const int length = 1 + int(rng() % unsigned(plies));
            for (int ply = 0; ply < length; ply++) {
                MoveList list;
                gen_moves(board.get(), &list);
                if (list.count == 0) break;
                std::vector<Move> lively;
                for (int i = 0; i < list.count; i++)
                    if (is_lively(list.move[i])) lively.push_back(list.move[i]);
                const bool pick_lively = !lively.empty() && rng() % 2 == 0;
                make_move(board.get(), pick_lively ? lively[rng() % lively.size()] : list.move[rng() % unsigned(list.count)]);
            }
            char fen[TEXT_SIZE];
            board_to_fen(board.get(), fen);
            result.push_back(fen);
        }
    }
    return result;
}

// The part of a Board that make/unmake may touch: the fields before the record stack and the
// records up to the current one.
inline bool same_live_board(const Board* a, const Board* b) {
    return a->nmoves == b->nmoves && a->posp - a->posinfo == b->posp - b->posinfo &&
           memcmp(a, b, offsetof(Board, posp)) == 0 &&
           memcmp(a->posinfo, b->posinfo, sizeof(PosInfo) * size_t(a->nmoves + 1)) == 0;
}

// Whether the king of `color` is attacked, from the board alone.
inline bool king_attacked(const Board* board, int color) {
    const int k = board->king_sq[color];
    const Bitboard* them = board->pieces[color ^ 1];
    const Bitboard occ = board->all_pieces;
    return (pawn_atk[color][k] & them[PAWN]) || (knight_atk[k] & them[KNIGHT]) ||
           (king_atk[k] & them[KING]) || (bishop_attacks(k, occ) & them[BB_BQ]) ||
           (rook_attacks(k, occ) & them[BB_RQ]);
}
