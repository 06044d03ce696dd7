#include "host/terminal.h"

#if defined(_WIN32)
#include <io.h>
#elif !defined(__EMSCRIPTEN__)
#include <unistd.h>
#endif

namespace fenwaro {

bool isTerminal([[maybe_unused]] int standardStream) {
#if defined(_WIN32)
    return ::_isatty(standardStream) != 0;
#elif defined(__EMSCRIPTEN__)
    return false;
#else
    return ::isatty(standardStream) == 1;
#endif
}

}  // namespace fenwaro
