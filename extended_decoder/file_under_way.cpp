#include "file_under_way.hpp"

#include "output_paths.hpp"
#include "settings.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace dezarnx {

// The block is not cleared: a page of it counts in memory once bytes are written there.
OutputFile::OutputFile(bool gathered) {
    if (gathered) block_.reset(new char[output_block_size]);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::start(int fd) {
    fd_ = fd;
    if (block_) blocks_.emplace(fd, std::span<char>(block_.get(), output_block_size));
}

bool OutputFile::write_at(std::int64_t offset, const void* bytes, std::size_t n) {
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t written = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        p += written;
        n -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

void OutputFile::reposition(std::int64_t offset) { blocks_->reposition(static_cast<off_t>(offset)); }

bool OutputFile::close() {
    blocks_.reset();
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

Failure begin_output(OutputFile& output, std::int64_t line_number, const char* name) {
    std::fprintf(stderr, "[%" PRId64 "] %s", line_number, name);
    if (!settings.check_only) return open_output(output, name);
    std::fputs("\n", stderr);
    std::strcpy(output.name, name);
    return {};
}

void abandon_output(OutputFile& output) {
    // Results of the flush, close and removal are not looked at: the file is given up.
    if (output.is_open()) {
        output.flush();
        output.close();
    }
    if (settings.keep_partial) {
        std::fputs("no `end' line, output file is kept, because -k was specified.\n", stderr);
    } else {
        std::remove(output.name);
        std::fputs("no `end' line, output file is deleted.\n", stderr);
    }
}

}  // namespace dezarnx
