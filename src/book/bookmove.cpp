#include <cerrno>
#include <cstdio>
#include "board/makemove.h"
#include "board/movegen.h"
#include "book/book.h"
#include "book/polyglot.h"
#include "core/settings.h"
#include "notation/notation.h"

// A book on disk that cannot be used is said once: the book is then off for the run, as when it
// was missing at start-up, and the engine searches.
static void give_up_disk_book() {
    if (settings.book_mode == BOOK_DISK) settings.book_mode = BOOK_OFF;
}

int book_moves(Board* board, MoveList* move_list, BookNode* tree) {
    BR_ASSERT(board != nullptr);
    BR_ASSERT(move_list != nullptr);
    // The book's keys are standard chess positions: a Chess960 game has none in it.
    if (board->chess960) {
        move_list->count = 0;
        return 0;
    }
    FILE* fp = nullptr;
    long npos = 0;
    if (!tree) {
        if (settings.book_mode == BOOK_OFF) return -1;
        fp = open_regular_file(settings.book_path, "rb");
        if (!fp) {
            if (errno != 0) report_sys_error("Can't open file %s", settings.book_path);
            give_up_disk_book();
            return -1;
        }
        npos = book_npos(fp);
        if (npos == 0) {
            fprintf(stderr, "The opening book is empty\n");
            fclose(fp);
            give_up_disk_book();
            return -1;
        }
    }
    gen_moves(board, move_list);
    int tot_score = 0;
    for (int i = 0; i < move_list->count; i++) {
        make_move(board, move_list->move[i]);
        int score;
        // A move that brings back a position of the fifty-move window is never a book move.
        if (board_repetitions(board, 1) > 0) {
            score = VAL_NONE;
        } else if (tree) {
            const BookNode* node = book_find(tree, board->posp->key);
            score = node ? book_score(node->games, node->wins) : VAL_NONE;
        } else {
            score = book_search_file(fp, board->posp->key, npos);
        }
        undo_move(board);
        move_list->score[i] = score;
        if (score != VAL_NONE) tot_score += score;
    }
    if (fp) fclose(fp);
    return tot_score;
}

// One step of the shared generator from a clock seed.
static int32_t clock_random() {
    rand_state = park_miller_step(int32_t(uint32_t(get_ms())));
    return rand_state;
}

Move book_pick(const MoveList* move_list, int tot_score, int32_t r) {
    BR_ASSERT(tot_score > 0 && r > 0);
    int pick = r % tot_score;
    int sum = 0;
    for (int i = 0; i < move_list->count; i++) {
        if (move_list->score[i] == VAL_NONE) continue;
        sum += move_list->score[i];
        if (sum > pick) return move_list->move[i];
    }
    return NULLMOVE;
}

// The moves with a share of at least 1%, as "e4 52%, d4 48%".
static void format_choice(Board* board, const MoveList* list, int tot_score, char* text) {
    text[0] = '\0';
    for (int i = 0; i < list->count; i++) {
        if (list->score[i] == VAL_NONE) continue;
        double share = double(list->score[i]) / tot_score * 100.0;
        if (share < 1.0) continue;
        char san[TEXT_SIZE], entry[TEXT_SIZE + 16];
        move_to_san(san, board, list->move[i]);
        snprintf(entry, sizeof entry, "%s%s %.0f%%", text[0] ? ", " : "", san, share);
        append_string(text, entry, BOOK_CHOICE_SIZE);
    }
}

Move book_choose(Board* board, BookNode* tree, char* choice) {
    BR_ASSERT(board != nullptr);
    if (choice) choice[0] = '\0';
    // Both books are keyed for standard chess.
    if (board->chess960) return NULLMOVE;
    // A Polyglot book the user named answers before our own.
    const Move polyglot = polyglot_choose(board, settings.polyglot_best_move != 0, choice);
    if (polyglot != NULLMOVE) return polyglot;
    if (settings.book_mode == BOOK_MEM && !tree) return NULLMOVE;
    MoveList list;
    int tot_score = book_moves(board, &list, tree);
    if (tot_score <= 0) return NULLMOVE;
    if (choice) format_choice(board, &list, tot_score, choice);
    return book_pick(&list, tot_score, clock_random());
}


void book_list(Board* board, BookNode* tree) {
    BR_ASSERT(board != nullptr);
    if (!board->chess960) polyglot_list(board);
    if (settings.book_mode == BOOK_MEM && !tree) {
        printf("The opening book is empty or it doesn't exist\n");
        return;
    }
    MoveList list;
    int tot_score = book_moves(board, &list, tree);
    if (tot_score == 0) {
        printf("There are no book moves for the current position\n");
        return;
    }
    if (tot_score < 0) return;
    printf("Available book moves:\n");
    int count = 0;
    for (int i = 0; i < list.count; i++) {
        if (list.score[i] == VAL_NONE) continue;
        char san[TEXT_SIZE];
        move_to_san(san, board, list.move[i]);
        printf("  %s: %d\n", san, list.score[i]);
        count++;
    }
    printf("%d book moves were found\n", count);
}

bool book_learning_active() {
    return settings.learn && settings.book_mode == BOOK_MEM;
}

// Records with odd index have Black to move: White made the move that led to them. The first
// record of the game is not learned, nor the empty ones below a set-up position; the set-up
// position itself is, credited to the side that would have moved into it. A game set up past the
// numbers the stack indexes counts its plies from its move number, so it is past the opening.
void book_learn(const Board* board, int winner, BookNode** tree) {
    BR_ASSERT(board != nullptr);
    BR_ASSERT(tree != nullptr);
    if (!book_learning_active() || board->chess960) return;
    if (!*tree) printf("Creating a new opening book...\n");
    for (int i = 1; i < board->nmoves && 2 * board->move_offset + i <= LEARN_PLIES; i++) {
        const PosInfo* pos = &board->posinfo[i];
        if (pos->key == 0) continue;
        bool won = (i % 2 == 1) == (winner == WHITE);
        book_add(pos->key, won ? 2 : 0, tree);
    }
}
