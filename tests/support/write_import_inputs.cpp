// Writes fenwaro-import's test inputs into a directory, for the Windows
// package test, which runs the packaged fenwaro-import.exe on them.
//   write_import_inputs DIR

#include <exception>
#include <filesystem>
#include <iostream>

#include "import_inputs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_import_inputs DIR\n";
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        testing_support::writeImportInputs(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "write_import_inputs: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
