#pragma once

#include <bitset>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "state/chunk_stack.h"
#include "host/byte_file.h"
#include "host/console.h"
#include "host/file_system.h"
#include "host/text_file.h"
#include "format/xi_layout.h"

namespace fenwaro {

// The program-wide state that every step reads and writes, owned by main.
struct ConverterState {
    ConverterState(FileSystem& files, Console& console, std::vector<std::string> arguments)
        : files(files), console(console), arguments(std::move(arguments)) {}

    FileSystem& files;  // every file of the run is opened on it
    Console& console;
    std::vector<std::string> arguments;  // without the program name

    TextFile iniFile;
    ByteFile xiFile;
    ByteFile fffFile;
    ByteFile datFile;

    std::string bankText;
    std::string sampleDirectory;
    std::string instrumentFileName;
    std::string fffName;
    std::string datName;
    std::string datBaseName;
    std::string outputDirectory;

    std::uint8_t bankNumber = 0;
    std::uint8_t programNumber = 0;
    std::uint8_t sectionNumber = 1;
    std::uint8_t datFileNumber = 1;
    std::uint8_t rangeCount = 0;

    // The programs the run has converted so far, 0-based; 128 + k is drum key k.
    std::bitset<256> programsUsed;

    // What the run did with its instrument lines, for its closing line.
    int instrumentsConverted = 0;
    int linesWithMissingFile = 0;
    int linesWithTakenProgram = 0;

    // Where iniFile was found on the host, so that the run's plan can read it too.
    std::string iniHostPath;
    // Further ".dat" files (paths as shown) that the plan found free or whose
    // replacement the user allowed before any file was created.
    std::set<std::string> approvedDatPaths;

    // The current instrument, read from its XI file.
    InstrumentHeader instrumentHeader{};
    std::uint16_t sampleCount = 0;
    SampleList sampleList;

    ChunkStack chunkStack;
};

}  // namespace fenwaro
