#include "waiting_parts.hpp"

#include "block_output.hpp"
#include "descriptor.hpp"
#include "lines.hpp"
#include "mail_names.hpp"
#include "names.hpp"
#include "output_paths.hpp"
#include "reports.hpp"
#include "settings.hpp"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace dezarnx {

namespace {

constexpr std::string_view section_end = "END";
constexpr std::string_view yenc_begin = "=ybegin ";

// The Subject's rest and the sender, as one number that never is 0.
std::uint64_t subject_key(std::string_view rest, std::string_view sender) {
    std::uint64_t h = 14695981039346656037u;
    auto mix = [&](std::string_view s) {
        for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    };
    mix(rest);
    mix("\n");
    mix(sender);
    return h == 0 ? 1 : h;
}

// A line that may be a body line of some file (zarn text, uuencode or xxencode, a line
// of no bytes too), or the end line: a part may hold no more than its last lines.
bool may_be_body_line(const text::Piece& piece) {
    if (!piece.complete() || piece.text.empty()) return false;
    if (piece.text == zarn::end_line) return true;
    unsigned char out[decoded_line_size];
    for (const DecodeType type : {DecodeType::uuencode, DecodeType::groups, DecodeType::pairs}) {
        UuCheckMode mode = UuCheckMode::undecided;
        xxencode::Family family = xxencode::Family::undecided;
        if (decode_body_text(type, mode, family, piece.text, out) >= 0) return true;
    }
    return false;
}

bool is_numbered_end(const text::Piece& piece) {
    return piece.complete() && piece.text.starts_with(section_end) && marker_part(piece.text);
}

// A new file in directory for the lines of parts that wait, with no name there (or one
// removed at once where the file system cannot make a file without one): it lives as
// long as its descriptor, so that nothing of it stays, however the run ends.
int make_spool_file(int directory) {
#ifdef O_TMPFILE
    const int unnamed = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return unnamed;
#endif
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = ".zarn-parts." + std::to_string(::getpid()) + "." + std::to_string(++counter);
        const int fd = ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::unlinkat(directory, name.c_str(), 0);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

// The lines of the parts that wait, one record a piece: its size, whether it passes
// through, whether it starts its line, its line number, then its bytes.
class WaitingParts::Spool {
public:
    Failure open() {
        std::string directory;
        if (settings.check_only) {
            const char* tmp = std::getenv("TMPDIR");
            directory = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/";
        } else {
            char made[path_size];
            if (!make_output_dir(made)) return {Failed::making_output, settings.output_dir};
            directory = made;
        }
        path_ = directory;
        const host::Descriptor dir(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const int fd = dir.is_open() ? make_spool_file(dir.get()) : -1;
        if (fd < 0) return {Failed::making_output, path_};
        fd_.reset(fd);
        out_ = std::make_unique<host::BlockOutput>(fd, write_block);
        return {};
    }
    bool is_open() const { return fd_.is_open(); }
    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }

    bool append(const text::Piece& piece, bool passes) {
        Record r{static_cast<std::uint16_t>(piece.bytes.size()),
                 static_cast<std::uint8_t>((passes ? 1 : 0) | (piece.at_line_start ? 2 : 0)), {}, piece.line_number};
        size_ += sizeof r + piece.bytes.size();
        return out_->append(&r, sizeof r) && out_->append(piece.bytes.data(), piece.bytes.size());
    }

    // Each piece from offset on, for length bytes: f(piece, passes); false when reading
    // failed, or f did.
    template <typename F>
    bool for_each(std::uint64_t offset, std::uint64_t length, F f) {
        if (!out_->flush()) return false;
        if (!block_) block_.reset(new char[read_block]);
        std::size_t held = 0;
        while (length > 0 || held > 0) {
            if (held < read_block && length > 0) {
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(read_block - held, length));
                const ssize_t got = ::pread(fd_.get(), block_.get() + held, want, static_cast<off_t>(offset));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return false;
                held += static_cast<std::size_t>(got);
                offset += static_cast<std::uint64_t>(got);
                length -= static_cast<std::uint64_t>(got);
            }
            std::size_t at = 0;
            while (held - at >= sizeof(Record)) {
                Record r;
                std::memcpy(&r, block_.get() + at, sizeof r);
                if (held - at < sizeof r + r.size) break;
                const std::string_view bytes(block_.get() + at + sizeof r, r.size);
                if (!f(text::piece_of(bytes, r.line, (r.flags & 2) != 0), (r.flags & 1) != 0)) return false;
                at += sizeof r + r.size;
            }
            if (at == 0 && length == 0) return held == 0;  // a record cut short
            std::memmove(block_.get(), block_.get() + at, held - at);
            held -= at;
        }
        return true;
    }

private:
    struct Record {
        std::uint16_t size;
        std::uint8_t flags;
        std::uint8_t unused[5];
        std::int64_t line;
    };
    static constexpr std::size_t write_block = 16384;
    static constexpr std::size_t read_block = 16384;
    static_assert(read_block > sizeof(Record) + max_piece);

    host::Descriptor fd_;
    std::string path_;
    std::unique_ptr<host::BlockOutput> out_;
    std::unique_ptr<char[]> block_;
    std::uint64_t size_ = 0;
};

WaitingParts::WaitingParts(FileUnderWay& file, ContinuedTexts& texts) : main_(file), texts_(texts) { slots_[0].file = &file; }

WaitingParts::~WaitingParts() = default;

// ---- What a message says -------------------------------------------------------------

void WaitingParts::new_message(const mime::MessageFields& message) {
    message_ = message.number;
    subject_read_ = false;
    subject_part_.reset();
}

std::optional<WaitingParts::Identity> WaitingParts::subject_identity(const mime::MessageFields& message) const {
    if (message.subject.empty()) return std::nullopt;
    const std::string subject = mime::decode_encoded_words(message.subject, mail_name_form).bytes;
    std::optional<SubjectPart> part = subject_part(subject);
    if (!part) return std::nullopt;
    Identity id{part->part, "", subject_key(part->rest, message.sender), part->rest};
    return id;
}

// A line that starts a part: uuenview's, a section line, a numbered BEGIN marker. A
// Subject that gives the same number gives its key too.
std::optional<WaitingParts::Identity> WaitingParts::line_identity(const text::Piece& piece) const {
    const std::string_view line = piece.text;
    if (line.empty()) return std::nullopt;
    std::optional<PartLine> part;
    if (line[0] == '_') part = uuenview_part(line);
    else if (line[0] == 's' || line[0] == 'S') part = section_part(line);
    else if (line[0] == 'B') part = marker_part(line.starts_with("BEGIN") ? line : std::string_view());
    if (!part) return std::nullopt;
    Identity id{part->part, std::string(part->name), 0, std::string(part->name)};
    if (subject_part_ && subject_part_->part == part->part) id.subject = subject_part_->subject;
    if (id.shown.empty() && subject_part_) id.shown = subject_part_->shown;
    return id;
}

// The file of parts an identity names: the one of the same name, else of the same
// Subject and sender, of the same number of parts; never one whose name differs. A part
// that names nothing and has no Subject belongs to the file under way, if any. make: a
// new one when none is known (the oldest finished one makes room when the table is full).
int WaitingParts::find_series(const Identity& id, bool make, bool provisional) {
    auto found = [&](std::size_t i) {
        Series& s = series_[i];
        if (!s.named && !id.name.empty()) s.name = id.name, s.named = true, s.name_spelled = false;
        if (s.subject == 0) s.subject = id.subject;
        s.used = ++clock_;
        return static_cast<int>(i);
    };
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const Series& s = series_[i];
        if (s.total == id.part.total && s.named && !s.provisional && s.name == id.name) return found(i);
    }
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const Series& s = series_[i];
        if (s.total == id.part.total && id.subject != 0 && s.subject == id.subject && (!s.named || id.name.empty()) &&
            !s.provisional)
            return found(i);
    }
    if (provisional) return make_series(id, true);
    if (id.name.empty() && id.subject == 0) {
        const int under_way = slots_[active_].series;
        if (under_way >= 0 && series_[static_cast<std::size_t>(under_way)].total == id.part.total)
            return found(static_cast<std::size_t>(under_way));
        return -1;
    }
    if (!make) return -1;
    return make_series(id, false);
}

int WaitingParts::make_series(const Identity& id, bool provisional) {
    std::size_t at = series_.size();
    if (at == max_files) {
        // The least recently met of the files that are done.
        std::uint64_t oldest = UINT64_MAX;
        for (std::size_t i = 0; i < series_.size(); ++i) {
            if (series_[i].state != State::open && series_[i].used < oldest) oldest = series_[i].used, at = i;
        }
        if (at == max_files) return -1;
        digests_ -= series_[at].digests.size();
        series_[at] = Series{};
    } else {
        if (series_.capacity() == 0) series_.reserve(max_files);
        series_.emplace_back();
    }
    Series& s = series_[at];
    s.named = !id.name.empty();
    s.name = s.named ? id.name : id.shown;
    s.name_spelled = false;
    s.provisional = provisional;
    s.subject = id.subject;
    s.total = id.part.total;
    s.used = ++clock_;
    return static_cast<int>(at);
}

// ---- The parts ----------------------------------------------------------------------

Failure WaitingParts::announce(const Identity& id, const text::Piece& piece, bool by_subject) {
    const int s = find_series(id, true);
    if (s < 0) return {};
    if (part_series_ == s && part_number_ == id.part.number && part_message_ == message_) {
        // The line says what the Subject said: the part's lines start here.
        if (mode_ == Mode::holding && !by_subject) hold_started_ = true;
        if (!by_subject) part_by_subject_ = false;
        return {};
    }
    // A part the Subject named, of which a line of the message now tells more exactly:
    // what was taken for it is read again as it came.
    if (part_by_subject_ && part_message_ == message_ && !part_has_file_) {
        const Mode was = mode_;
        mode_ = Mode::reading;
        part_series_ = -1;
        if (was == Mode::holding) {
            const std::uint64_t from = hold_offset_;
            if (Failure f = replay(from, spool_->size() - from)) return f;
        }
    } else if (Failure f = end_part()) {
        return f;
    }
    part_by_subject_ = by_subject;
    return begin_part(s, id.part.number, piece);
}

Failure WaitingParts::begin_part(int series, unsigned number, const text::Piece& piece) {
    Series& s = series_[static_cast<std::size_t>(series)];
    part_series_ = series;
    part_number_ = number;
    part_message_ = message_;
    part_line_ = piece.line_number;
    part_has_file_ = false;
    digest_ = BytesDigest();
    mode_ = Mode::reading;
    if (s.state == State::given_up) {
        mode_ = Mode::passing;
    } else if (s.state == State::complete || number < s.next) {
        if (s.decoding_known) {
            mode_ = Mode::comparing;
            compare_type_ = s.type;
            compare_mode_ = s.mode;
            compare_family_ = s.family;
            copy_ = {};
        } else {
            mode_ = Mode::passing;
            const std::string spelled = shown_name_of(s);
            const Shown name(spelled);
            std::fprintf(stderr, "[%" PRId64 "] part %u of %u of `%.*s' again: passed over\n", piece.line_number, number,
                         s.total, name.width(), name.data());
        }
    } else if (number == s.next && s.kind == Kind::text && texts_.waits(static_cast<std::size_t>(series))) {
        // Its text waits in its reader: read on from the part's first data line.
        part_has_file_ = true;
        text_start_ = TextStart::at_data;
    } else if (number == s.next && s.slot >= 0) {
        if (Failure f = activate(static_cast<std::size_t>(s.slot), &piece)) return f;
        slots_[active_].last_message = message_;
        part_has_file_ = true;
        part_start_bytes_ = file().byte_count;
        file().part_digest = &digest_;
    } else if (number > s.next || s.slot >= 0 || number > 1) {
        const bool again = std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) {
            return w.series == static_cast<std::size_t>(series) && w.number == number;
        });
        if (again || waiting_.size() >= max_waiting) {
            mode_ = Mode::passing;
            const std::string spelled = shown_name_of(s);
            const Shown name(spelled);
            std::fprintf(stderr, again ? "[%" PRId64 "] part %u of %u of `%.*s' again, while the first waits: passed over\n"
                                       : "[%" PRId64 "] part %u of %u of `%.*s' cannot wait, too many do: passed over\n",
                         piece.line_number, number, s.total, name.width(), name.data());
            return {};
        }
        return begin_hold(!part_by_subject_);
    }
    return {};
}

// The part under way waits: from this piece on when started, else from its first body line.
Failure WaitingParts::begin_hold(bool started) {
    // Room for every part that may wait, taken once: pages of it count only when used.
    if (waiting_.capacity() == 0) waiting_.reserve(max_waiting);
    if (!spool_) spool_ = std::make_unique<Spool>();
    if (!spool_->is_open()) {
        if (Failure f = spool_->open()) return f;
    }
    mode_ = Mode::holding;
    hold_offset_ = spool_->size();
    hold_started_ = started;
    hold_has_body_ = false;
    return {};
}

// A file's first part, while as many files of parts as may be are under way: it waits
// until one of them ends.
Failure WaitingParts::hold_first_part(int series, const text::Piece& header_piece, bool passes) {
    part_series_ = series;
    part_number_ = 1;
    part_message_ = message_;
    part_line_ = header_piece.line_number;
    part_has_file_ = false;
    if (Failure f = begin_hold(true)) return f;
    const std::optional<Verdict> held = hold(header_piece, passes);
    return held && held->has_failed() ? held->failure : Failure{};
}

// The part under way ends: one read is counted, and those that waited for it are read;
// one that waits is put aside; one that came again is compared.
Failure WaitingParts::end_part() {
    const Mode was = std::exchange(mode_, Mode::reading);
    const int series = std::exchange(part_series_, -1);
    part_by_subject_ = false;
    text_start_ = TextStart::none;
    if (series < 0) return {};
    Series& s = series_[static_cast<std::size_t>(series)];
    switch (was) {
    case Mode::reading:
        if (!part_has_file_) return {};
        part_has_file_ = false;
        if (s.kind == Kind::text) return end_text_part(s);
        if (Failure f = finish_read_part(s)) return f;
        if (Failure f = replay_due(static_cast<std::size_t>(series))) return f;
        return start_waiting_files();
    case Mode::holding:
        // A part that held no body line is none: its lines are read as they came.
        if (!hold_has_body_) return replay(hold_offset_, spool_->size() - hold_offset_);
        waiting_.push_back({hold_offset_, spool_->size() - hold_offset_, static_cast<std::uint32_t>(series), part_number_});
        return {};
    case Mode::comparing: {
        const std::uint64_t first = part_number_ <= s.digests.size() ? s.digests[part_number_ - 1] : 0;
        if (digest_.length() == 0) return {};  // a message that only named the part: no copy
        const std::string spelled = shown_name_of(s);
        const Shown name(spelled);
        if (first != 0 && first != digest_.value()) {
            std::fprintf(stderr, "%s: `%.*s': part %u of %u came again with other bytes; the first is kept.\n",
                         settings.program_name, name.width(), name.data(), part_number_, s.total);
        } else {
            std::fprintf(stderr, "[%" PRId64 "] part %u of %u of `%.*s' again: dropped\n", part_line_, part_number_,
                         s.total, name.width(), name.data());
        }
        return {};
    }
    case Mode::passing: return {};
    }
    return {};
}

// A part read into its file: its digest kept, to compare a copy with; the way its lines
// decode; the size of the parts, for the place of those after a gap.
Failure WaitingParts::finish_read_part(Series& s) {
    if (s.kind == Kind::text) {
        // Its digest is its data's; a part whose data never started was none.
        if (digest_.length() == 0) return {};
        keep_digest(s);
        s.next = std::max(s.next, part_number_ + 1);
        s.decoding_known = true;
        // Reports call the file by its name once its text has told it.
        if (std::string name = texts_.file_name(static_cast<std::size_t>(&s - series_.data())); !name.empty()) {
            s.name = std::move(name);
            s.name_spelled = true;
        }
        return {};
    }
    const std::size_t slot = s.slot >= 0 ? static_cast<std::size_t>(s.slot) : active_;
    FileUnderWay& f = *slots_[slot].file;
    f.part_digest = nullptr;
    if (s.slot >= 0 && !f.in_file) file_ended(slot, true);
    // The part's bytes as digested; a file numbered only at its first part's end was not.
    const std::int64_t bytes = digest_.length() > 0 ? static_cast<std::int64_t>(digest_.length())
                                                    : f.byte_count - part_start_bytes_;
    // A message that only said it was the part (a reply to it, or prose that begins as a
    // header line does) gave it no byte: it was none.
    if (bytes <= 0) return {};
    keep_digest(s);
    if (part_number_ < s.total) s.part_bytes = s.part_bytes == -1 || s.part_bytes == bytes ? bytes : -2;
    s.next = std::max(s.next, part_number_ + 1);
    s.type = f.decode_type;
    s.mode = f.uu_check_mode;
    s.family = f.uu_family;
    s.decoding_known = true;
    return {};
}

// The digest of the part just read, to compare a copy with (0: not known).
void WaitingParts::keep_digest(Series& s) {
    const std::uint64_t value = digests_ < max_digests && digest_.length() > 0 ? digest_.value() : 0;
    if (s.digests.size() < part_number_) {
        s.digests.resize(part_number_, 0);
        digests_ += 1;
    }
    s.digests[part_number_ - 1] = value;
}

// A file's name as the reports show it: spelled by the name rules as a header's name is,
// unless a reader gave it spelled already.
std::string WaitingParts::shown_name_of(const Series& s) {
    return s.name_spelled ? s.name : shown_name(s.name.c_str(), settings.names);
}

void WaitingParts::report_reading(const Series& s, unsigned number) {
    const std::string spelled = shown_name_of(s);
    const Shown name(spelled);
    std::fprintf(stderr, "Reading part %u of %u of `%.*s', which came early ...\n", number, s.total, name.width(), name.data());
}

// The parts that waited for the one just read, one after the other.
Failure WaitingParts::replay_due(std::size_t series) {
    for (;;) {
        Series& s = series_[series];
        if (s.state != State::open || s.slot < 0) return {};
        const auto w = std::find_if(waiting_.begin(), waiting_.end(),
                                    [&](const Waiting& x) { return x.series == series && x.number == s.next; });
        if (w == waiting_.end()) return {};
        const Waiting part = *w;
        waiting_.erase(w);
        if (Failure f = activate(static_cast<std::size_t>(s.slot), nullptr)) return f;
        report_reading(s, part.number);
        part_series_ = static_cast<int>(series);
        part_number_ = part.number;
        part_has_file_ = true;
        part_start_bytes_ = file().byte_count;
        digest_ = BytesDigest();
        file().part_digest = &digest_;
        if (Failure f = replay(part.offset, part.length)) return f;
        part_series_ = -1;
        part_has_file_ = false;
        if (Failure f = finish_read_part(series_[series])) return f;
    }
}

// Pieces from the spool, each read by read (nullopt: by none, so passed through), as they
// came; what passes through is echoed as it was the first time.
Failure WaitingParts::replay_by(std::uint64_t offset, std::uint64_t length,
                                const std::function<std::optional<Verdict>(const text::Piece&)>& read) {
    Failure failure;
    const bool done = spool_->for_each(offset, length, [&](const text::Piece& piece, bool passes) {
        std::optional<Verdict> verdict = read(piece);
        if (verdict && verdict->has_failed()) {
            failure = std::move(verdict->failure);
            return false;
        }
        if (passes && settings.echo_to_stdout && (!verdict || verdict->passes_through()) &&
            std::fwrite(piece.bytes.data(), 1, piece.bytes.size(), stdout) != piece.bytes.size()) {
            failure = {Failed::writing_stdout, "stdout"};
            return false;
        }
        return true;
    });
    if (failure) return failure;
    if (!done) return {Failed::writing_output, spool_->path()};
    return {};
}

// Pieces from the spool read by the rules into the file under way, as they came.
Failure WaitingParts::replay(std::uint64_t offset, std::uint64_t length) {
    return replay_by(offset, length, [this](const text::Piece& piece) -> std::optional<Verdict> {
        Verdict verdict = classify(file(), piece);
        if (!verdict.has_failed() && part_series_ >= 0 && series_[static_cast<std::size_t>(part_series_)].provisional &&
            is_numbered_end(piece))
            number_provisional(piece);
        return verdict;
    });
}

// A file that waited with no part number known, whose first marker now numbers it: it
// is that part of the file the marker names.
void WaitingParts::number_provisional(const text::Piece& marker_piece) {
    const std::optional<PartLine> marker = marker_part(marker_piece.text);
    Series& waited = series_[static_cast<std::size_t>(part_series_)];
    if (!marker || marker->part.number != 1 || waited.slot < 0) return;
    Identity id{marker->part, std::string(marker->name.empty() ? std::string_view(waited.name) : marker->name), 0, {}};
    id.shown = id.name;
    const int s = find_series(id, true);
    if (s < 0) return;
    Series& real = series_[static_cast<std::size_t>(s)];
    if (real.slot >= 0 || real.state != State::open || real.next != 1) return;
    const auto slot = static_cast<std::size_t>(waited.slot);
    waited.slot = -1;
    waited.state = State::given_up;  // nothing of it is left to report
    bind(slot, static_cast<std::size_t>(s));
    part_series_ = s;
}

// Files whose first part waited for a file under way to make room: read now that one
// has.
Failure WaitingParts::start_waiting_files() {
    for (;;) {
        const int slot = free_slot();
        if (slot < 0) return {};
        const auto w = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& x) {
            const Series& s = series_[x.series];
            return x.number == 1 && s.next == 1 && s.slot < 0 && s.state == State::open && s.kind != Kind::text;
        });
        if (w == waiting_.end()) return {};
        const Waiting part = *w;
        waiting_.erase(w);
        if (Failure f = activate(static_cast<std::size_t>(slot), nullptr)) return f;
        bind(static_cast<std::size_t>(slot), part.series);
        slots_[static_cast<std::size_t>(slot)].header_name = series_[part.series].name;
        report_reading(series_[part.series], 1);
        part_series_ = static_cast<int>(part.series);
        part_number_ = 1;
        part_has_file_ = true;
        part_start_bytes_ = 0;
        digest_ = BytesDigest();
        file().part_digest = &digest_;
        if (Failure f = replay(part.offset, part.length)) return f;
        // A marker of the lines read may have told the file's parts.
        const auto series = static_cast<std::size_t>(part_series_);
        part_series_ = -1;
        part_has_file_ = false;
        if (Failure f = finish_read_part(series_[series])) return f;
        if (Failure f = replay_due(series)) return f;
    }
}

// ---- Texts that run on from part to part ---------------------------------------------

// A line of dashes around a part number, "--- part 2 of 3 ---": the part that follows it.
// The Subject it shares its number with gives its key, or else the Subject as it stands.
std::optional<WaitingParts::Identity> WaitingParts::text_part_identity(const text::Piece& piece,
                                                                       const mime::MessageFields& message) const {
    if (!piece.complete() || !piece.text.starts_with("---")) return std::nullopt;
    const std::optional<PartNumber> part = dashed_part_line(piece.text);
    if (!part) return std::nullopt;
    Identity id{*part, "", 0, ""};
    if (subject_part_ && subject_part_->part == *part) {
        id.subject = subject_part_->subject;
        id.shown = subject_part_->shown;
    } else if (!message.subject.empty()) {
        id.shown = subject_rest(mime::decode_encoded_words(message.subject, mail_name_form).bytes);
        if (!id.shown.empty()) id.subject = subject_key(id.shown, message.sender);
    }
    return id;
}

// The line that starts a text: the first part of a file of parts when a line before it
// or the Subject numbers it so, read by its reader, which keeps it for the parts to come.
std::optional<Verdict> WaitingParts::take_text_start(const text::Piece& piece, bool passes) {
    // A text that starts inside a part after the first, or inside one that waits, is none
    // of it (a Subject that took a whole text for a part, say): the part ends before it,
    // and the text is read as one of no parts.
    if (mode_ == Mode::holding || (part_series_ >= 0 && part_number_ > 1 && part_message_ == message_)) {
        if (Failure f = end_part()) return Verdict::failed(std::move(f));
        return std::nullopt;
    }
    // A text of no parts ("1/1" too), or one whose Subject a file of the line rules has,
    // is read as ever.
    auto of_parts = [&](int series) {
        return series >= 0 && series_[static_cast<std::size_t>(series)].kind != Kind::lines &&
               series_[static_cast<std::size_t>(series)].total > 1;
    };
    int series = -1;
    const bool numbered_first = part_number_ == 1 && !part_has_file_ && part_message_ == message_ && of_parts(part_series_);
    if (numbered_first && mode_ != Mode::reading) {
        // A copy of a first part, which a line before it numbered: compared, or passed over.
        series_[static_cast<std::size_t>(part_series_)].kind = Kind::text;
        copy_ = {};
        copy_.first_part = true;
        return Verdict::passed();
    }
    if (numbered_first) {
        series = part_series_;
    } else if (subject_part_ && subject_part_->part.number == 1 && subject_part_->part.total > 1) {
        series = find_series(*subject_part_, true);
    }
    subject_part_.reset();
    if (!of_parts(series)) return std::nullopt;
    if (Failure f = end_part()) return Verdict::failed(std::move(f));
    const auto index = static_cast<std::size_t>(series);
    Series& s = series_[index];
    s.kind = Kind::text;
    part_series_ = series;
    part_number_ = 1;
    part_message_ = message_;
    part_line_ = piece.line_number;
    part_has_file_ = false;
    digest_ = BytesDigest();
    if (s.state == State::given_up) {
        mode_ = Mode::passing;
        return Verdict::passed();
    }
    const bool waits = std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.series == index && w.number == 1; });
    if (s.state == State::complete || s.next > 1 || texts_.waits(index) || waits) {
        // A copy of a first part read already: compared, from its data's first line on.
        mode_ = waits ? Mode::passing : Mode::comparing;
        copy_ = {};
        copy_.first_part = true;
        if (waits) {
            const std::string spelled = shown_name_of(s);
            const Shown name(spelled);
            std::fprintf(stderr, "[%" PRId64 "] part 1 of %u of `%.*s' again, while the first waits: passed over\n",
                         piece.line_number, s.total, name.width(), name.data());
        }
        return Verdict::passed();
    }
    // As many texts as may be wait for their parts: this one waits until one has ended.
    if (!texts_.has_room()) {
        if (Failure f = hold_first_part(series, piece, passes)) return Verdict::failed(std::move(f));
        return Verdict::consumed();
    }
    const std::optional<Verdict> verdict = texts_.read(piece);
    texts_.go_on(index, &digest_);
    part_has_file_ = true;
    return verdict ? verdict : Verdict::passed();
}

// A piece of a part of a text in its turn, read now or read back: the part's text is
// started or taken up at its first line, and read by its reader from then on. nullopt
// for a piece before that, which is read as ever.
std::optional<Verdict> WaitingParts::read_text_part(const text::Piece& piece) {
    const auto series = static_cast<std::size_t>(part_series_);
    switch (text_start_) {
    case TextStart::at_start: {
        if (!texts_.starts_text(piece)) return std::nullopt;
        std::optional<Verdict> verdict = texts_.read(piece);
        texts_.go_on(series, &digest_);
        text_start_ = TextStart::none;
        return verdict;
    }
    case TextStart::at_data:
        if (!texts_.may_start_data(piece)) return std::nullopt;
        texts_.take_up(series, &digest_);
        text_start_ = TextStart::none;
        break;
    case TextStart::none: break;
    }
    return texts_.read(piece);
}

// A part of a text read in its turn has ended: its text is set aside for the next, or it
// has ended, and the parts that waited for this one are read.
Failure WaitingParts::end_text_part(Series& s) {
    const auto series = static_cast<std::size_t>(&s - series_.data());
    texts_.part_ends();
    if (Failure f = finish_read_part(s)) return f;
    if (!texts_.waits(series)) s.state = State::complete;
    if (Failure f = replay_due_text(series)) return f;
    return start_waiting_texts();
}

// Pieces from the spool read by the reader of texts, as they came.
Failure WaitingParts::replay_text(std::uint64_t offset, std::uint64_t length) {
    return replay_by(offset, length, [this](const text::Piece& piece) { return read_text_part(piece); });
}

// A part of a text that waited, read in its turn.
Failure WaitingParts::read_waiting_text_part(std::size_t series, const Waiting& part) {
    report_reading(series_[series], part.number);
    part_series_ = static_cast<int>(series);
    part_number_ = part.number;
    part_has_file_ = true;
    digest_ = BytesDigest();
    text_start_ = part.number == 1 ? TextStart::at_start : TextStart::at_data;
    Failure failure = replay_text(part.offset, part.length);
    texts_.part_ends();
    text_start_ = TextStart::none;
    part_series_ = -1;
    part_has_file_ = false;
    if (failure) return failure;
    Series& s = series_[series];
    if (Failure f = finish_read_part(s)) return f;
    if (!texts_.waits(series)) s.state = State::complete;
    return {};
}

// The parts of a text that waited for the one just read, one after the other.
Failure WaitingParts::replay_due_text(std::size_t series) {
    for (;;) {
        const Series& s = series_[series];
        if (s.state != State::open || !texts_.waits(series)) return {};
        const auto w = std::find_if(waiting_.begin(), waiting_.end(),
                                    [&](const Waiting& x) { return x.series == series && x.number == s.next; });
        if (w == waiting_.end()) return {};
        const Waiting part = *w;
        waiting_.erase(w);
        if (Failure f = read_waiting_text_part(series, part)) return f;
    }
}

// Texts whose first part waited for room, while as many as may be were set aside: read
// now that there is.
Failure WaitingParts::start_waiting_texts() {
    while (texts_.has_room()) {
        const auto w = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& x) {
            const Series& s = series_[x.series];
            return x.number == 1 && s.kind == Kind::text && s.next == 1 && s.state == State::open && !texts_.waits(x.series);
        });
        if (w == waiting_.end()) return {};
        const Waiting part = *w;
        waiting_.erase(w);
        if (Failure f = read_waiting_text_part(part.series, part)) return f;
        if (Failure f = replay_due_text(part.series)) return f;
    }
    return {};
}

// A text of parts waits for its next part, as a file of parts may.
bool WaitingParts::text_waits() const {
    for (std::size_t i = 0; i < series_.size(); ++i) {
        if (series_[i].kind == Kind::text && series_[i].state == State::open && texts_.waits(i)) return true;
    }
    return false;
}

// A line a part of a file not known to be of the line rules may hold first: one that
// starts a text, or that may start its data.
bool WaitingParts::may_be_part_line(const text::Piece& piece) const {
    if (part_series_ < 0 || series_[static_cast<std::size_t>(part_series_)].kind == Kind::lines) return false;
    return texts_.starts_text(piece) || texts_.may_start_data(piece);
}

// ---- The files under way ------------------------------------------------------------

void WaitingParts::bind(std::size_t slot, std::size_t series) {
    series_[series].kind = Kind::lines;
    slots_[slot].series = static_cast<int>(series);
    series_[series].slot = static_cast<int>(slot);
    slots_[slot].file->joined_from_parts = true;
}

// The file of a slot has ended: complete at its end line, or given up.
void WaitingParts::file_ended(std::size_t slot, bool complete) {
    const int series = std::exchange(slots_[slot].series, -1);
    slots_[slot].file->joined_from_parts = false;
    slots_[slot].file->part_digest = nullptr;
    if (series < 0) return;
    Series& s = series_[static_cast<std::size_t>(series)];
    s.slot = -1;
    s.state = complete ? State::complete : State::given_up;
    if (!complete) {
        waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                      [&](const Waiting& w) { return w.series == static_cast<std::size_t>(series); }),
                       waiting_.end());
    }
}

// The rules read into the slot's file from now on. A file under way that is no file of
// parts can never go on: it is given up, as a header line gives it up. A name of the file
// left that waits for its next line is told nothing: the next line read is another's.
// That may fail, where its output is made then.
Failure WaitingParts::activate(std::size_t slot, const text::Piece* piece) {
    if (slot == active_) return {};
    FileUnderWay& under_way = file();
    if (Failure failure = settle_waiting_name(under_way)) return failure;
    if (piece != nullptr && under_way.in_file && slots_[active_].series < 0) {
        if (Failure failure = give_up_file(under_way, *piece)) return failure;
    }
    // A file that waits for its next part, or has ended, keeps no block of memory meanwhile.
    if (!settings.check_only) under_way.output.release_block();
    active_ = slot;
    if (!slots_[slot].file) {
        slots_[slot].own = std::make_unique<FileUnderWay>();
        slots_[slot].file = slots_[slot].own.get();
    }
    return {};
}

// What slot from holds goes to slot to, which held nothing under way.
void WaitingParts::move_slot(std::size_t from, std::size_t to) {
    if (!slots_[to].file) {
        slots_[to].own = std::make_unique<FileUnderWay>();
        slots_[to].file = slots_[to].own.get();
    }
    std::swap(slots_[from], slots_[to]);
    if (slots_[to].series >= 0) series_[static_cast<std::size_t>(slots_[to].series)].slot = static_cast<int>(to);
    if (active_ == from) active_ = to;
}

// A slot for a file of parts: never the first, which files of no parts take, as ever.
int WaitingParts::free_slot() {
    for (std::size_t i = 1; i < max_open; ++i) {
        const Slot& slot = slots_[i];
        if (!slot.file || (!slot.file->in_file && slot.series < 0)) return static_cast<int>(i);
    }
    return -1;
}

// The file under way is a file of parts that waits for its next part, read in another
// message than this one: a new file does not give it up.
bool WaitingParts::parks_file_under_way() const {
    const Slot& slot = slots_[active_];
    return slot.file->in_file && slot.series >= 0 && series_[static_cast<std::size_t>(slot.series)].state == State::open &&
           !(part_has_file_ && part_series_ == slot.series);
}

// ---- Pieces -------------------------------------------------------------------------

// What a piece tells of the message it stands in, once a piece: take_first and take both
// begin with it, and the second time it finds nothing left to do.
std::optional<Verdict> WaitingParts::note_piece(const text::Piece& piece, const mime::MessageFields& message) {
    // A file of parts that reached its end line is complete.
    if (slots_[active_].series >= 0 && !file().in_file) file_ended(active_, true);
    if (message.number != message_) {
        Failure f = settle_pending(nullptr);
        if (!f) f = end_part();
        if (f) return Verdict::failed(std::move(f));
        new_message(message);
    }
    if (message.in_header) return std::nullopt;
    if (pending_ && !(piece.complete() && piece.text.empty())) {
        if (Failure f = settle_pending(&piece)) return Verdict::failed(std::move(f));
    }
    if (!subject_read_) {
        subject_read_ = true;
        subject_part_ = subject_identity(message);
        if (subject_part_ && subject_part_->part.number > 1) {
            if (Failure f = announce(*subject_part_, piece, true)) return Verdict::failed(std::move(f));
        }
    }
    return std::nullopt;
}

std::optional<Verdict> WaitingParts::take_first(const text::Piece& piece, const mime::MessageFields& message, bool passes) {
    if (std::optional<Verdict> verdict = note_piece(piece, message)) return verdict;
    if (message.in_header) return std::nullopt;
    if (texts_.starts_text(piece)) return take_text_start(piece, passes);
    if (const std::optional<Identity> id = text_part_identity(piece, message)) {
        if (Failure f = announce(*id, piece, false)) return Verdict::failed(std::move(f));
        return std::nullopt;
    }
    if (mode_ == Mode::reading && text_start_ == TextStart::at_data) return read_text_part(piece);
    // A copy of a part of a text: its data is digested here, the rest read on.
    if (mode_ == Mode::comparing && series_[static_cast<std::size_t>(part_series_)].kind == Kind::text &&
        texts_.digest_copy(piece, copy_, digest_))
        return Verdict::consumed();
    return std::nullopt;
}

std::optional<Verdict> WaitingParts::take(const text::Piece& piece, const std::optional<FileHeader>& header,
                                          const mime::MessageFields& message, bool passes) {
    if (std::optional<Verdict> verdict = note_piece(piece, message)) return verdict;
    if (message.in_header) return std::nullopt;
    if (piece.complete()) {
        if (const std::optional<Identity> id = line_identity(piece)) {
            if (Failure f = announce(*id, piece, false)) return Verdict::failed(std::move(f));
        }
    }
    if (header) return take_header(piece, *header, passes);
    if (mode_ != Mode::reading && piece.text.starts_with(yenc_begin)) {
        // A yEnc file is none of the part's: it is read as ever.
        if (Failure f = end_part()) return Verdict::failed(std::move(f));
    }
    switch (mode_) {
    case Mode::holding:
        if (std::optional<Verdict> verdict = hold(piece, passes)) return verdict;
        break;
    case Mode::comparing: return compare(piece);
    case Mode::passing: return Verdict::passed();
    case Mode::reading: break;
    }
    if (!file().in_file || !is_numbered_end(piece)) return std::nullopt;
    // A numbered END marker: the part it ends is done, and the one after it may be read.
    const std::optional<PartLine> marker = marker_part(piece.text);
    Verdict verdict = classify(file(), piece, std::nullopt);
    if (verdict.has_failed()) return verdict;
    Slot& slot = slots_[active_];
    if (slot.series < 0 && part_series_ < 0 && marker->part.number == 1) {
        // The file's first part, which only its marker numbers.
        Identity id{marker->part, std::string(marker->name.empty() ? slot.header_name : marker->name), 0, {}};
        if (subject_part_ && subject_part_->part == marker->part) id.subject = subject_part_->subject;
        id.shown = id.name;
        const int s = find_series(id, true);
        if (s >= 0) {
            Series& series = series_[static_cast<std::size_t>(s)];
            if (series.slot >= 0 || series.state != State::open || series.next != 1) {
                // A copy of a first part already read: the copy is given up.
                const std::string spelled = shown_name_of(series);
                const Shown name(spelled);
                std::fprintf(stderr, "[%" PRId64 "] part 1 of %u of `%.*s' again: dropped\n", piece.line_number,
                             series.total, name.width(), name.data());
                // Not even -k keeps it: it is no unfinished file, but a copy.
                if (!settings.check_only) file().output.discard();
                file().in_file = false;
                return verdict;
            }
            bind(active_, static_cast<std::size_t>(s));
            part_series_ = s;
            part_number_ = 1;
            part_message_ = message_;
            part_has_file_ = true;
            part_start_bytes_ = 0;
            // The first slot stays for files of no parts: this one moves to a slot of its own.
            if (active_ == 0) {
                if (const int free = free_slot(); free > 0) move_slot(0, static_cast<std::size_t>(free));
            }
        }
    }
    if (slot.series >= 0 && part_series_ == slot.series && part_number_ == marker->part.number && part_has_file_) {
        if (Failure f = end_part()) return Verdict::failed(std::move(f));
    }
    return verdict;
}

std::optional<Verdict> WaitingParts::take_header(const text::Piece& piece, const FileHeader& header, bool passes) {
    // The part whose file this header starts: one a line numbered first, or the Subject.
    int series = -1;
    if (mode_ == Mode::reading && part_series_ >= 0 && part_number_ == 1 && !part_has_file_ && part_message_ == message_) {
        series = part_series_;
    } else if (subject_part_ && subject_part_->part.number == 1) {
        Identity id = *subject_part_;
        id.name = std::string(header.name);
        series = find_series(id, true);
    }
    subject_part_.reset();
    // The header stands in the message whose part is being read; inside that part, it
    // gives the file up, as ever.
    const bool in_part = file().in_file && slots_[active_].last_message == message_;
    if (file().in_file && slots_[active_].series >= 0 && !parks_file_under_way()) file_ended(active_, false);
    if (Failure f = end_part()) return Verdict::failed(std::move(f));
    // The parts that waited for the one that ended here have been read: the file under
    // way may be another now.
    const bool parks = parks_file_under_way();
    if (series >= 0) {
        const Series& s = series_[static_cast<std::size_t>(series)];
        if (s.state == State::given_up) {
            mode_ = Mode::passing;
            part_series_ = series;
            return Verdict::passed();
        }
        if (s.state == State::complete || s.next > 1 || s.slot >= 0) {
            // A copy of a first part read already: compared, from its header on.
            part_series_ = series;
            part_number_ = 1;
            part_message_ = message_;
            part_line_ = piece.line_number;
            digest_ = BytesDigest();
            mode_ = Mode::comparing;
            compare_type_ = header.type;
            compare_mode_ = UuCheckMode::undecided;
            compare_family_ = xxencode::Family::undecided;
            return Verdict::passed();
        }
    }
    if (!in_part && (parks || text_waits())) {
        // Between the parts of a file, prose that begins with "begin" makes no file and
        // gives up none: a header in another message waits for a body line.
        pending_ = true;
        piece.bytes.copy(pending_bytes_, piece.bytes.size());
        pending_size_ = piece.bytes.size();
        pending_line_ = piece.line_number;
        pending_series_ = series;
        return Verdict::passed();
    }
    if (!parks && series < 0) return open_file(piece, header, series);  // as ever
    return open_beside(piece, header, series, passes);
}

// A file that starts beside the files of parts that wait: a file of parts in a slot of its
// own (its first part waits while none is free), any other in the first slot, as ever.
Verdict WaitingParts::open_beside(const text::Piece& piece, const FileHeader& header, int series, bool passes) {
    if (series < 0) {
        int slot = 0;
        if (slots_[0].series >= 0 && slots_[0].file->in_file) slot = free_slot();
        if (slot < 0) {
            // No room: the file waits as a file of one part, until its marker says more.
            const int waits = find_series({{1, 1}, std::string(header.name), 0, {}}, true, true);
            if (waits < 0) {
                file_ended(0, false);  // nor in the table: the header gives it up, as ever
                slot = 0;
            } else {
                if (Failure f = hold_first_part(waits, piece, passes)) return Verdict::failed(std::move(f));
                return Verdict::consumed();
            }
        }
        if (Failure f = activate(static_cast<std::size_t>(slot), &piece)) return Verdict::failed(std::move(f));
        return open_file(piece, header, series);
    }
    const int free = free_slot();
    if (free < 0) {
        if (Failure f = hold_first_part(series, piece, passes)) return Verdict::failed(std::move(f));
        return Verdict::consumed();
    }
    if (Failure f = activate(static_cast<std::size_t>(free), &piece)) return Verdict::failed(std::move(f));
    return open_file(piece, header, series);
}

// A header line read into the file under way, which it starts; a file of parts when the
// series is known.
Verdict WaitingParts::open_file(const text::Piece& piece, const FileHeader& header, int series) {
    Verdict verdict = classify(file(), piece, header);
    if (verdict.has_failed()) return verdict;
    Slot& slot = slots_[active_];
    slot.header_name.assign(header.name);
    slot.last_message = message_;
    if (series < 0 || !file().in_file) return verdict;
    bind(active_, static_cast<std::size_t>(series));
    part_series_ = series;
    part_number_ = 1;
    part_message_ = message_;
    part_line_ = piece.line_number;
    part_has_file_ = true;
    part_start_bytes_ = 0;
    digest_ = BytesDigest();
    file().part_digest = &digest_;
    return verdict;
}

// A header line that waited for the line after it: a file starts when that is a body line
// of the header's kind, else the header was prose, read as a line of text.
Failure WaitingParts::settle_pending(const text::Piece* next) {
    if (!pending_) return {};
    pending_ = false;
    const text::Piece piece = text::piece_of({pending_bytes_, pending_size_}, pending_line_, true);
    const std::optional<FileHeader> header = header_of(piece);
    // A file's next line is a body line of its kind, or one of the lines that frame a
    // body: a part marker, the end-of-body line, the end line (a file of no bytes).
    bool body_follows = false;
    if (next != nullptr && next->complete() && header) {
        const std::string_view line = next->text;
        UuCheckMode mode = UuCheckMode::undecided;
        xxencode::Family family = xxencode::Family::undecided;
        unsigned char out[decoded_line_size];
        body_follows = line.starts_with("BEGIN") || line.starts_with(section_end) || line == zarn::end_of_body_line ||
                       line == zarn::end_line || decode_body_text(header->type, mode, family, line, out) >= 0;
    }
    Verdict verdict = Verdict::passed();
    if (body_follows) {
        verdict = parks_file_under_way() || pending_series_ >= 0 ? open_beside(piece, *header, pending_series_, false)
                                                                 : open_file(piece, *header, pending_series_);
    } else {
        verdict = classify(file(), piece, std::nullopt);
    }
    return verdict.has_failed() ? std::move(verdict.failure) : Failure{};
}

std::optional<Verdict> WaitingParts::hold(const text::Piece& piece, bool passes) {
    const bool body = may_be_body_line(piece) || may_be_part_line(piece);
    if (!hold_started_ && !body) return std::nullopt;  // read as ever, before the part's lines
    hold_started_ = true;
    hold_has_body_ = hold_has_body_ || body;
    if (!spool_->append(piece, passes && pass_through_)) return Verdict::failed({Failed::writing_output, spool_->path()});
    if (is_numbered_end(piece) && marker_part(piece.text)->part.number == part_number_) {
        if (Failure f = end_part()) return Verdict::failed(std::move(f));
    }
    return Verdict::consumed();
}

// A line of a part that came again, decoded only for its digest.
Verdict WaitingParts::compare(const text::Piece& piece) {
    // A copy of a part of a text gave take_first its data lines: the rest is text.
    if (!piece.complete() || series_[static_cast<std::size_t>(part_series_)].kind == Kind::text) return Verdict::passed();
    unsigned char out[decoded_line_size];
    const int n = decode_body_text(compare_type_, compare_mode_, compare_family_, piece.text, out);
    if (n < 0) {
        if (is_numbered_end(piece) && marker_part(piece.text)->part.number == part_number_) {
            if (Failure f = end_part()) return Verdict::failed(std::move(f));
        }
        return Verdict::passed();
    }
    digest_.add(out, static_cast<std::size_t>(n));
    return Verdict::decoded(static_cast<std::size_t>(n));
}

Failure WaitingParts::yenc_starts(const text::Piece& piece) {
    if (!file().in_file) return {};
    if (parks_file_under_way()) return {};
    if (slots_[active_].series >= 0) file_ended(active_, false);
    return give_up_file(file(), piece);
}

// ---- The end ------------------------------------------------------------------------

Failure WaitingParts::end_input() {
    Failure f = settle_waiting_name(file());
    if (!f) f = settle_pending(nullptr);
    if (!f) f = end_part();
    // The next input is another message, even where it starts none of its own.
    message_ = 0;
    return f;
}

// Each file of parts that still lacks parts, with the numbers of those, as ranges.
void WaitingParts::report_missing() {
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const Series& s = series_[i];
        auto waits = [&](unsigned n) {
            return std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.series == i && w.number == n; });
        };
        // A file none of whose parts gave a byte is none the run knows of.
        const bool seen = s.next > 1 || (s.slot >= 0 && slots_[static_cast<std::size_t>(s.slot)].file->received_bytes) ||
                          std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.series == i; });
        if (s.state != State::open || !seen) continue;
        std::string numbers;
        std::size_t count = 0;
        for (unsigned n = s.next; n <= s.total; ++n) {
            if (waits(n)) continue;
            unsigned last = n;
            while (last < s.total && !waits(last + 1)) ++last;
            if (!numbers.empty()) numbers += ", ";
            numbers += std::to_string(n);
            if (last > n) {
                numbers += '-';
                numbers += std::to_string(last);
            }
            count += last - n + 1;
            n = last;
        }
        if (count == 0) continue;  // all came, but the file never got to its end
        ++main_.damaged_files;
        const std::string spelled = shown_name_of(s);
        const Shown name(spelled);
        std::fprintf(stderr, "%s: `%.*s': part%s %s of %u never came.\n", settings.program_name, name.width(), name.data(),
                     count > 1 ? "s" : "", numbers.c_str(), s.total);
    }
}

// A file that lacks parts is given up; with keep, the parts that waited are read into it
// first, each at its place when the parts before the gap were alike in size.
Failure WaitingParts::give_up_series(Series& s, bool keep) {
    const std::size_t index = static_cast<std::size_t>(&s - series_.data());
    if (s.kind == Kind::text) {
        // Its reader gives its file up: parts after a gap cannot be read on.
        if (texts_.waits(index)) texts_.give_up(index, s.next <= s.total);
        s.state = State::given_up;
        waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.series == index; }),
                       waiting_.end());
        return {};
    }
    if (s.slot < 0) {
        file_ended(active_, false);  // nothing to give up but what waits
        s.state = State::given_up;
        waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.series == index; }),
                       waiting_.end());
        return {};
    }
    const std::size_t slot = static_cast<std::size_t>(s.slot);
    if (slot == 0 && s.next > s.total) {
        // Every part came, but not the end line: the end of the run gives it up, as any.
        file_ended(slot, false);
        return {};
    }
    if (Failure failure = activate(slot, nullptr)) return failure;
    FileUnderWay& f = file();
    if (keep) {
        std::vector<Waiting> parts;
        for (const Waiting& w : waiting_)
            if (w.series == index) parts.push_back(w);
        std::sort(parts.begin(), parts.end(), [](const Waiting& a, const Waiting& b) { return a.number < b.number; });
        for (const Waiting& w : parts) {
            if (!f.in_file) break;
            if (s.part_bytes > 0) {
                f.byte_count = static_cast<std::int64_t>(w.number - 1) * s.part_bytes;
                if (!settings.check_only) f.output.reposition(f.byte_count);
            }
            if (Failure failure = replay(w.offset, w.length)) return failure;
        }
    }
    const bool in_file = f.in_file;
    file_ended(slot, false);
    f.count_given_up();
    if (in_file && !settings.check_only) abandon_output(f.output);
    f.in_file = false;
    return {};
}

Failure WaitingParts::end_run(bool all_read) {
    Failure failure = settle_waiting_name(file());
    if (!failure) failure = settle_pending(nullptr);
    if (!failure) failure = end_part();
    if (slots_[active_].series >= 0 && !file().in_file) file_ended(active_, true);
    if (all_read && !failure) report_missing();
    // Files that lack parts are given up; the first parts that waited for their room then
    // come in, and so on until every file has ended.
    for (bool moved = true; moved && !failure;) {
        moved = false;
        for (Series& s : series_) {
            const std::size_t index = static_cast<std::size_t>(&s - series_.data());
            const bool under_way = s.slot >= 0 || (s.kind == Kind::text && texts_.waits(index));
            if (s.state != State::open || !under_way) continue;
            const auto number = s.next;
            if (std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.series == index && w.number == number; }))
                continue;
            failure = give_up_series(s, all_read && settings.keep_partial);
            moved = true;
            if (failure) break;
        }
        if (!failure && all_read) {
            const std::size_t before = waiting_.size();
            failure = start_waiting_files();
            if (!failure) failure = start_waiting_texts();
            moved = moved || waiting_.size() != before;
        }
    }
    for (Series& s : series_) {
        if (s.state != State::open) continue;
        if (Failure f = give_up_series(s, false); f && !failure) failure = std::move(f);
    }
    waiting_.clear();
    spool_.reset();
    // The other files under way end as the scanner's own does at the end of the run.
    for (Slot& slot : slots_) {
        FileUnderWay* f = slot.file;
        if (f == nullptr || f == &main_) continue;
        f->count_given_up();
        if (f->in_file && !settings.check_only) f->abandon_output();
        f->in_file = false;
        main_.damaged_files += std::exchange(f->damaged_files, 0);
    }
    // The scanner's file under way is the first again.
    for (std::size_t i = 0; i < max_open; ++i) {
        if (slots_[i].file == &main_ && i != 0) std::swap(slots_[0], slots_[i]);
    }
    active_ = 0;
    return failure;
}

}  // namespace dezarnx
