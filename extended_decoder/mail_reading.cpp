#include "mail_reading.hpp"

#include "keyword_lines.hpp"
#include "lines.hpp"
#include "output_paths.hpp"
#include "reports.hpp"
#include "settings.hpp"
#include "uu_or_xx.hpp"
#include "yenc_format.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <string_view>
#include <utility>
#include <fcntl.h>

namespace dezarnx {

namespace {

std::string_view text_of(const Line& line) { return {line.text, line.length}; }

// A header line of zarn text or uuencode.
bool is_header(const Line& line) {
    if (!line.complete || !text_of(line).starts_with(zarn::header_begin)) return false;
    std::int16_t mode = 0;
    char name[path_size];
    return parse_header(text_of(line), mode, name).has_value();
}

// A header line that the yEnc reader takes: a yEnc file starts.
bool is_yenc_header(const Line& line, bool ends_line) {
    yenc::HeaderLine header;
    return line.at_line_start && ends_line && yenc::keyword_of(text_of(line)) == yenc::Keyword::header &&
           yenc::read_header(text_of(line), header);
}

// A piece ends its line with its line feed, or as the input's last; a piece without one
// that is shorter than the longest is the last.
bool ends_line(const char* piece, std::size_t length) {
    return length > 0 && (piece[length - 1] == '\n' || length < max_piece);
}

const char* plural(std::int64_t n) { return n > 1 ? "s" : ""; }

// Where the fragments of messages sent in parts wait: in the output directory, made when
// the first comes. With -n nothing is made there: they wait in the temporary directory.
std::optional<mime::PartialStore::Place> fragment_directory() {
    std::string path;
    if (settings.check_only) {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/";
    } else {
        char made[path_size];
        if (!make_output_dir(made)) return std::nullopt;
        path = made;
    }
    host::Descriptor held(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held.is_open()) return std::nullopt;
    return mime::PartialStore::Place{std::move(held), std::move(path)};
}

}  // namespace

void UuOrXxLines::start() {
    family_ = xxencode::Family::undecided;
    uu_check_mode_ = UuCheckMode::undecided;
}

int UuOrXxLines::decode(const char* line, std::size_t length, unsigned char* out) {
    return decode_uu_or_xx_line(family_, uu_check_mode_, line, length, out);
}

MailReading::MailReading(FileUnderWay& file)
    : file_(file), yenc_files_(file.damaged_files), yenc_(yenc_files_), store_(fragment_directory), mime_(*this, uu_, &store_) {}

void MailReading::fail(Failure failure) {
    if (!failure_) failure_ = std::move(failure);
}

Failure MailReading::take_failure() {
    if (yenc_files_.failed()) fail(yenc_files_.take_failure());
    return std::exchange(failure_, {});
}

void MailReading::start_input() { mime_.start_input(); }

int MailReading::take(const char* piece, std::size_t length, const Line& line, Failure& failure) {
    int decoded = 0;  // the piece went into a part: nothing to pass through
    switch (mime_.take({piece, length, line.number, line.at_line_start})) {
    case mime::Role::text: decoded = read_text(piece, length, line); break;
    case mime::Role::pass_only: decoded = line_refused; break;
    case mime::Role::decoded: break;
    }
    if (failure_ || yenc_files_.failed()) failure = take_failure();
    return decoded;
}

Failure MailReading::end_input() {
    mime_.end_input();
    return take_failure();
}

Failure MailReading::end_run(bool all_read) {
    yenc_.finish_run();
    if (attachment_.is_open()) abandon_output(attachment_);
    if (all_read) report_missing_fragments();
    store_.clear();
    return take_failure();
}

// Nothing of a message is written before all its fragments came: one report a message.
void MailReading::report_missing_fragments() {
    for (const mime::PartialStore::Missing& m : store_.missing()) {
        ++file_.damaged_files;
        const std::string numbers = mime::number_ranges(m.numbers);
        const char* s = m.numbers.size() > 1 ? "s" : "";
        const Shown shown_id(m.id);
        const int id_width = shown_id.width();
        const char* id = shown_id.data();
        const char* me = settings.program_name;
        if (m.total > 0) {
            std::fprintf(stderr, "%s: message `%.*s': fragment%s %s of %u never came, nothing is written.\n", me, id_width, id, s, numbers.c_str(), m.total);
        } else if (m.numbers.empty()) {
            std::fprintf(stderr, "%s: message `%.*s': its last fragment never came, nothing is written.\n", me, id_width, id);
        } else {
            std::fprintf(stderr, "%s: message `%.*s': fragment%s %s and the last never came, nothing is written.\n", me, id_width, id, s, numbers.c_str());
        }
    }
}

// A line of plain text. A header line of zarn text or uuencode ends a yEnc part under
// way; a yEnc header gives up a file under way, as a header line does.
int MailReading::read_text(const char* piece, std::size_t length, const Line& line) {
    if (failure_) return line_refused;
    yenc_files_.at_line(line.number);
    Failure failure;
    int decoded = line_refused;
    if (is_header(line)) {
        yenc_.abandon_part();
        if (yenc_files_.failed()) return line_refused;
        decoded = classify_line(file_, line, failure);
    } else if (!yenc_.in_part() && (line.length == 0 || line.text[0] != yenc::header_word[0])) {
        // No yEnc part under way, and the line starts none.
        decoded = classify_line(file_, line, failure);
    } else {
        const bool ends = ends_line(piece, length);
        if (file_.in_file && is_yenc_header(line, ends)) give_up_file(file_, line);
        switch (yenc_.take_piece(piece, length, line.at_line_start, ends)) {
        case yenc::PieceKind::keyword_line: break;  // passed through, as header and end lines are
        case yenc::PieceKind::data_line: decoded = 0; break;
        case yenc::PieceKind::other: decoded = classify_line(file_, line, failure); break;
        }
    }
    if (failure) fail(std::move(failure));
    return decoded;
}

void MailReading::attachment_start(const mime::PartStart& part) {
    attachment_size_ = 0;
    if (failure_) return;
    // A name from mail is its last component, of 128 bytes at most.
    char name[path_size];
    const std::size_t n = std::min(part.name.size(), path_size - 1);
    part.name.copy(name, n);
    name[n] = '\0';
    attachment_not_made_ = false;
    if (Failure f = begin_output(attachment_, part.line_number, name)) {
        // A mailbox goes on past a file that cannot be made; the run ends with status 3.
        attachment_not_made_ = pass_over_output(f);
        if (!attachment_not_made_) fail(std::move(f));
    }
}

void MailReading::attachment_bytes(const unsigned char* bytes, std::size_t n) {
    attachment_size_ += static_cast<std::int64_t>(n);
    if (failure_ || !attachment_.is_open()) return;
    if (!attachment_.write(bytes, n)) fail({Failed::writing_output, attachment_.name});
}

unsigned char* MailReading::attachment_room(std::size_t n) {
    return failure_ || !attachment_.is_open() ? nullptr : attachment_.spare_room(n);
}

std::size_t MailReading::attachment_room_left() const {
    return failure_ || !attachment_.is_open() ? 0 : attachment_.spare();
}

void MailReading::attachment_placed(std::size_t n) {
    attachment_size_ += static_cast<std::int64_t>(n);
    attachment_.commit(n);
}

// A part cut off is an unfinished file; one whose own boundary never came but that
// ended at one around it is whole.
void MailReading::attachment_end(mime::PartEnd how) {
    if (failure_ || std::exchange(attachment_not_made_, false)) return;
    if (how == mime::PartEnd::cut_off) {
        if (attachment_size_ > 0) ++file_.damaged_files;
        if (!settings.check_only) abandon_output(attachment_);
        return;
    }
    if (attachment_.is_open()) {
        if (!attachment_.flush()) return fail({Failed::writing_output, attachment_.name});
        if (!attachment_.close()) return fail({Failed::closing_output, attachment_.name});
    }
    std::fprintf(stderr, "size %" PRId64 " byte%s\n", attachment_size_, plural(attachment_size_));
    if (!settings.check_only) drop_duplicate(attachment_);
}

void MailReading::text_piece(const mime::Piece& piece) {
    bool unfinished = false;
    read_text(piece.bytes, piece.length, line_of(piece.bytes, piece.length, piece.line_number, piece.at_line_start, unfinished));
}

void MailReading::notice(mime::Notice what, std::int64_t line_number) {
    const char* text = "";
    switch (what) {
    case mime::Notice::header_over_bound: text = "a header block longer than 64 KiB: the fields beyond are left out"; break;
    case mime::Notice::too_deep: text = "a multipart nested more than 20 deep: read as text"; break;
    case mime::Notice::bad_boundary: text = "a multipart without a usable boundary: read as text"; break;
    case mime::Notice::unknown_encoding: text = "a transfer encoding not known here: read as text"; break;
    case mime::Notice::fragment_refused: text = "a fragment of a message sent in parts could not be kept"; break;
    }
    std::fprintf(stderr, "[%" PRId64 "] %s\n", line_number, text);
}

}  // namespace dezarnx
