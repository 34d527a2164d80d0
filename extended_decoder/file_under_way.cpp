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
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

namespace dezarnx {

namespace {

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
    borrowed_directory_ = -1;
    file_name_at_ = file_name_at;
}

void OutputFile::place_in_borrowed(int directory, std::size_t file_name_at) {
    directory_.reset(-1);
    borrowed_directory_ = directory;
    file_name_at_ = file_name_at;
}

bool OutputFile::start(int reservation) {
    reservation_.reset(reservation);
    hash = PrefixHash();
    if (family != nullptr) ++family->under_way;
    if (!bytes_.create(directory(), std::string_view(name, file_name_at_), "output", host::new_file_mode())) {
        const int why = errno;
        discard();
        errno = why;
        return false;
    }
    if (block_) blocks_.emplace(bytes_.fd(), std::span<char>(block_.get(), output_block_size));
    return true;
}

bool OutputFile::write_at(std::int64_t offset, const void* bytes, std::size_t n) {
    hash.add_at(offset, static_cast<const unsigned char*>(bytes), n);
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t written = ::pwrite(bytes_.fd(), p, n, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        p += written;
        n -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

void OutputFile::reposition(std::int64_t offset) {
    hash.lose();
    blocks_->reposition(static_cast<off_t>(offset));
}

void OutputFile::release_block() {
    if (!block_ || (blocks_ && !blocks_->flush())) return;
    // The whole pages inside the block.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(block_.get());
    const std::uintptr_t skip = (page - at % page) % page;
    if (output_block_size <= skip + page) return;
    const std::size_t length = (output_block_size - skip) / page * page;
    ::madvise(block_.get() + skip, length, MADV_DONTNEED);
}

bool OutputFile::close() {
    blocks_.reset();
    if (!is_open()) return true;
    // A close that fails may have lost bytes: such a file never takes the name.
    const bool whole = bytes_.close() && bytes_.put_in_place(file_name(), host::new_file_mode());
    if (!whole) {
        discard();
        return false;
    }
    reservation_.reset(-1);
    if (family != nullptr) {
        family->made(candidate, hash.size(), hash);
        --family->under_way;
    }
    return true;
}

void OutputFile::discard() {
    blocks_.reset();
    if (!is_open()) return;
    bytes_.remove();
    // Removed while still locked: no other run takes it for a reservation left over.
    ::unlinkat(directory(), file_name(), 0);
    reservation_.reset(-1);
    if (family != nullptr) {
        family->freed(candidate);
        --family->under_way;
        family = nullptr;
    }
}

bool OutputFile::remove() const { return ::unlinkat(directory(), file_name(), 0) == 0; }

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
    // Results of the flush and close are not looked at: the file is given up. Kept, it is
    // put in place as far as it came.
    if (output.is_open()) output.flush();
    if (!settings.keep_partial) output.discard();
    output.close();
    std::fputs(settings.keep_partial ? "no `end' line, output file is kept, because -k was specified.\n"
                                     : "no `end' line, output file is deleted.\n",
               stderr);
}

void FileUnderWay::count_crc(const unsigned char* bytes, std::size_t n) {
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes, static_cast<uInt>(n)));
}

}  // namespace dezarnx
