#include "egbb/egbb.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include "core/settings.h"
#include "core/util.h"

using LoadFunction = void (*)(const char* main_path, int32_t cache_size, int32_t load_type);

bool egbb_loaded = false;
EgbbProbeFn egbb_probe_fn = nullptr;
static void* egbb_handle = nullptr;

const char* egbb_library_name() {
    return sizeof(void*) == 8 ? "egbbso64.so" : "egbbso.so";
}

// Why the library at `name` did not load, in our words. The loader's own text is never shown:
// it names missing files with words that make a GUI drop the engine.
static const char* load_failure_reason() {
    const char* loader_text = dlerror();
    if (loader_text && strstr(loader_text, "cannot open shared object file")) return "lacks a library it depends on";
    return "not a loadable library";
}

// The name under which the loader reads the open file `fd` itself, so that nothing swapped in
// under the library's name meanwhile is loaded. Without /proc the library's own name, which was
// a regular file a moment ago, is all there is. Returns the descriptor the name refers to (a
// copy of `fd` when the number was taken), or -1.
static int name_for_descriptor(int fd, const struct stat& file, const char* name, char* out, size_t size) {
    for (int number = fd;;) {
        snprintf(out, size, "/proc/self/fd/%d", number);
        struct stat seen;
        if (stat(out, &seen) != 0 || seen.st_dev != file.st_dev || seen.st_ino != file.st_ino) {
            if (number != fd) close(number);
            copy_string(out, name, size);
            return fd;
        }
        // The loader knows objects by the name they were loaded under: one loaded earlier from
        // this number that could not be unloaded would be taken for this file.
        void* resident = dlopen(out, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        bool taken = false;
        if (resident) {
            struct link_map* map = nullptr;
            taken = dlinfo(resident, RTLD_DI_LINKMAP, &map) == 0 && map && strcmp(map->l_name, out) == 0;
            dlclose(resident);
        }
        if (!taken) return number;
        const int next = fcntl(fd, F_DUPFD_CLOEXEC, number + 1);
        if (number != fd) close(number);
        if (next < 0) return -1;
        number = next;
    }
}

// Opened as every other file is: a FIFO or a device under the library's name never blocks the
// engine. Returns the loaded handle, or null after reporting why.
static void* open_library(const char* name) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        report_error("Can't load egbb library %s: %s", name, sys_error_text(errno));
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        report_error("Can't load egbb library %s: %s", name, sys_error_text(errno));
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        report_error("Can't load egbb library %s: not a regular file", name);
        close(fd);
        return nullptr;
    }
    char load_name[PATH_MAX];
    const int load_fd = name_for_descriptor(fd, st, name, load_name, sizeof load_name);
    if (load_fd < 0) {
        report_error("Can't load egbb library %s: %s", name, sys_error_text(errno));
        close(fd);
        return nullptr;
    }
    dlerror();
    void* handle = dlopen(load_name, RTLD_NOW | RTLD_LOCAL);
    // The mapping outlives the descriptors.
    if (load_fd != fd) close(load_fd);
    close(fd);
    if (!handle) report_error("Can't load egbb library %s: %s", name, load_failure_reason());
    return handle;
}

int egbb_load(const char* main_path, int64_t cache_size, int load_type) {
    BR_ASSERT(main_path != nullptr);
    BR_ASSERT(cache_size >= 0);
    BR_ASSERT(load_type != EGBB_OFF);
    if (egbb_loaded) {
        report_error("Bitbases are already loaded");
        return -1;
    }
    char name[TEXT_SIZE];
    copy_string(name, main_path, sizeof name);
    append_string(name, egbb_library_name(), sizeof name);
    void* handle = open_library(name);
    if (!handle) return -1;
    auto load_fn = reinterpret_cast<LoadFunction>(dlsym(handle, "load_egbb_5men"));
    if (!load_fn) {
        dlclose(handle);
        report_error("Can't find bitbase load function");
        return -1;
    }
    auto probe_fn = reinterpret_cast<EgbbProbeFn>(dlsym(handle, "probe_egbb_5men"));
    if (!probe_fn) {
        dlclose(handle);
        report_error("Can't find bitbase probe function");
        return -1;
    }
    // The interface carries the cache size as a signed 32-bit byte count.
    int32_t cache = cache_size > INT32_MAX ? INT32_MAX : int32_t(cache_size);
    load_fn(main_path, cache, load_type);
    egbb_handle = handle;
    egbb_probe_fn = probe_fn;
    egbb_loaded = true;
    return 0;
}

void egbb_unload() {
    if (!egbb_loaded) return;
    egbb_probe_fn = nullptr;
    dlclose(egbb_handle);
    egbb_handle = nullptr;
    egbb_loaded = false;
}
