#include "shell/records.h"

#include <ctime>
#include "shell/settings.h"

static const char* const GAME_LOG = "gamelog.txt";

void get_date(char* date) {
    BR_ASSERT(date != NULL);
    time_t now = time(nullptr);
    struct tm local;
    if (now == time_t(-1) || !localtime_r(&now, &local) || strftime(date, TEXT_SIZE, "%Y.%m.%d", &local) == 0) {
        report_sys_error("Couldn't get local time");
        copy_string(date, "<no date>", TEXT_SIZE);
    }
}

void escape_tag_value(char* dst, const char* src, size_t size) {
    BR_ASSERT(dst != NULL);
    BR_ASSERT(src != NULL);
    BR_ASSERT(size > 0);
    size_t n = 0;
    for (; *src; src++) {
        bool escaped = *src == '\\' || *src == '"';
        // An escape pair is never split at the end of the buffer.
        if (n + (escaped ? 2 : 1) >= size) break;
        if (escaped) dst[n++] = '\\';
        dst[n++] = *src;
    }
    dst[n] = '\0';
}

void write_pgn(const char* result, const char* wname, const char* bname) {
    BR_ASSERT(result != NULL);
    BR_ASSERT(wname != NULL);
    BR_ASSERT(bname != NULL);
    if (!settings.logfile) return;
    FILE* pgn = fopen(PGN_FILE, "a");
    if (!pgn) {
        report_sys_error("Can't open file %s", PGN_FILE);
        return;
    }
    FILE* log = fopen(GAME_LOG, "r");
    if (!log) {
        report_sys_error("Can't open file %s", GAME_LOG);
        close_file(pgn, PGN_FILE);
        return;
    }
    char date[TEXT_SIZE], value[2 * TEXT_SIZE];
    get_date(date);
    fprintf(pgn, "[Event \"?\"]\n[Site \"?\"]\n");
    escape_tag_value(value, date, sizeof value);
    fprintf(pgn, "[Date \"%s\"]\n[Round \"?\"]\n", value);
    escape_tag_value(value, wname, sizeof value);
    fprintf(pgn, "[White \"%s\"]\n", value);
    escape_tag_value(value, bname, sizeof value);
    fprintf(pgn, "[Black \"%s\"]\n", value);
    escape_tag_value(value, result, sizeof value);
    fprintf(pgn, "[Result \"%s\"]\n", value);

    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, log)) > 0) fwrite(buffer, 1, n, pgn);
    fclose(log);
    fprintf(pgn, " %s\n\n\n", result);
    close_file(pgn, PGN_FILE);
}
