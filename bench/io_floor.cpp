// The I/O floor of a decoding job: what reading its inputs and writing its outputs costs
// when nothing is done in between. Each input is read in 128 KiB blocks, each output is
// created and given its size in 64 KiB blocks of zeros, in the order the steps are given.
//
//   io_floor STEP...      a step is "r PATH" (read PATH) or "w PATH SIZE" (write PATH)
//   io_floor -f LIST      the steps one a line, as above: for many thousand files
//
// An output is made as the decoders make theirs: a new file, mode 0666 less the umask.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t read_block = 131072;
constexpr std::size_t write_block = 65536;

char in_block[read_block];
const char zeros[write_block] = {};

[[noreturn]] void fail(const char* what, const char* path) {
    std::fprintf(stderr, "io_floor: %s %s: %s\n", what, path, std::strerror(errno));
    std::exit(1);
}

void read_input(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path);
    for (ssize_t got; (got = ::read(fd, in_block, sizeof in_block)) != 0;) {
        if (got < 0 && errno != EINTR) fail("cannot read", path);
    }
    ::close(fd);
}

void write_output(const char* path, unsigned long long size) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail("cannot create", path);
    while (size > 0) {
        const std::size_t n = size < write_block ? static_cast<std::size_t>(size) : write_block;
        const ssize_t put = ::write(fd, zeros, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) fail("cannot write", path);
        size -= static_cast<unsigned long long>(put);
    }
    if (::close(fd) != 0) fail("cannot close", path);
}

[[noreturn]] void usage() {
    std::fputs("usage: io_floor {r PATH | w PATH SIZE}...  or  io_floor -f LIST\n", stderr);
    std::exit(2);
}

void run_list(const char* list) {
    FILE* f = std::fopen(list, "r");
    if (f == nullptr) fail("cannot open", list);
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        if (line[0] == 'r' && line[1] == ' ') {
            read_input(line + 2);
        } else if (line[0] == 'w' && line[1] == ' ') {
            char* size = std::strrchr(line + 2, ' ');
            if (size == nullptr) usage();
            *size++ = '\0';
            write_output(line + 2, std::strtoull(size, nullptr, 10));
        } else if (line[0] != '\0') {
            usage();
        }
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "-f") == 0) {
        run_list(argv[2]);
        return 0;
    }
    if (argc < 3) usage();
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "r") == 0 && i + 1 < argc) {
            read_input(argv[i + 1]);
            i += 2;
        } else if (std::strcmp(argv[i], "w") == 0 && i + 2 < argc) {
            write_output(argv[i + 1], std::strtoull(argv[i + 2], nullptr, 10));
            i += 3;
        } else {
            usage();
        }
    }
    return 0;
}
