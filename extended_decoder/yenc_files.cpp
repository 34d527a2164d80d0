#include "yenc_files.hpp"

#include "output_paths.hpp"
#include "report_text.hpp"
#include "reports.hpp"
#include "settings.hpp"
#include "yenc_messages.hpp"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace dezarnx {

using text::plural;

namespace {

void report_problems(std::span<const yenc::Problem> problems, std::string_view name, std::uint32_t part) {
    for (const yenc::Problem& problem : problems) {
        const std::string described = yenc::describe(problem, name, part);
        const Shown text(described);
        std::fprintf(stderr, "%s: %.*s\n", settings.program_name, text.width(), text.data());
    }
}

// "[N] name" for a part whose bytes go to no new file; the file they go to when its
// path is not the name itself.
void report_part(std::int64_t line_number, std::string_view name, const char* path) {
    const std::string spelled = shown_name(std::string(name).c_str());
    const Shown shown(spelled);
    std::fprintf(stderr, "[%" PRId64 "] %.*s", line_number, shown.width(), shown.data());
    if (path != nullptr && spelled != path) {
        const Shown shown_path(path);
        std::fprintf(stderr, " -> %.*s", shown_path.width(), shown_path.data());
    }
    std::fputs("\n", stderr);
}

}  // namespace

Failure YencFiles::take_failure() { return std::exchange(failure_, {}); }

void YencFiles::fail(Failure failure) {
    if (!failure_) failure_ = std::move(failure);
}

YencFiles::File* YencFiles::file_of(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size()) return nullptr;
    File& f = files_[static_cast<std::size_t>(handle)];
    return f.used ? &f : nullptr;
}

// A file of its own for the part, named by its header: the handle, or -1.
int YencFiles::new_file(std::string_view name) {
    const auto free = std::find_if(files_.begin(), files_.end(), [](const File& f) { return !f.used; });
    // The reader keeps fewer files under way than there are here; a name is never longer
    // than a path.
    if (free == files_.end() || name.size() >= path_size) {
        report_part(line_number_, name, nullptr);
        return -1;
    }
    char header_name[path_size];
    name.copy(header_name, name.size());
    header_name[name.size()] = '\0';
    if (Failure failure = begin_output(free->output, line_number_, header_name)) {
        // Its parts are passed over, and the run goes on to the next file.
        if (!pass_over_output(failure)) fail(std::move(failure));
        return -1;
    }
    free->used = true;
    return static_cast<int>(free - files_.begin());
}

int YencFiles::start_part(const yenc::PartStart& part) {
    if (failure_) return -1;
    switch (part.placement) {
    case yenc::Placement::new_file: return new_file(part.name);
    case yenc::Placement::file_under_way: {
        const File* f = file_of(part.handle);
        report_part(line_number_, part.name, f != nullptr ? f->output.name : nullptr);
        return part.handle;
    }
    case yenc::Placement::file_complete:
    case yenc::Placement::not_written: report_part(line_number_, part.name, nullptr); return -1;
    }
    return -1;
}

void YencFiles::write(int handle, std::uint64_t offset, const unsigned char* bytes, std::size_t n) {
    File* f = file_of(handle);
    if (f == nullptr || !f->output.is_open() || failure_) return;
    if (!f->output.write_at(static_cast<std::int64_t>(offset), bytes, n)) {
        f->write_failed = true;
        fail({Failed::writing_output, f->output.name, errno});
    }
}

void YencFiles::end_part(const yenc::PartEnd& part) {
    report_problems(part.problems, part.name, part.part);
    if (part.part != 0 && part.problems.empty())
        std::fprintf(stderr, "part %" PRIu32 ", size %" PRIu64 " byte%s\n", part.part, part.decoded, plural(part.decoded));
}

void YencFiles::end_file(const yenc::FileEnd& file) {
    report_problems(file.problems, file.name, 0);
    if (file.damaged) ++damaged_files_;
    File* f = file_of(file.handle);
    if (f == nullptr) return;
    // A file whose write failed is never reported complete: the failure that ends the
    // run follows.
    if (file.damaged || f->write_failed) {
        give_up(*f, file.damaged ? "damaged" : "not written whole");
    } else {
        complete(*f, file.size);
    }
    f->used = false;
    f->write_failed = false;
}

// A damaged file proves corrupt: deleted, or kept with -k, as an unfinished one is.
void YencFiles::give_up(File& f, const char* why) {
    if (settings.check_only) return;
    // Removed while still open and locked, by its one component in its directory, as any
    // file given up is.
    if (!settings.keep_partial) f.output.discard();
    f.output.close();
    const Shown name(f.output.name);
    std::fprintf(stderr, settings.keep_partial ? "%s, output file `%.*s' is kept, because -k was specified.\n"
                                               : "%s, output file `%.*s' is deleted.\n",
                 why, name.width(), name.data());
}

void YencFiles::complete(File& f, std::uint64_t size) {
    if (!settings.check_only && f.output.is_open() && !f.output.close()) {
        fail({Failed::closing_output, f.output.name, errno});
        return;
    }
    std::fprintf(stderr, "size %" PRIu64 " byte%s\n", size, plural(size));
    ++run_tally.files_completed;
    if (!settings.check_only) drop_duplicate(f.output);
}

}  // namespace dezarnx
