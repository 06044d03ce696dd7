#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A private directory for the files of one fuzzing process. Output files are
// held to 4 MiB, so that a sample length of gigabytes ends as a full disk.
class FuzzSandbox {
public:
    static FuzzSandbox& instance() {
        static FuzzSandbox sandbox;
        return sandbox;
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::uint8_t* data, std::size_t size) const {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

private:
    FuzzSandbox() {
        char pattern[] = "/tmp/fenwaro-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        dir_ = pattern;
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4u << 20, 4u << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FuzzSandbox() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string dir_;
};
