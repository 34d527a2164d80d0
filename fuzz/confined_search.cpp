// Wildcard words from the fuzzer may name any directory ("/*/*/*" lists the whole
// machine): while confined is set, the directory search (linked with --wrap=opendir, as
// is the fuzzer's own reading of its corpus) opens only relative paths that stay below
// the scratch directory.
#include "confined_search.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace fuzzing {
bool confined = false;
}

extern "C" DIR* __real_opendir(const char* path);

extern "C" DIR* __wrap_opendir(const char* path) {
    if (fuzzing::confined && (path[0] == '/' || std::strstr(path, "..") != nullptr)) {
        errno = ENOENT;
        return nullptr;
    }
    return __real_opendir(path);
}
