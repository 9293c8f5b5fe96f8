#include "xboard/search_input.h"

#include "core/settings.h"
#include "shell/output.h"
#include "xboard/main_loop.h"
#include "xboard/xboard.h"

int xboard_search_action(const Chess* chess, const char* word) {
    const XbCommand* cmd = find_game_command(chess, word);
    if (xboard_command_allowed(chess, cmd)) return cmd->action;
    // Unknown words and commands of the other mode get their error at once.
    return ACTION_IMMEDIATE;
}

int read_search_line(Chess* chess, CommandLine* line) {
    line->word = nullptr;
    const int length = input_read_line(input_line, TEXT_SIZE);
    // A GUI that has gone away must not leave us thinking: the caller then reads the end of
    // input again and ends the run. A long console command (bench, a test suite) finishes first,
    // unless nobody reads what it prints.
    if (length == INPUT_END) return input_in_job() && !output_closed() ? ACTION_NONE : ACTION_CANCEL;
    // A line that starts with a NUL byte is empty to everything that reads it; read_input
    // would not take it as pending.
    if (length <= 0 || !input_line[0]) return ACTION_NONE;
    pending_input++;
    split_command_line(line, input_line);
    if (chess->protocol == PROTO_XBOARD) return xboard_search_action(chess, line->word);
    if (chess->protocol == PROTO_CONSOLE) return console_hooks()->search_action(chess, line->word);
    return 0;
}

void run_pending_line(Chess* chess, CommandLine* line) {
    pending_input--;
    console_hooks()->run_command_line(chess, line);
}

int handle_search_input(Chess* chess) {
    CommandLine line;
    const int action = read_search_line(chess, &line);
    if (action == ACTION_IMMEDIATE) run_pending_line(chess, &line);
    return action;
}

int console_xboard_poll(void* chess, SearchLimits* limits) {
    if (!input_line_waiting()) return POLL_CONTINUE;
    const int action = handle_search_input(static_cast<Chess*>(chess));
    // An option read meanwhile may have changed the line count: the next iteration shows it.
    // The console's bench and tests search one line, whatever is typed during them.
    if (!input_in_job()) limits->multipv = settings.multipv;
    switch (action) {
    case ACTION_MOVE_NOW:
        return POLL_MOVE_NOW;
    case ACTION_CANCEL:
        return POLL_CANCEL;
    default:
        return POLL_CONTINUE;
    }
}
