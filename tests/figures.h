#pragma once

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace testing_support {

// A figure that the test command reports at its end: printed here and, when
// FENWARO_FIGURES names a file, appended to it.
inline void reportFigure(const std::string& line) {
    std::cout << "FIGURE: " << line << std::endl;
    if (const char* path = std::getenv("FENWARO_FIGURES")) {
        std::ofstream(path, std::ios::app) << line << '\n';
    }
}

}  // namespace testing_support
