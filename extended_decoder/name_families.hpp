// The families of names a run makes its files by: a name asked for in one directory, and
// the candidates that stand in for it when it is taken (name.000, name.001, ..., then the
// same with an underscore in front). The run keeps, for each family met, which
// candidates are taken and the members it knows (their size, and a hash of their first
// bytes taken while they were written), so that a new file costs a constant number of
// system calls and the duplicate check reads only members of its size and hash. The
// index is bounded: a family that does not fit is walked on disk as before.
#pragma once

#include <cstddef>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace dezarnx {

// A candidate of a family: variant 0 is the name asked for, 1 the name with an
// underscore in front; number -1 is the name itself, 0 and up the numbered ones.
struct Candidate {
    int variant = 0;
    std::int64_t number = -1;
    bool operator==(const Candidate&) const = default;
    // The order in which candidates are tried.
    bool operator<(const Candidate& other) const {
        return variant != other.variant ? variant < other.variant : number < other.number;
    }
};

// A hash of a file's first bytes, taken as they are written in order.
class PrefixHash {
public:
    static constexpr std::int64_t prefix_size = 4096;
    // Bytes at that offset of the file; bytes anywhere but at its end so far make the
    // hash tell nothing.
    void add_at(std::int64_t offset, const unsigned char* bytes, std::size_t n);
    void add(const unsigned char* bytes, std::size_t n) { add_at(size_, bytes, n); }
    void lose() { known_ = false; }
    bool known() const { return known_; }
    std::uint32_t value() const;
    // The size written so far, in order.
    std::int64_t size() const { return size_; }

private:
    static constexpr std::size_t hash_lanes = 4;
    static constexpr std::uint64_t fnv_basis = 14695981039346656037ULL;
    std::uint64_t lanes_[hash_lanes] = {fnv_basis, fnv_basis, fnv_basis, fnv_basis};
    std::int64_t size_ = 0;
    bool known_ = true;
};

// What a family knows of a candidate.
struct Member {
    static constexpr std::int64_t unknown_size = -1;
    std::int64_t size = unknown_size;
    std::uint32_t hash = 0;
    bool taken = false;
    bool hash_known = false;
    bool comparable = false;  // a regular file that may be a finished copy
};

class NameFamily {
public:
    NameFamily(dev_t device, ino_t inode, std::string asked, std::size_t& members, std::size_t max_members)
        : device_(device), inode_(inode), asked_(std::move(asked)), members_(members), max_members_(max_members) {}
    NameFamily(const NameFamily&) = delete;
    NameFamily& operator=(const NameFamily&) = delete;
    ~NameFamily();

    bool is(dev_t device, ino_t inode, std::string_view asked) const {
        return device == device_ && inode == inode_ && asked == asked_;
    }

    // The first candidate from c on that is not known to be taken, the numbers of a
    // variant going up to last_number; variant 2 when none is left.
    Candidate first_free(Candidate c, std::int64_t last_number) const;
    // The candidate the walk on disk tries last when none is free.
    Candidate last_tried(std::int64_t last_number) const { return {1, std::min(last_number, ends_[1])}; }
    // A candidate found taken by what fstatat tells of it (not following a link), or by a
    // reservation of this run (status nullptr). False when the index had no room for it:
    // the family then no longer knows all its members.
    bool taken(Candidate c, const struct stat* status);
    // A character device among the numbered candidates of a variant ends that variant,
    // as it ends the walk on disk.
    void ends_at(Candidate c);
    // A file of this run put in place: what is known of its bytes.
    void made(Candidate c, std::int64_t size, const PrefixHash& hash);
    // The file by that candidate is gone: removed as a copy, or given up.
    void freed(Candidate c);

    // The members before c that may hold the bytes of a file of that size and hash, in
    // the order of the walk; false when the family knows too little to tell, and the walk
    // on disk decides.
    bool copies_before(Candidate c, std::int64_t size, const PrefixHash& hash, std::vector<Candidate>& out) const;

    // Files of it under way, which hold on to it; the use that came last.
    int under_way = 0;
    std::uint64_t last_use = 0;

private:
    Member* slot(Candidate c, bool grow);
    const Member* slot(Candidate c) const;
    dev_t device_;
    ino_t inode_;
    std::string asked_;
    std::size_t& members_;  // the run's count, bounded
    std::size_t max_members_;
    std::vector<Member> slots_[2];  // by number + 1
    std::int64_t ends_[2] = {INT64_MAX, INT64_MAX};
    bool overflowed_ = false;
    std::int64_t hint_[2] = {0, 0};  // no candidate below is free
};

// The families of the run, bounded in number and in members, whatever the input.
class NameFamilies {
public:
    // A member costs 16 bytes, a family about 100 and its name.
    explicit NameFamilies(std::size_t max_families = 1024, std::size_t max_members = 16384)
        : max_families_(max_families), max_members_(max_members) {}

    // The family of asked in the directory of that status: found, or made (one with no
    // file under way, used longest ago, forgotten to make room); nullptr when none can
    // be had.
    NameFamily* family(const struct stat& directory, std::string_view asked);
    // The family of asked in that directory when the run knows it already; nullptr else.
    NameFamily* known_family(const struct stat& directory, std::string_view asked);

private:
    std::size_t max_families_;
    std::size_t max_members_;
    std::vector<std::unique_ptr<NameFamily>> families_;
    std::size_t members_ = 0;
    std::uint64_t uses_ = 0;
};

}  // namespace dezarnx
