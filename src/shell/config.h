#pragma once
// The configuration file: its reader, and its keys' rules for the options that set them later.

void read_config(const char* path);
// Checks `value` by the rules of configuration key `name` and applies it: 0, or -1 for an
// unknown key or a value the key does not take (nothing changes then, and nothing is reported).
int config_apply(const char* name, const char* value);
// The setting of key `name` in force, written as its value in the file would be (TEXT_SIZE
// buffer); -1 for an unknown key.
int config_value(const char* name, char* text);
