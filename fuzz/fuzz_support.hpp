// What the fuzz targets share: a scratch tree to run the programs' file code in, and an
// input held in memory behind a file descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

// A directory made once for the whole fuzzing run, under $TMPDIR or /tmp: root holds
// work, which becomes the current directory, and outside, a sibling with one file that
// no run may touch. It goes when the run ends normally; after a failure it stays to be
// looked at.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& root() const { return root_; }
    std::string work() const { return root_ + "/work"; }
    std::string outside() const { return root_ + "/outside"; }

    // Empties work (links are removed, never followed), and gives up if anything left
    // work: root holds anything but work and outside, or outside changed.
    void clear_and_check() const;

private:
    std::string root_;
};

// The names in a directory, sorted, without . and ..
std::vector<std::string> names_in(const std::string& directory);
std::string contents_of(const std::string& path);
void put_file(const std::string& path, const std::string& bytes);

// An anonymous file in memory holding the bytes, open for reading and writing at offset
// 0; path() opens the same file again by name.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    void hold(const std::uint8_t* bytes, std::size_t size);  // replaces what it held
    std::string contents() const;
    int fd() const { return fd_; }
    std::string path() const;

private:
    int fd_;
};

// Fails the run with a message when the condition does not hold.
void require(bool condition, const char* what);

}  // namespace fuzzing
