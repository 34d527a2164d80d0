#include "mail_router.hpp"

#include "mail_names.hpp"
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

MailRouter::MailRouter(FileUnderWay& file)
    : file_(file),
      yenc_files_(file.damaged_files),
      yenc_(yenc_files_),
      store_(fragment_directory),
      // With -l a name from mail is cut only as long names are, where a file system would.
      mime_(*this, uu_, mail_name_form, &store_, settings.long_names ? longest_name : mime::max_name_bytes) {}

void MailRouter::fail(Failure failure) {
    if (!failure_) failure_ = std::move(failure);
}

Failure MailRouter::take_failure() {
    if (yenc_files_.failed()) fail(yenc_files_.take_failure());
    return std::exchange(failure_, {});
}

void MailRouter::start_input() { mime_.start_input(); }

Verdict MailRouter::read_piece(const text::Piece& piece) {
    switch (mime_.take(piece)) {
    case mime::Role::text: return read_text(piece);
    case mime::Role::structure: return Verdict::passed();
    case mime::Role::content: break;
    }
    return Verdict::consumed();
}

Verdict MailRouter::take(const text::Piece& piece) {
    Verdict verdict = read_piece(piece);
    if (verdict.has_failed()) fail(std::move(verdict.failure));
    if (failure_ || yenc_files_.failed()) verdict = Verdict::failed(take_failure());
    return verdict;
}

Failure MailRouter::end_input() {
    mime_.end_input();
    return take_failure();
}

Failure MailRouter::end_run(bool all_read) {
    yenc_.finish_run();
    if (attachment_.is_open()) abandon_output(attachment_);
    if (all_read) report_missing_fragments();
    store_.clear();
    return take_failure();
}

// Nothing of a message is written before all its fragments came: one report a message.
void MailRouter::report_missing_fragments() {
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
// way; a yEnc header gives up a file under way, as a header line does. Each header is
// read once, and handed to the reader it starts a file of.
Verdict MailRouter::read_text(const text::Piece& piece) {
    if (failure_) return Verdict::passed();
    yenc_files_.at_line(piece.line_number);
    const std::optional<FileHeader> header = header_of(piece);
    if (header) {
        yenc_.abandon_part();
        if (yenc_files_.failed()) return Verdict::passed();
        return classify(file_, piece, header);
    }
    // No yEnc part under way, and the line starts none.
    if (!yenc_.in_part() && (piece.text.empty() || piece.text[0] != yenc::header_word[0]))
        return classify(file_, piece, header);
    const std::optional<yenc::HeaderLine> yenc_header = yenc::Reader::header_of(piece);
    if (yenc_header && file_.in_file) {
        if (Failure failure = give_up_file(file_, piece)) return Verdict::failed(std::move(failure));
    }
    switch (yenc_.take_piece(piece, yenc_header)) {
    case yenc::PieceKind::keyword_line: return Verdict::passed();  // as header and end lines are
    case yenc::PieceKind::data_line: return Verdict::consumed();
    case yenc::PieceKind::other: break;
    }
    return classify(file_, piece, header);
}

void MailRouter::attachment_start(const mime::PartStart& part) {
    attachment_size_ = 0;
    if (failure_) return;
    // A header name that waits is reported first, as it came first.
    if (Failure f = settle_waiting_name(file_)) return fail(std::move(f));
    // A name from mail is its last component, of 128 bytes at most (255 with -l).
    const host::SpelledName form = mail_file_name(part.name, part.spelling, settings.names);
    attachment_not_made_ = false;
    if (Failure f = begin_output(attachment_, part.line_number, form)) {
        // A mailbox goes on past a file that cannot be made; the run ends with status 3.
        attachment_not_made_ = pass_over_output(f);
        if (!attachment_not_made_) fail(std::move(f));
    }
}

void MailRouter::attachment_bytes(const unsigned char* bytes, std::size_t n) {
    attachment_size_ += static_cast<std::int64_t>(n);
    if (failure_ || !attachment_.is_open()) return;
    if (!attachment_.write(bytes, n)) fail({Failed::writing_output, attachment_.name});
}

unsigned char* MailRouter::attachment_room(std::size_t n) {
    return failure_ || !attachment_.is_open() ? nullptr : attachment_.spare_room(n);
}

std::size_t MailRouter::attachment_room_left() const {
    return failure_ || !attachment_.is_open() ? 0 : attachment_.spare();
}

void MailRouter::attachment_placed(std::size_t n) {
    attachment_size_ += static_cast<std::int64_t>(n);
    attachment_.commit(n);
}

// A part cut off is an unfinished file; one whose own boundary never came but that
// ended at one around it is whole.
void MailRouter::attachment_end(mime::PartEnd how) {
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

// Decoded text never passes through.
void MailRouter::text_piece(const text::Piece& piece) {
    Verdict verdict = read_text(piece);
    if (verdict.has_failed()) fail(std::move(verdict.failure));
}

void MailRouter::notice(mime::Notice what, std::int64_t line_number) {
    if (Failure f = settle_waiting_name(file_)) return fail(std::move(f));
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
