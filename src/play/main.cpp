#include <string>
#include <vector>

#include "host/native_file_system.h"
#include "play/fenwaro_play.h"

int main(int argc, char** argv) {
    fenwaro::treatFileSizeLimitAsFullDisk();
    fenwaro::NativeFileSystem files;
    return fenwaro::runFenwaroPlay(files, std::vector<std::string>(argv + 1, argv + argc));
}
