/*
 * Gives harnesses one folder per process for input that must be handed over by path. The first
 * call of ScratchFolder makes it, a static object keeps it, and normal exit removes it with its
 * contents. WriteScratchFile puts files there; a folder or file that can't be made aborts the
 * process.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace qxfuzz {

namespace {

struct Scratch {
    std::string path;
    Scratch() {
        // In memory where the machine has it: the fsync of every saved
        // settings file then costs nothing.
        const char* tmp = std::getenv("TMPDIR");
        const char* base = tmp != nullptr && *tmp != 0            ? tmp
                           : access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm"
                                                                  : "/tmp";
        std::string pattern = std::string(base) + "/qxfuzz_XXXXXX";
        // mkdtemp replaces the six X in place, so pattern is a real path only after it succeeds.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("qxfuzz: scratch folder");
            std::abort();
        }
        path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

const std::string& ScratchFolder() {
    static const Scratch scratch;
    return scratch.path;
}

std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    // Unlinking first makes a new file instead of truncating whatever the name led to.
    unlink(path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror("qxfuzz: scratch file");
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::perror("qxfuzz: scratch file");
        std::abort();
    }
    std::fclose(file);
    return path;
}

} // namespace qxfuzz
