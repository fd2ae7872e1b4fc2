// The call log of the fake bundles: one line per event appended to the file named by
// QUENLO_FAKE_PLUGIN_LOG ("load" and "unload" from the bundle's own static object, each call with its
// arguments and its number since the load, "#1" for the first). No variable, no log.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace fakelog {

inline void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Line(const char* format, ...) {
    const char* path = std::getenv("QUENLO_FAKE_PLUGIN_LOG");
    if (!path || !*path) return;
    FILE* f = std::fopen(path, "ae");
    if (!f) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}

// Calls since this copy of the bundle was loaded: a fresh load starts again at 1.
inline int NextCall() {
    static int calls = 0;
    return ++calls;
}

// Logs "load" when the bundle is loaded and "unload" when it goes.
struct LoadMarker {
    LoadMarker() { Line("load"); }
    ~LoadMarker() { Line("unload"); }
};

} // namespace fakelog
