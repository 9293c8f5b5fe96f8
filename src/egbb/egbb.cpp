#include "egbb/egbb.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include "shell/settings.h"
#include "shell/util.h"

using LoadFunction = void (*)(const char* main_path, int32_t cache_size, int32_t load_type);

bool egbb_loaded = false;
EgbbProbeFn egbb_probe_fn = nullptr;
static void* egbb_handle = nullptr;

const char* egbb_library_name() {
    return sizeof(void*) == 8 ? "egbbso64.so" : "egbbso.so";
}

// Why the library at `name` did not load, in our words. The loader's own text is never shown:
// it names missing files with words that make a GUI drop the engine.
static const char* load_failure_reason(const char* name) {
    // Taken at once, before the look at the file can overwrite it.
    const char* loader_text = dlerror();
    bool missing_dependency = loader_text && strstr(loader_text, "cannot open shared object file");
    struct stat st;
    if (stat(name, &st) != 0) return sys_error_text(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (access(name, R_OK) != 0) return sys_error_text(errno);
    if (missing_dependency) return "lacks a library it depends on";
    return "not a loadable library";
}

int egbb_load(const char* main_path, int64_t cache_size, int load_type) {
    BR_ASSERT(main_path != NULL);
    BR_ASSERT(cache_size >= 0);
    BR_ASSERT(load_type != EGBB_OFF);
    if (egbb_loaded) {
        report_error("Bitbases are already loaded");
        return -1;
    }
    char name[TEXT_SIZE];
    copy_string(name, main_path, sizeof name);
    append_string(name, egbb_library_name(), sizeof name);
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        report_error("Can't load egbb library %s: %s", name, load_failure_reason(name));
        return -1;
    }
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
