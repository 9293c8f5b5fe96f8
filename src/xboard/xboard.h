#pragma once
// The xboard protocol interpreter.
#include "shell/chess.h"

// Runs the line in input_line; 0, or -1 for quit.
int xboard_command(Chess* chess);
