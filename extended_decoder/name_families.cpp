/*
 * Keeps in memory which candidate names are taken, so that a free one is found and likely copies
 * are picked without a look at the disk. NameFamilies finds or makes the family of a name;
 * first_free proposes a candidate but reserves nothing, taken records it, made adds size and hash,
 * and freed gives it back. copies_before reads these records. The families share one count of
 * taken members, which bounds the index.
 */
#include "name_families.hpp"

#include "temporary_files.hpp"

#include <algorithm>
#include <iterator>

namespace dezarnx {

namespace {

constexpr std::uint64_t fnv_prime = 1099511628211ULL;

std::size_t index_of(Candidate c) { return static_cast<std::size_t>(c.number + 1); }

}  // namespace

void PrefixHash::add_at(std::int64_t offset, const unsigned char* bytes, std::size_t n) {
    if (!known_) return;
    // A gap or a rewrite loses the hash for good: nothing here sets known_ again, and later calls
    // return at once.
    if (offset != size_) {
        known_ = false;
        return;
    }
    const std::int64_t end = offset + static_cast<std::int64_t>(n);
    // Only bytes below offset 4096 are hashed, but size_ counts on: 200 bytes at offset 4000 hash
    // 96 and leave size_ at 4200.
    const std::size_t hashed = offset >= prefix_size ? 0 : static_cast<std::size_t>(std::min(end, prefix_size) - offset);
    // Each byte goes into the lane of its offset: the lanes' multiplications do not wait
    // for each other, and the hash is the same however the bytes come in pieces.
    std::uint64_t lanes[hash_lanes];
    std::copy(std::begin(lanes_), std::end(lanes_), lanes);
    const auto start = static_cast<std::size_t>(offset);  // the size so far: never negative
    std::size_t i = 0;
    // Single bytes up to a lane boundary: with 6 bytes hashed so far, two go to lanes 2 and 3, and
    // the blocks below start at lane 0.
    for (; i < hashed && (start + i) % hash_lanes != 0; ++i) {
        std::uint64_t& h = lanes[(start + i) % hash_lanes];
        h = (h ^ bytes[i]) * fnv_prime;
    }
    for (; i + hash_lanes <= hashed; i += hash_lanes) {
        for (std::size_t k = 0; k < hash_lanes; ++k) lanes[k] = (lanes[k] ^ bytes[i + k]) * fnv_prime;
    }
    for (std::size_t k = 0; i < hashed; ++i, ++k) lanes[k] = (lanes[k] ^ bytes[i]) * fnv_prime;
    std::copy(std::begin(lanes), std::end(lanes), lanes_);
    size_ = end;
}

// Folds the lanes in a fixed order, then the high half into the low. The size is not mixed in, so
// copies_before compares it separately.
std::uint32_t PrefixHash::value() const {
    std::uint64_t h = lanes_[0];
    for (std::size_t k = 1; k < hash_lanes; ++k) h = (h ^ lanes_[k]) * fnv_prime;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

NameFamily::~NameFamily() {
    for (const std::vector<Member>& variant : slots_)
        members_ -= static_cast<std::size_t>(std::count_if(variant.begin(), variant.end(), [](const Member& m) { return m.taken; }));
}

Member* NameFamily::slot(Candidate c, bool grow) {
    std::vector<Member>& variant = slots_[c.variant];
    const std::size_t at = index_of(c);
    if (at >= variant.size()) {
        if (!grow) return nullptr;
        variant.resize(at + 1);
    }
    return &variant[at];
}

const Member* NameFamily::slot(Candidate c) const {
    const std::vector<Member>& variant = slots_[c.variant];
    const std::size_t at = index_of(c);
    return at < variant.size() ? &variant[at] : nullptr;
}

Candidate NameFamily::first_free(Candidate c, std::int64_t last_number) const {
    for (; c.variant < 2; c = {c.variant + 1, -1}) {
        // Hints are slot indexes, one above the number: hint 3 means -1, 0 and 1 are taken, so the
        // search starts at 2.
        c.number = std::max(c.number, hint_[c.variant] - 1);
        const std::int64_t last = std::min(last_number, ends_[c.variant] - 1);
        for (; c.number <= last; ++c.number) {
            const Member* m = slot(c);
            if (m == nullptr || !m->taken) return c;
        }
    }
    return {2, -1};
}

bool NameFamily::taken(Candidate c, const struct stat* status) {
    Member* m = slot(c, false);
    // A candidate already taken is recorded afresh without being counted twice.
    if (m == nullptr || !m->taken) {
        // The slots below a new one cost 16 bytes each and are counted only when taken.
        if (members_ >= max_members_ || c.number >= static_cast<std::int64_t>(max_members_)) {
            // Never reset, so from here on copies_before returns false for this family, even after
            // members are freed.
            overflowed_ = true;
            return false;
        }
        m = slot(c, true);
        ++members_;
    }
    *m = Member{};
    m->taken = true;
    if (status != nullptr) {
        m->comparable = S_ISREG(status->st_mode) && !host::looks_reserved(*status);
        m->size = status->st_size;
    }
    // The hint moves by one slot and may lag behind slots taken earlier; first_free steps over
    // those.
    if (hint_[c.variant] == static_cast<std::int64_t>(index_of(c))) ++hint_[c.variant];
    return true;
}

void NameFamily::ends_at(Candidate c) {
    if (c.number >= 0) ends_[c.variant] = std::min(ends_[c.variant], c.number);
}

void NameFamily::made(Candidate c, std::int64_t size, const PrefixHash& hash) {
    Member* m = slot(c, false);
    if (m == nullptr || !m->taken) return;
    m->comparable = true;
    // Without a known hash the size is dropped too; unknown_size makes copies_before keep this
    // member as a possible copy.
    m->size = hash.known() ? size : Member::unknown_size;
    m->hash_known = hash.known();
    m->hash = hash.value();
}

void NameFamily::freed(Candidate c) {
    Member* m = slot(c, false);
    if (m == nullptr || !m->taken) return;
    *m = Member{};
    --members_;
    // Lowered so that no free slot lies below the hint: with hint 5, freeing number 1 (slot 2)
    // brings it to 2.
    hint_[c.variant] = std::min(hint_[c.variant], static_cast<std::int64_t>(index_of(c)));
}

bool NameFamily::copies_before(Candidate c, std::int64_t size, const PrefixHash& hash,
                               std::vector<Candidate>& out) const {
    if (overflowed_) return false;
    out.clear();
    for (int variant = 0; variant <= c.variant; ++variant) {
        const std::vector<Member>& slots = slots_[variant];
        // In c's own variant the list stops before c: for {1, 0} it covers every slot of variant 0
        // and only slot 0 of variant 1.
        const std::size_t end = variant < c.variant ? slots.size() : std::min(index_of(c), slots.size());
        for (std::size_t at = 0; at < end; ++at) {
            const Member& m = slots[at];
            if (!m.taken || !m.comparable) continue;
            if (m.size != Member::unknown_size && m.size != size) continue;
            if (m.hash_known && hash.known() && m.hash != hash.value()) continue;
            out.push_back({variant, static_cast<std::int64_t>(at) - 1});
        }
    }
    return true;
}

NameFamily* NameFamilies::known_family(const struct stat& directory, std::string_view asked) {
    for (const std::unique_ptr<NameFamily>& f : families_) {
        if (f->is(directory.st_dev, directory.st_ino, asked)) {
            f->last_use = ++uses_;
            return f.get();
        }
    }
    return nullptr;
}

NameFamily* NameFamilies::family(const struct stat& directory, std::string_view asked) {
    if (NameFamily* known = known_family(directory, asked)) return known;
    ++uses_;
    std::unique_ptr<NameFamily>* room = nullptr;
    if (families_.size() < max_families_) {
        room = &families_.emplace_back();
    } else {
        for (std::unique_ptr<NameFamily>& f : families_)
            if (f->under_way == 0 && (room == nullptr || f->last_use < (*room)->last_use)) room = &f;
        // Each family has a file under way, so none may be replaced.
        if (room == nullptr) return nullptr;
    }
    room->reset();  // its members counted out first
    *room = std::make_unique<NameFamily>(directory.st_dev, directory.st_ino, std::string(asked), members_, max_members_);
    (*room)->last_use = uses_;
    return room->get();
}

}  // namespace dezarnx
