#include "file_under_way.hpp"

#include "output_paths.hpp"
#include "reports.hpp"
#include "settings.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <sys/file.h>
#include <unistd.h>

namespace dezarnx {

namespace {

// How long a new file waits for its lock: only a run comparing the new file, still empty,
// with its own can hold one on it first, and only for a moment.
constexpr int lock_attempts = 100;
constexpr timespec lock_pause = {0, 1000000};

// An exclusive lock on a new output for as long as it is written, so that no other run
// takes the unfinished file for a finished copy. When someone keeps holding a lock on it,
// the file is written without one rather than never.
void lock_while_written(int fd) {
    for (int attempt = 0; attempt < lock_attempts && ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        ::nanosleep(&lock_pause, nullptr);
    }
}

// " -> path" on the open report line, when the report has that path to show.
void report_path(const std::optional<std::string>& path) {
    if (!path) return;
    const Shown shown(*path);
    std::fprintf(stderr, " -> %.*s", shown.width(), shown.data());
}

}  // namespace

// The block is not cleared: a page of it counts in memory once bytes are written there.
OutputFile::OutputFile(bool gathered) {
    if (gathered) block_.reset(new char[output_block_size]);
}

void OutputFile::place_in(int directory, std::size_t file_name_at) {
    directory_.reset(directory);
    file_name_at_ = file_name_at;
}

void OutputFile::start(int fd) {
    lock_while_written(fd);
    file_.reset(fd);
    if (block_) blocks_.emplace(fd, std::span<char>(block_.get(), output_block_size));
}

bool OutputFile::write_at(std::int64_t offset, const void* bytes, std::size_t n) {
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t written = ::pwrite(file_.get(), p, n, static_cast<off_t>(offset));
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
    return file_.close();
}

bool OutputFile::remove() const { return ::unlinkat(directory_.get(), file_name(), 0) == 0; }

Failure begin_output(OutputFile& output, std::int64_t line_number, const char* name) {
    return begin_output(output, line_number, settings.names.shift_jis_form(name));
}

Failure begin_output(OutputFile& output, std::int64_t line_number, const host::SpelledName& form) {
    // The name in the locale's spelling, then safe for a terminal.
    const std::string spelled = shown_path(form.bytes, form.spelling, settings.names);
    const Shown shown(spelled);
    std::fprintf(stderr, "[%" PRId64 "] %.*s", line_number, shown.width(), shown.data());
    leave_report_line_open();
    if (settings.check_only) {
        end_report_line();
        std::strcpy(output.name, spelled.c_str());
        return {};
    }
    OutputReport report = open_output(output, form, output_place());
    report_path(report.stripped);
    report_path(report.made);
    if (report.ends_line) end_report_line();
    return std::move(report.failure);
}

void abandon_output(OutputFile& output) {
    // Results of the flush, close and removal are not looked at: the file is given up. It
    // is removed before it is closed, while it is locked: no other run may meanwhile take
    // the unfinished file for a finished copy of its own.
    if (output.is_open()) output.flush();
    if (!settings.keep_partial) output.remove();
    if (output.is_open()) output.close();
    std::fputs(settings.keep_partial ? "no `end' line, output file is kept, because -k was specified.\n"
                                     : "no `end' line, output file is deleted.\n",
               stderr);
}

}  // namespace dezarnx
