#include "file_under_way.hpp"

#include "settings.hpp"

#include <cstdio>
#include <unistd.h>

namespace dezarnx {

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (directory_ >= 0) ::close(directory_);
}

void OutputFile::place_in(int directory, std::size_t file_name_at) {
    if (directory_ >= 0) ::close(directory_);
    directory_ = directory;
    file_name_at_ = file_name_at;
}

void OutputFile::start(int fd) {
    fd_ = fd;
    blocks_.emplace(fd, std::span<char>(block_));
}

void OutputFile::reposition(std::int64_t offset) { blocks_->reposition(static_cast<off_t>(offset)); }

bool OutputFile::close() {
    blocks_.reset();
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

bool OutputFile::remove() const { return ::unlinkat(directory_, file_name(), 0) == 0; }

void FileUnderWay::abandon_output() {
    // Results of the flush, close and removal are not looked at: the file is given up.
    if (output.is_open()) {
        output.flush();
        output.close();
    }
    if (settings.keep_partial) {
        std::fputs("no `end' line, output file is kept, because -k was specified.\n", stderr);
    } else {
        output.remove();
        std::fputs("no `end' line, output file is deleted.\n", stderr);
    }
}

}  // namespace dezarnx
