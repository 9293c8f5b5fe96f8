#include "search/poll.h"

#include "search/search.h"
#include "shell/input.h"
#include "xboard/xboard.h"

bool input_available() {
    return input_line_waiting();
}

int xboard_search_action(const Chess* chess) {
    const XbCommand* cmd = find_xboard_command();
    if (cmd && (chess->analyze ? cmd->mode != XBMODE_NORMAL : cmd->mode != XBMODE_ANALYZE))
        return cmd->action;
    // Unknown words and commands of the other mode get their error at once.
    return ACTION_IMMEDIATE;
}

int console_search_action(const Chess* chess) {
    if (!chess->analyze) {
        const ConsoleCommand* cmd = find_command();
        if (cmd) return cmd->action;
        // A move in SAN changes the game like one in coordinates.
        if (input_is_san_move()) return xboard_commands[XB_MOVE].action;
    }
    return xboard_search_action(chess);
}

int handle_search_input(Chess* chess) {
    const int length = input_read_line(input_line, TEXT_SIZE);
    // A GUI that has gone away must not leave us thinking: the caller then reads the end of
    // input again and ends the run. A long console command (bench, a test suite) finishes first.
    if (length == INPUT_END) return input_in_job() ? ACTION_NONE : ACTION_CANCEL;
    // A line that starts with a NUL byte is empty to everything that reads it; read_input
    // would not take it as pending.
    if (length <= 0 || !input_line[0]) return ACTION_NONE;
    pending_input++;
    int action;
    if (chess->protocol == PROTO_XBOARD) action = xboard_search_action(chess);
    else if (chess->protocol == PROTO_CONSOLE) action = console_search_action(chess);
    else return 0;
    if (action == ACTION_IMMEDIATE) read_input(chess);
    return action;
}

bool poll_search(Chess* chess) {
    SearchData* sd = &chess->sd;
    const int64_t now = get_ms();
    if (now > sd->hard_limit || (now > sd->soft_limit && sd->root_moves_left == sd->root_moves)) {
        sd->stop = 1;
        return true;
    }
    if (!input_available()) return false;
    const int action = handle_search_input(chess);
    if (action == ACTION_MOVE_NOW || action == ACTION_CANCEL) {
        sd->stop = 1;
        sd->stop_code = action;
        return true;
    }
    return false;
}
