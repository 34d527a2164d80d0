#include "apple_single.hpp"

#include <algorithm>
#include <cstring>

namespace binhex {

namespace {

constexpr std::size_t magic_and_version = 8;
constexpr std::uint32_t version_1 = 0x00010000, version_2 = 0x00020000;

std::uint32_t big_endian(const unsigned char* p, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

std::uint32_t length_of(const auto& entry) { return entry.present ? static_cast<std::uint32_t>(entry.length) : 0; }

}  // namespace

void AppleSingleReader::take(const unsigned char* bytes, std::size_t n) {
    while (n > 0) {
        switch (p_.stage) {
        case Stage::header: take_header(bytes, n); break;
        case Stage::table: take_table(bytes, n); break;
        case Stage::entries:
            take_entries(bytes, n);
            n = 0;
            break;
        case Stage::plain:
            output_.data(bytes, n);
            p_.data_bytes += n;
            n = 0;
            break;
        }
    }
}

void AppleSingleReader::take_header(const unsigned char*& bytes, std::size_t& n) {
    Progress& p = p_;
    const std::size_t take = std::min(n, header_size - p.held);
    std::memcpy(p.header.data() + p.held, bytes, take);
    const bool decided_before = p.held >= magic_and_version;
    p.held += take;
    p.position += take;
    bytes += take;
    n -= take;
    if (!decided_before && p.held >= magic_and_version) {
        const std::uint32_t version = big_endian(p.header.data() + 4, 4);
        if (big_endian(p.header.data(), 4) != apple_single_magic || (version != version_1 && version != version_2))
            return take_as_they_are();
    }
    if (p.held < header_size) return;
    p.entries_left = big_endian(p.header.data() + 24, 2);
    p.table_end = header_size + std::uint64_t{p.entries_left} * entry_size;
    p.held = 0;
    p.stage = p.entries_left > 0 ? Stage::table : Stage::entries;
}

// No AppleSingle: the bytes held are the file's first, the rest follow them.
void AppleSingleReader::take_as_they_are() {
    start(false);
    if (p_.held > 0) output_.data(p_.header.data(), p_.held);
    p_.data_bytes = p_.held;
}

// The table's entries: those of the data fork, the resource fork and the real name are
// kept (the first of each id), the others read past.
void AppleSingleReader::take_table(const unsigned char*& bytes, std::size_t& n) {
    Progress& p = p_;
    const std::size_t take = std::min(n, entry_size - p.held);
    std::memcpy(p.entry.data() + p.held, bytes, take);
    p.held += take;
    p.position += take;
    bytes += take;
    n -= take;
    if (p.held < entry_size) return;
    p.held = 0;
    const std::uint32_t id = big_endian(p.entry.data(), 4);
    Entry* entry = id == data_fork_entry       ? &p.data
                   : id == resource_fork_entry ? &p.resource
                   : id == real_name_entry     ? &p.name
                                               : nullptr;
    if (entry != nullptr && !entry->present) {
        entry->offset = big_endian(p.entry.data() + 4, 4);
        entry->length = big_endian(p.entry.data() + 8, 4);
        // Its bytes went by as the header's: the entry cannot be read.
        if (entry->length > 0 && entry->offset < p.table_end) {
            add_problem(AppleSingleCheck::entry_in_header);
        } else {
            entry->present = true;
        }
    }
    if (--p.entries_left == 0) p.stage = Stage::entries;
}

// Bytes past the table, at the position: what of them is the real name's or the data fork's.
void AppleSingleReader::take_entries(const unsigned char* bytes, std::size_t n) {
    Progress& p = p_;
    const std::uint64_t from = p.position, to = p.position + n;
    p.position = to;
    auto overlap = [&](const Entry& e, std::uint64_t& lo, std::uint64_t& hi) {
        lo = std::max(from, e.offset);
        hi = std::min(to, e.end());
        return e.present && lo < hi;
    };
    std::uint64_t lo = 0, hi = 0;
    if (overlap(p.name, lo, hi) && lo - p.name.offset < max_real_name) {
        const auto at = static_cast<std::size_t>(lo - p.name.offset);
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(hi - lo, max_real_name - at));
        std::memcpy(p.name_bytes.data() + at, bytes + (lo - from), k);
        p.name_length = std::max(p.name_length, at + k);
    }
    if (overlap(p.data, lo, hi)) {
        if (!p.started) start(true);
        output_.data(bytes + (lo - from), static_cast<std::size_t>(hi - lo));
        p.data_bytes += hi - lo;
    }
}

void AppleSingleReader::start(bool apple_single) {
    Progress& p = p_;
    p.started = true;
    if (!apple_single) p.stage = Stage::plain;
    // The name counts when all of it came before the data fork's first byte (or, with
    // no data fork to hand on, at all).
    std::optional<std::string_view> name;
    const bool name_first = !p.data.present || p.data.length == 0 || p.name.end() <= p.data.offset;
    if (apple_single && p.name.present && p.position >= p.name.end() && name_first)
        name = std::string_view(p.name_bytes.data(), p.name_length);
    output_.start_file({apple_single, name, length_of(p.data), length_of(p.resource)});
}

void AppleSingleReader::add_problem(AppleSingleCheck check) {
    if (p_.problem_count < p_.problems.size()) p_.problems[p_.problem_count++] = check;
}

void AppleSingleReader::end() {
    Progress& p = p_;
    // Fewer bytes than the magic and version: they are the file, as they are.
    if (p.stage == Stage::header && p.held < magic_and_version) take_as_they_are();
    const bool apple_single = p.stage != Stage::plain;
    if (apple_single) {
        auto whole = [&](const Entry& e) { return !e.present || p.position >= e.end(); };
        if (p.stage != Stage::entries || !whole(p.data) || !whole(p.resource) || !whole(p.name))
            add_problem(AppleSingleCheck::cut_off);
        if (!p.started) start(true);
    }
    output_.end_file({apple_single, p.data_bytes, length_of(p.data), length_of(p.resource), {p.problems.data(), p.problem_count}});
    p_ = Progress{};
}

}  // namespace binhex
