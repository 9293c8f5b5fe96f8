#include "xboard/xboard.h"

#include <cstring>
#include "shell/input.h"

int xboard_command(Chess* chess) {
    BR_ASSERT(chess != NULL);
    char line[TEXT_SIZE];
    char* cursor = nullptr;
    copy_string(line, input_line, sizeof line);
    const char* word = next_word(line, " ", &cursor);
    if (!word) return 0;
    if (!strcmp(word, "quit")) return -1;
    if (!strcmp(word, "xboard")) {
        chess->protocol = PROTO_CONSOLE;
        printf("Xboard mode disabled.\n");
        return 0;
    }
    printf("Error (unknown command): %s\n", word);
    return 0;
}
