#pragma once
// Standard output: every reply goes out at once, and a reader that has gone away (a GUI that
// crashed, `brindle | head`) ends the session instead of the process.

// Once at start-up, before anything is printed: keeps the three standard descriptors taken (a
// file the engine opens later must never become its output), ignores SIGPIPE and sends standard
// output unbuffered through our own writer.
void output_init();
// True once standard output takes nothing more: a write to it failed (its reader has gone away,
// the disk is full) or polling found its reader gone. What is printed after that is dropped.
bool output_closed();
// What poll(2) reported for standard output asked for no events: an error or a hang-up means
// its reader has gone away.
void output_note_poll(short revents);
