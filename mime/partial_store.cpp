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
    // A line without a colon is taken whole: find gives npos, which min brings down to the line's
    // length.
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
    // Holds the unread bytes in [start, end). Each turn hands on a chunk from there, or moves the
    // rest to the front and reads more behind it.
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
        // A line of 70000 bytes comes as 65536 with at_line_start true, then 4464 with it false.
        at_line_start = chunk.back() == '\n';
        start += length;
    }
}

// FNV-1a, 64 bits: of a fragment's body, to tell a copy sent again from other bytes, and
// of the ids done with, which are remembered by it alone.
constexpr std::uint64_t fnv_offset = 0xcbf29ce484222325u;
std::uint64_t fnv1a(std::uint64_t hash, const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3u;
    return hash;
}
std::uint64_t id_hash(std::string_view id) { return fnv1a(fnv_offset, id.data(), id.size()); }

void append_range(std::string& out, unsigned first, unsigned last) {
    if (!out.empty()) out += ", ";
    out += std::to_string(first);
    if (last > first) {
        out += '-';
        out += std::to_string(last);
    }
}

}  // namespace

PartialStore::PartialStore(std::string directory)
    : make_directory_([directory = std::move(directory)]() -> std::optional<Place> {
          // Not open where it cannot be had: its path is then what a report names.
          host::Descriptor held(::open(directory.empty() ? "." : directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
          return Place{std::move(held), directory};
      }) {}

PartialStore::PartialStore(DirectoryMaker make_directory) : make_directory_(std::move(make_directory)) {}

// A new temporary file in the directory, and its path as reports name it; nullptr when
// it cannot be made (errno tells why).
std::unique_ptr<host::TemporaryFile> PartialStore::make_temporary(std::string_view kind, std::string& path) {
    const std::optional<Place> place = make_directory_();
    // Where it cannot be made, path is the directory's, for the report.
    path = place ? place->path : "";
    if (!place || !place->directory.is_open()) return nullptr;
    auto file = std::make_unique<host::TemporaryFile>();
    if (!file->create(place->directory.get(), place->path, kind)) return nullptr;
    path = place->path + file->name();
    return file;
}

PartialStore::~PartialStore() { clear(); }

// Counting is enough because the numbers in a set are distinct and never 0. Fragments stored
// before the total was known may lie above it and do not count: with total 3 and fragments 1, 2
// and 5 the count is 2, so the set is not whole.
bool PartialStore::Set::whole() const {
    if (total == 0) return false;
    const auto below = std::count_if(fragments.begin(), fragments.end(), [&](const Stored& s) { return s.number <= total; });
    return static_cast<unsigned>(below) == total;
}

void PartialStore::fail(bool making, std::string path, int error) {
    if (!fault_) fault_ = Fault{making, std::move(path), error};
}

bool PartialStore::is_done(std::string_view id) const { return std::binary_search(done_.begin(), done_.end(), id_hash(id)); }

// Past the bound no more are remembered: a fragment of one of those that comes again then
// waits for the others, which never come.
void PartialStore::remember_done(std::string_view id) {
    const std::uint64_t hash = id_hash(id);
    const auto at = std::lower_bound(done_.begin(), done_.end(), hash);
    if (at != done_.end() && *at == hash) return;
    if (done_.size() < max_done_ids) done_.insert(at, hash);
}

// A message that cannot be kept whole within the bounds: its fragments go, and later
// ones of it are not kept either.
void PartialStore::give_up(std::string_view id) {
    const auto set = std::find_if(sets_.begin(), sets_.end(), [&](const Set& s) { return s.id == id; });
    if (set != sets_.end()) {
        stored_ -= set->fragments.size();
        sets_.erase(set);  // its fragments' files go with it
    }
    if (id.size() <= max_id) remember_done(id);
}

PartialStore::Begun PartialStore::begin_fragment(const Fragment& fragment, const HeaderBlock& enclosing) {
    if (output_) end_fragment(false);
    if (fragment.id.empty() || fragment.number == 0) return Begun::unusable;
    if (fragment.id.size() <= max_id && is_done(fragment.id)) return Begun::done;
    auto set = std::find_if(sets_.begin(), sets_.end(), [&](const Set& s) { return s.id == fragment.id; });
    const bool new_id = set == sets_.end();
    // The first total given counts.
    const unsigned total = !new_id && set->total != 0 ? set->total : fragment.total;
    if (total != 0 && fragment.number > total && total <= max_number) return Begun::unusable;
    if (fragment.id.size() > max_id || fragment.number > max_number || total > max_number || stored_ >= max_fragments ||
        (new_id && sets_.size() >= max_fragments)) {
        give_up(fragment.id);
        return Begun::past_bound;
    }
    file_ = make_temporary("fragment", path_);
    if (!file_) {
        fail(true, path_, errno);
        return Begun::failed;
    }
    // An id stays, to be reported, even when its fragment is then cut off.
    if (new_id) {
        sets_.push_back({std::string(fragment.id), 0, sets_begun_++, {}});
        set = sets_.end() - 1;
    }
    set->total = total;
    output_ = std::make_unique<host::BlockOutput>(file_->fd(), write_block);
    set_ = static_cast<std::size_t>(set - sets_.begin());
    number_ = fragment.number;
    length_ = 0;
    hash_ = fnv_offset;
    // The enclosing header first, a field a line, for the merge when the message is joined.
    enclosing.for_each([&](std::string_view name, std::string_view value) {
        output_->append(name.data(), name.size());
        output_->append(": ", 2);
        output_->append(value.data(), value.size());
        output_->append("\n", 1);
    });
    if (!output_->append("\n", 1)) {
        fail(false, path_, errno);
        end_fragment(false);
        return Begun::failed;
    }
    return Begun::stored;
}

void PartialStore::add(const char* bytes, std::size_t n) {
    if (!output_) return;
    length_ += n;
    hash_ = fnv1a(hash_, bytes, n);
    if (output_->append(bytes, n)) return;
    fail(false, path_, errno);
    end_fragment(false);
}

PartialStore::Ended PartialStore::end_fragment(bool whole, std::string* id, unsigned* number) {
    if (!output_) return Ended::dropped;
    if (id != nullptr) *id = sets_[set_].id;
    if (number != nullptr) *number = number_;
    const bool written = output_->flush();
    output_.reset();
    // Closed: a run may hold a thousand fragments, never as many descriptors.
    if (!whole || !written || !file_->close()) {
        const int error = errno;  // before the file goes
        file_.reset();
        if (!whole) return Ended::dropped;
        fail(false, path_, error);
        return Ended::failed;
    }
    std::vector<Stored>& fragments = sets_[set_].fragments;
    auto at = std::lower_bound(fragments.begin(), fragments.end(), number_,
                               [](const Stored& s, unsigned n) { return s.number < n; });
    if (at != fragments.end() && at->number == number_) {
        // Sent again: the first whole copy stays.
        file_.reset();
        return at->length == length_ && at->hash == hash_ ? Ended::same_again : Ended::other_bytes_again;
    }
    fragments.insert(at, {number_, std::move(file_), length_, hash_});
    ++stored_;
    if (sets_[set_].whole()) join_whole(set_);
    return fault_ ? Ended::failed : Ended::kept;
}

// What a joined message that waits takes of max_waiting_bytes.
std::size_t PartialStore::waiting_cost(const Joined& joined) { return sizeof(Handed) + sizeof(host::TemporaryFile) + joined.id.size() + joined.path.size(); }

// The message of a whole set joined into file, its fragments then removed and the set
// forgotten; false when the join failed (see fault()), the fragments kept.
bool PartialStore::join_set(std::size_t index, Joined& joined, std::unique_ptr<host::TemporaryFile>& file) {
    const Set& set = sets_[index];
    joined = {"", set.id, set.total, set.order};
    file = join(set, joined.path);
    if (!file) {
        fail(false, joined.path, errno);
        return false;
    }
    stored_ -= set.fragments.size();
    remember_done(set.id);
    sets_.erase(sets_.begin() + static_cast<std::ptrdiff_t>(index));  // its fragments' files go with it
    return true;
}

// A whole message is joined at once where the messages waiting leave room; else it waits
// as its fragments until take_joined.
void PartialStore::join_whole(std::size_t index) {
    const std::size_t cost = waiting_cost({path_, sets_[index].id, 0});
    if (waiting_bytes_ + cost > max_waiting_bytes) return;
    Handed waiting;
    if (!join_set(index, waiting.joined, waiting.file)) return;
    waiting_bytes_ += waiting_cost(waiting.joined);
    const auto at = std::upper_bound(waiting_.begin(), waiting_.end(), waiting.joined.order,
                                     [](std::uint64_t order, const Handed& h) { return order < h.joined.order; });
    waiting_.insert(at, std::move(waiting));
}

std::optional<PartialStore::Joined> PartialStore::take_joined() {
    if (output_ || fault_) return std::nullopt;  // never while a fragment is under way
    // A whole message that found no room to wait, in its turn.
    const auto whole = std::find_if(sets_.begin(), sets_.end(), [](const Set& s) { return s.whole(); });
    Handed handed;
    if (whole != sets_.end() && (waiting_.empty() || whole->order < waiting_.front().joined.order)) {
        if (!join_set(static_cast<std::size_t>(whole - sets_.begin()), handed.joined, handed.file)) return std::nullopt;
    } else if (!waiting_.empty()) {
        handed = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        waiting_bytes_ -= waiting_cost(handed.joined);
    } else {
        return std::nullopt;
    }
    Joined joined = handed.joined;
    joined_.push_back(std::move(handed));
    return joined;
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
    const auto handed = std::find_if(joined_.begin(), joined_.end(), [&](const Handed& h) { return h.joined.path == joined.path; });
    if (handed == joined_.end()) {
        errno = ENOENT;
        return -1;
    }
    return handed->file->open_to_read();
}

void PartialStore::remove_joined(const Joined& joined) {
    std::erase_if(joined_, [&](const Handed& h) { return h.joined.path == joined.path; });
}

// The numbers missing below the highest known as ranges into out; how many they are.
std::size_t PartialStore::missing_numbers(const Set& set, std::string& out) const {
    out.clear();
    unsigned last = set.total;
    if (last == 0 && !set.fragments.empty()) last = set.fragments.back().number;
    std::size_t count = 0;
    unsigned next = 1;  // the first number not yet accounted for
    auto gap = [&](unsigned upto) {
        if (upto <= next) return;
        append_range(out, next, upto - 1);
        count += upto - next;
    };
    for (const Stored& s : set.fragments) {
        if (s.number > last) break;
        gap(s.number);
        next = s.number + 1;
    }
    gap(last + 1);
    return count;
}

void PartialStore::clear() {
    if (output_) end_fragment(false);
    sets_.clear();  // the files go with their fragments
    stored_ = 0;
    waiting_.clear();
    waiting_bytes_ = 0;
    joined_.clear();
}

}  // namespace mime
