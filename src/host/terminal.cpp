#include "host/terminal.h"

#if defined(_WIN32)
#include <io.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

// Under Node.js the standard streams are the process's own; in a browser's
// worker (the page) there is no terminal.
EM_JS(int, fenwaro_node_isatty, (int fd), {
    if (typeof process === 'undefined' || !process.versions || !process.versions.node) return 0;
    try {
        return require('tty').isatty(fd) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
#else
#include <unistd.h>
#endif

namespace fenwaro {

bool isTerminal([[maybe_unused]] int standardStream) {
#if defined(_WIN32)
    return ::_isatty(standardStream) != 0;
#elif defined(__EMSCRIPTEN__)
    return fenwaro_node_isatty(standardStream) == 1;
#else
    return ::isatty(standardStream) == 1;
#endif
}

}  // namespace fenwaro
