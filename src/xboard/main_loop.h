#pragma once
// The main loop: the engine's own moves and, between them, one input line at a time.
#include "shell/chess.h"

// Runs until a line asks to quit or the input ends; returns that non-zero result.
int main_loop(Chess* chess);
