#include "partial_store.hpp"

#include "ascii.hpp"
#include "block_output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mime {

namespace {

constexpr std::size_t write_block = 16384;
constexpr std::size_t copy_block = 65536;

// The fields the enclosed message keeps and the enclosing one gives up (RFC 2046 5.2.2.1).
bool is_enclosed_field(std::string_view line) {
    std::string_view name = line.substr(0, std::min(line.find(':'), line.size()));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return (name.size() >= 8 && equal_ignoring_case(name.substr(0, 8), "content-")) || equal_ignoring_case(name, "subject") ||
           equal_ignoring_case(name, "message-id") || equal_ignoring_case(name, "encrypted") ||
           equal_ignoring_case(name, "mime-version");
}

bool is_empty_line(std::string_view line) { return line == "\n" || line == "\r\n"; }

// A file read as lines: f(chunk, at_line_start) for each whole line, or copy_block bytes
// of a longer one, so that the start of every line is seen whole. False when a read failed.
template <typename F>
bool for_each_line(int fd, F f) {
    std::unique_ptr<char[]> block(new char[copy_block]);
    std::size_t start = 0, end = 0;
    bool at_end = false, at_line_start = true;
    for (;;) {
        const char* at = block.get() + start;
        const void* lf = std::memchr(at, '\n', end - start);
        std::size_t length;
        if (lf) {
            length = static_cast<std::size_t>(static_cast<const char*>(lf) - at) + 1;
        } else if (end - start == copy_block || (at_end && end > start)) {
            length = end - start;
        } else if (at_end) {
            return true;
        } else {
            std::memmove(block.get(), at, end - start);
            end -= start;
            start = 0;
            const ssize_t got = ::read(fd, block.get() + end, copy_block - end);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return false;
            at_end = got == 0;
            end += static_cast<std::size_t>(got);
            continue;
        }
        const std::string_view chunk(at, length);
        f(chunk, at_line_start);
        at_line_start = chunk.back() == '\n';
        start += length;
    }
}

}  // namespace

PartialStore::PartialStore(std::string directory)
    : make_directory_([directory = std::move(directory)]() -> std::optional<Place> {
          host::Descriptor held(::open(directory.empty() ? "." : directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
          if (!held.is_open()) return std::nullopt;
          return Place{std::move(held), directory};
      }) {}

PartialStore::PartialStore(DirectoryMaker make_directory) : make_directory_(std::move(make_directory)) {}

// A new temporary file in the directory, and its path as reports name it; nullptr when
// it cannot be made (errno tells why).
std::unique_ptr<host::TemporaryFile> PartialStore::make_temporary(std::string_view kind, std::string& path) {
    const std::optional<Place> place = make_directory_();
    if (!place) return nullptr;
    auto file = std::make_unique<host::TemporaryFile>();
    if (!file->create(place->directory.get(), place->path, kind)) return nullptr;
    path = place->path + file->name();
    return file;
}

PartialStore::~PartialStore() { clear(); }

bool PartialStore::Set::whole() const {
    if (total == 0) return false;
    const auto below = std::count_if(fragments.begin(), fragments.end(), [&](const Stored& s) { return s.number <= total; });
    return static_cast<unsigned>(below) == total;
}

PartialStore::Begun PartialStore::begin_fragment(const Fragment& fragment, const HeaderBlock& enclosing) {
    if (output_) end_fragment(false);
    if (fragment.id.empty() || fragment.id.size() > max_id || fragment.number == 0 || fragment.number > max_number ||
        fragment.total > max_number || stored_ >= max_fragments)
        return Begun::refused;
    auto set = std::find_if(sets_.begin(), sets_.end(), [&](const Set& s) { return s.id == fragment.id; });
    const bool new_id = set == sets_.end();
    // The first total given counts.
    const unsigned total = !new_id && set->total != 0 ? set->total : fragment.total;
    if ((total != 0 && fragment.number > total) || (new_id && sets_.size() >= max_fragments)) return Begun::refused;
    std::string path;
    file_ = make_temporary("fragment", path);
    if (!file_) return Begun::failed;
    // An id stays, to be reported, even when its fragment is then cut off.
    if (new_id) {
        sets_.push_back({std::string(fragment.id), 0, {}});
        set = sets_.end() - 1;
    }
    set->total = total;
    output_ = std::make_unique<host::BlockOutput>(file_->fd(), write_block);
    set_ = static_cast<std::size_t>(set - sets_.begin());
    number_ = fragment.number;
    // The enclosing header first, a field a line, for the merge when the message is joined.
    enclosing.for_each([&](std::string_view name, std::string_view value) {
        output_->append(name.data(), name.size());
        output_->append(": ", 2);
        output_->append(value.data(), value.size());
        output_->append("\n", 1);
    });
    if (!output_->append("\n", 1)) {
        end_fragment(false);
        return Begun::failed;
    }
    return Begun::stored;
}

bool PartialStore::add(const char* bytes, std::size_t n) {
    if (!output_) return false;
    if (output_->append(bytes, n)) return true;
    end_fragment(false);
    return false;
}

bool PartialStore::end_fragment(bool whole) {
    if (!output_) return false;
    const bool written = output_->flush();
    output_.reset();
    // Closed: a run may hold a thousand fragments, never as many descriptors.
    if (!whole || !written || !file_->close()) {
        const int saved = errno;
        file_.reset();
        errno = saved;
        return !whole;
    }
    std::vector<Stored>& fragments = sets_[set_].fragments;
    auto at = std::lower_bound(fragments.begin(), fragments.end(), number_,
                               [](const Stored& s, unsigned n) { return s.number < n; });
    if (at != fragments.end() && at->number == number_) {
        // Sent again: the new one replaces it.
        at->file = std::move(file_);
    } else {
        fragments.insert(at, {number_, std::move(file_)});
        ++stored_;
    }
    return true;
}

std::optional<PartialStore::Joined> PartialStore::take_joined() {
    if (output_) return std::nullopt;  // never while a fragment is under way
    for (auto set = sets_.begin(); set != sets_.end(); ++set) {
        if (!set->whole()) continue;
        Joined joined{"", set->id, set->total};
        std::unique_ptr<host::TemporaryFile> file = join(*set, joined.path);
        if (!file) return std::nullopt;
        stored_ -= set->fragments.size();
        sets_.erase(set);  // its fragments' files go with it
        joined_.push_back({joined.path, std::move(file)});
        return joined;
    }
    return std::nullopt;
}

// Fragment 1's enclosing fields but those the enclosed message keeps, then the enclosed
// message's own fields of that kind, then its body, then the bodies of the others.
std::unique_ptr<host::TemporaryFile> PartialStore::join(const Set& set, std::string& path) {
    std::unique_ptr<host::TemporaryFile> file = make_temporary("joined", path);
    if (!file) return nullptr;
    host::BlockOutput out(file->fd(), copy_block);
    enum class Phase { enclosing, enclosed, body };
    for (const Stored& fragment : set.fragments) {
        if (fragment.number > set.total) break;
        const int in = fragment.file->open_to_read();
        if (in < 0) return nullptr;
        const bool first = fragment.number == 1;
        Phase phase = Phase::enclosing;
        bool keep = false;  // the field under way is written
        const bool read = for_each_line(in, [&](std::string_view chunk, bool line_start) {
            if (phase == Phase::enclosing) {
                if (line_start && is_empty_line(chunk)) {
                    phase = first ? Phase::enclosed : Phase::body;
                    return;
                }
                if (line_start) keep = first && !is_enclosed_field(chunk);
                if (keep) out.append(chunk.data(), chunk.size());
                return;
            }
            if (phase == Phase::enclosed && line_start) {
                if (is_empty_line(chunk)) {
                    phase = Phase::body;
                } else if (chunk.front() != ' ' && chunk.front() != '\t') {
                    const bool field = chunk.find(':') != std::string_view::npos;
                    keep = field && is_enclosed_field(chunk);
                    if (!field) {
                        // The enclosed header ended without its empty line.
                        out.append("\n", 1);
                        phase = Phase::body;
                    }
                }
            }
            if (phase == Phase::body || keep) out.append(chunk.data(), chunk.size());
        });
        ::close(in);
        if (!read || out.failed()) return nullptr;
    }
    if (!out.flush() || !file->close()) return nullptr;
    return file;
}

int PartialStore::open_joined(const Joined& joined) const {
    const auto handed = std::find_if(joined_.begin(), joined_.end(), [&](const Handed& h) { return h.path == joined.path; });
    if (handed == joined_.end()) {
        errno = ENOENT;
        return -1;
    }
    return handed->file->open_to_read();
}

void PartialStore::remove_joined(const Joined& joined) {
    std::erase_if(joined_, [&](const Handed& h) { return h.path == joined.path; });
}

std::vector<PartialStore::Missing> PartialStore::missing() const {
    std::vector<Missing> result;
    for (const Set& set : sets_) {
        unsigned last = set.total;
        if (last == 0) {
            for (const Stored& s : set.fragments) last = std::max(last, s.number);
        }
        Missing m{set.id, set.total, {}};
        auto s = set.fragments.begin();
        for (unsigned n = 1; n <= last; ++n) {
            while (s != set.fragments.end() && s->number < n) ++s;
            if (s == set.fragments.end() || s->number != n) m.numbers.push_back(n);
        }
        result.push_back(std::move(m));
    }
    return result;
}

void PartialStore::clear() {
    if (output_) end_fragment(false);
    sets_.clear();  // the files go with their fragments
    stored_ = 0;
    joined_.clear();
}

std::string number_ranges(const std::vector<unsigned>& numbers) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(numbers[i]);
        if (j > i) {
            out += '-';
            out += std::to_string(numbers[j]);
        }
        i = j + 1;
    }
    return out;
}

}  // namespace mime
