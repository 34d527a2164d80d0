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

void close_and_remove(int fd, const std::string& path) {
    const int saved = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = saved;
}

// The fields the enclosed message keeps and the enclosing one gives up (RFC 2046 5.2.2.1).
bool is_enclosed_field(std::string_view line) {
    std::string_view name = line.substr(0, std::min(line.find(':'), line.size()));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return (name.size() >= 8 && equal_ignoring_case(name.substr(0, 8), "content-")) || equal_ignoring_case(name, "subject") ||
           equal_ignoring_case(name, "message-id") || equal_ignoring_case(name, "encrypted") ||
           equal_ignoring_case(name, "mime-version");
}

bool is_empty_line(std::string_view line) { return line == "\n" || line == "\r\n"; }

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
    : make_directory_([directory = std::move(directory)] { return std::optional<std::string>(directory); }) {}

PartialStore::PartialStore(DirectoryMaker make_directory) : make_directory_(std::move(make_directory)) {}

// A new temporary file in the directory: its descriptor in fd, and its path; false when
// it cannot be made.
bool PartialStore::make_temporary(const char* kind, int& fd, std::string& path) {
    const std::optional<std::string> directory = make_directory_();
    if (!directory) return false;
    path = *directory + ".mime-" + kind + ".XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    return fd >= 0;
}

PartialStore::~PartialStore() { clear(); }

bool PartialStore::Set::whole() const {
    if (total == 0) return false;
    const auto below = std::count_if(fragments.begin(), fragments.end(), [&](const Stored& s) { return s.number <= total; });
    return static_cast<unsigned>(below) == total;
}

void PartialStore::fail(bool making, const std::string& path) {
    if (!fault_) fault_ = Fault{making, path};
}

bool PartialStore::is_done(std::string_view id) const { return std::binary_search(done_.begin(), done_.end(), id_hash(id)); }

// Past the bound the oldest are forgotten first: a fragment of one of those that comes
// again then waits for the others, which never come.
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
        for (const Stored& s : set->fragments) ::unlink(s.path.c_str());
        stored_ -= set->fragments.size();
        sets_.erase(set);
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
    int fd = -1;
    if (!make_temporary("partial", fd, path_)) {
        // The name tried was never made: the template is what tells where.
        if (path_.size() >= 6) path_.replace(path_.size() - 6, 6, "XXXXXX");
        fail(true, path_);
        return Begun::failed;
    }
    // An id stays, to be reported, even when its fragment is then cut off.
    if (new_id) {
        sets_.push_back({std::string(fragment.id), 0, sets_begun_++, {}});
        set = sets_.end() - 1;
    }
    set->total = total;
    output_ = std::make_unique<host::BlockOutput>(fd, write_block);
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
        fail(false, path_);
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
    fail(false, path_);
    end_fragment(false);
}

PartialStore::Ended PartialStore::end_fragment(bool whole, std::string* id, unsigned* number) {
    if (!output_) return Ended::dropped;
    if (id != nullptr) *id = sets_[set_].id;
    if (number != nullptr) *number = number_;
    const bool written = output_->flush();
    const int fd = output_->fd();
    output_.reset();
    if (!whole || !written || ::close(fd) != 0) {
        if (whole && written) ::unlink(path_.c_str());  // the close failed
        else close_and_remove(fd, path_);
        if (!whole) return Ended::dropped;
        fail(false, path_);
        return Ended::failed;
    }
    std::vector<Stored>& fragments = sets_[set_].fragments;
    auto at = std::lower_bound(fragments.begin(), fragments.end(), number_,
                               [](const Stored& s, unsigned n) { return s.number < n; });
    if (at != fragments.end() && at->number == number_) {
        // Sent again: the first whole copy stays.
        ::unlink(path_.c_str());
        return at->length == length_ && at->hash == hash_ ? Ended::same_again : Ended::other_bytes_again;
    }
    fragments.insert(at, {number_, path_, length_, hash_});
    ++stored_;
    if (sets_[set_].whole()) join_whole(set_);
    return fault_ ? Ended::failed : Ended::kept;
}

// What a joined message that waits takes of max_waiting_bytes.
std::size_t PartialStore::waiting_cost(const Joined& joined) { return sizeof(Joined) + joined.id.size() + joined.path.size(); }

// The message of a whole set joined into joined, its fragments then removed and the set
// forgotten; false when the join failed (see fault()), the fragments kept.
bool PartialStore::join_set(std::size_t index, Joined& joined) {
    const Set& set = sets_[index];
    joined = {"", set.id, set.total, set.order};
    if (!join(set, joined.path)) {
        fail(false, joined.path);
        return false;
    }
    for (const Stored& s : set.fragments) ::unlink(s.path.c_str());
    stored_ -= set.fragments.size();
    remember_done(set.id);
    sets_.erase(sets_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// A whole message is joined at once where the messages waiting leave room; else it waits
// as its fragments until take_joined.
void PartialStore::join_whole(std::size_t index) {
    const std::size_t cost = sizeof(Joined) + sets_[index].id.size() + path_.size();
    if (waiting_bytes_ + cost > max_waiting_bytes) return;
    Joined joined;
    if (!join_set(index, joined)) return;
    waiting_bytes_ += waiting_cost(joined);
    const auto at = std::upper_bound(waiting_.begin(), waiting_.end(), joined.order,
                                     [](std::uint64_t order, const Joined& j) { return order < j.order; });
    waiting_.insert(at, std::move(joined));
}

std::optional<PartialStore::Joined> PartialStore::take_joined() {
    if (output_ || fault_) return std::nullopt;  // never while a fragment is under way
    // A whole message that found no room to wait, in its turn.
    const auto whole = std::find_if(sets_.begin(), sets_.end(), [](const Set& s) { return s.whole(); });
    Joined joined;
    if (whole != sets_.end() && (waiting_.empty() || whole->order < waiting_.front().order)) {
        if (!join_set(static_cast<std::size_t>(whole - sets_.begin()), joined)) return std::nullopt;
    } else if (!waiting_.empty()) {
        joined = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        waiting_bytes_ -= waiting_cost(joined);
    } else {
        return std::nullopt;
    }
    joined_.push_back(joined.path);
    return joined;
}

// Fragment 1's enclosing fields but those the enclosed message keeps, then the enclosed
// message's own fields of that kind, then its body, then the bodies of the others.
bool PartialStore::join(const Set& set, std::string& path) {
    int fd = -1;
    if (!make_temporary("joined", fd, path)) return false;
    host::BlockOutput out(fd, copy_block);
    enum class Phase { enclosing, enclosed, body };
    for (const Stored& fragment : set.fragments) {
        if (fragment.number > set.total) break;
        const int in = ::open(fragment.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (in < 0) {
            close_and_remove(fd, path);
            return false;
        }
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
        if (!read || out.failed()) {
            close_and_remove(fd, path);
            return false;
        }
    }
    if (!out.flush() || ::close(fd) != 0) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

void PartialStore::remove_joined(const Joined& joined) {
    ::unlink(joined.path.c_str());
    joined_.erase(std::remove(joined_.begin(), joined_.end(), joined.path), joined_.end());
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
    for (const Set& set : sets_) {
        for (const Stored& s : set.fragments) ::unlink(s.path.c_str());
    }
    sets_.clear();
    stored_ = 0;
    for (const Joined& j : waiting_) ::unlink(j.path.c_str());
    waiting_.clear();
    waiting_bytes_ = 0;
    for (const std::string& path : joined_) ::unlink(path.c_str());
    joined_.clear();
}

}  // namespace mime
