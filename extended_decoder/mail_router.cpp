#include "mail_router.hpp"

#include "mail_names.hpp"
#include "output_paths.hpp"
#include "report_text.hpp"
#include "reports.hpp"
#include "settings.hpp"
#include "uu_or_xx.hpp"
#include "yenc_format.hpp"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <string_view>
#include <utility>
#include <fcntl.h>

namespace dezarnx {

using text::plural;

namespace {

// Where the fragments of messages sent in parts wait: in the output directory, made when
// the first comes. With -n nothing is made there: they wait in the temporary directory.
// One that cannot be had is given without its descriptor, by the path its reports name.
std::optional<mime::PartialStore::Place> fragment_directory() {
    std::string path;
    if (settings.check_only) {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/";
    } else {
        char made[path_size];
        if (!make_output_dir(made)) return mime::PartialStore::Place{host::Descriptor(), settings.output_dir};
        path = made;
    }
    host::Descriptor held(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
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
    : run_file_(file),
      file_(&file),
      binhex_(file.damaged_files),
      mac_attachments_(file.damaged_files),
      parts_(file, binhex_),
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
    if (binhex_.failed()) fail(binhex_.take_failure());
    if (mac_attachments_.failed()) fail(mac_attachments_.take_failure());
    // A fragment that cannot be kept is a file that cannot be made or written; one that
    // cannot be made is passed over as an attachment is.
    if (std::optional<mime::PartialStore::Fault> fault = store_.take_fault()) {
        Failure failure{fault->making ? Failed::making_output : Failed::writing_output, std::move(fault->path), fault->error};
        if (!pass_over_output(failure)) fail(std::move(failure));
    }
    return std::exchange(failure_, {});
}

void MailRouter::start_input(bool joined) {
    using Separators = mime::MessageReader::Separators;
    mime_.start_input(joined ? Separators::anywhere : Separators::in_mailbox);
    parts_.start_input(!joined);
}

Verdict MailRouter::read_piece(const text::Piece& piece) {
    switch (mime_.take(piece)) {
    case mime::Role::text: return read_text(piece, true);
    case mime::Role::structure: return Verdict::passed();
    case mime::Role::content: break;
    }
    return Verdict::consumed();
}

Verdict MailRouter::take(const text::Piece& piece) {
    Verdict verdict = read_piece(piece);
    if (verdict.has_failed()) fail(std::move(verdict.failure));
    // A fragment that could not be made is passed over: then nothing failed.
    if (failure_ || yenc_files_.failed() || store_.failed()) {
        if (Failure failure = take_failure()) verdict = Verdict::failed(std::move(failure));
    }
    return verdict;
}

Failure MailRouter::end_input() {
    // A header name that waits is told nothing more: what the input's end reports follows it.
    if (Failure f = settle_waiting_name(file_under_way())) fail(std::move(f));
    mime_.end_input();
    if (Failure f = parts_.end_input()) fail(std::move(f));
    return take_failure();
}

Failure MailRouter::end_run(bool all_read) {
    binhex_.end_run();
    if (Failure f = parts_.end_run(all_read && !failure_)) fail(std::move(f));
    // So does a BinHex text that one of the parts read back started.
    binhex_.end_run();
    yenc_.finish_run();
    if (attachment_.is_open()) abandon_output(attachment_);
    if (all_read) report_missing_fragments();
    store_.clear();
    return take_failure();
}

// Nothing of a message is written before all its fragments came: one report a message.
void MailRouter::report_missing_fragments() {
    store_.for_each_missing([&](const mime::PartialStore::Missing& m) {
        ++run_file_.damaged_files;
        const std::string numbers(m.numbers), whole_id(m.id);
        const char* s = m.count > 1 ? "s" : "";
        const Shown shown_id(whole_id);
        const int id_width = shown_id.width();
        const char* id = shown_id.data();
        const char* me = settings.program_name;
        if (m.total > 0 && m.count == 0) {
            // Every fragment came, but the message was never joined (a run cut short).
            std::fprintf(stderr, "%s: message `%.*s': its fragments were never joined, nothing is written.\n", me, id_width, id);
        } else if (m.total > 0) {
            std::fprintf(stderr, "%s: message `%.*s': fragment%s %s of %u never came, nothing is written.\n", me, id_width, id, s, numbers.c_str(), m.total);
        } else if (m.count == 0) {
            std::fprintf(stderr, "%s: message `%.*s': its last fragment never came, nothing is written.\n", me, id_width, id);
        } else {
            std::fprintf(stderr, "%s: message `%.*s': fragment%s %s and the last never came, nothing is written.\n", me, id_width, id, s, numbers.c_str());
        }
    });
}

// A message given up for the store's bounds is damaged; a fragment sent again with other
// bytes is told, its first copy kept.
void MailRouter::fragment_news(FragmentNews what, std::string_view id, unsigned number, std::int64_t line_number) {
    // An id over the bound is shown as far as the bound, as a name is.
    const bool cut = id.size() > mime::PartialStore::max_id;
    const std::string kept(id.substr(0, mime::PartialStore::max_id));
    const Shown shown(kept);
    switch (what) {
    case FragmentNews::past_bound:
        ++run_file_.damaged_files;
        std::fprintf(stderr, "[%" PRId64 "] message `%.*s%s': fragment %u is past what is kept (%zu fragments waiting, ids of %zu bytes), nothing of the message is written\n",
                     line_number, shown.width(), shown.data(), cut ? "..." : "", number, mime::PartialStore::max_fragments, mime::PartialStore::max_id);
        break;
    case FragmentNews::other_bytes_again:
        std::fprintf(stderr, "[%" PRId64 "] message `%.*s': fragment %u came again with other bytes, the first copy is kept\n", line_number,
                     shown.width(), shown.data(), number);
        break;
    }
}

// A line of plain text, or of a file quoted in a reply: the quoted lines are the reply's
// text, and pass through as they are. passes: the line passes through when the rules
// pass it (not a waiting part's line read again).
Verdict MailRouter::read_text(const text::Piece& piece, bool passes) {
    if (failure_) return Verdict::passed();
    const std::optional<text::Piece> quoted = quoted_file_line(piece);
    if (!quoted) return read_line(piece, passes);
    Verdict verdict = read_line(*quoted, passes);
    quoted_.went_on(file_under_way().in_file || binhex_.open());
    return verdict.has_failed() ? verdict : Verdict::passed();
}

// The line without its quote prefix, when it is a line of a quoted file: one behind the
// prefix of the file under way, or a quoted line that starts one (a header line of zarn
// text or uuencode behind a quote prefix). Every line of a quoted file is quoted: a line
// that is not ends it, and the file under way is given up there, as at a header line;
// the line is then read as it stands.
std::optional<text::Piece> MailRouter::quoted_file_line(const text::Piece& piece) {
    if (quoted_.active()) {
        // The rest of a long line goes as it is, as its start went.
        if (!piece.at_line_start) return std::nullopt;
        std::optional<text::Piece> inner = quoted_.inner(piece);
        if (!inner && quoted_.active()) {
            give_up_file(file_under_way(), piece);
            quoted_.stop();
        }
        return inner;
    }
    // The common line has no quote mark at its start.
    if (!piece.complete() || !QuotedLines::may_be_quoted(piece.text)) return std::nullopt;
    const std::size_t n = QuotedLines::prefix_length(piece.text);
    if (n == 0) return std::nullopt;
    const text::Piece inner = QuotedLines::without_prefix(piece, n);
    if (!header_of(inner) && !BinhexTexts::announces(inner)) return std::nullopt;
    quoted_.start(piece.text, n);
    return inner;
}

// A line of text, as the readers take it. The room of parts takes the lines of a BinHex
// text posted in parts first, then a BinHex text takes its lines. A header line of zarn
// text or uuencode ends a yEnc part under way; a yEnc header gives up a file under way,
// as a header line does. Each header is read once, and handed to the reader it starts a
// file of.
Verdict MailRouter::read_line(const text::Piece& piece, bool passes) {
    if (reads_parts() && !yenc_.in_part()) {
        if (std::optional<Verdict> verdict = parts_.take_first(piece, mime_.message(), passes)) return *verdict;
    }
    if (const std::optional<Verdict> binhex = binhex_.take(piece)) return *binhex;
    yenc_files_.at_line(piece.line_number);
    const std::optional<FileHeader> header = header_of(piece);
    if (header) {
        yenc_.abandon_part();
        if (yenc_files_.failed()) return Verdict::passed();
    }
    // A part of a file posted in several messages may wait for its turn, or come again.
    if (reads_parts() && !yenc_.in_part()) {
        if (std::optional<Verdict> verdict = parts_.take(piece, header, mime_.message(), passes)) return *verdict;
    }
    FileUnderWay& file = file_under_way();
    // No yEnc part under way, and the line starts none.
    if (header || (!yenc_.in_part() && (piece.text.empty() || piece.text[0] != yenc::header_word[0])))
        return classify(file, piece, header);
    const std::optional<yenc::HeaderLine> yenc_header = yenc::Reader::header_of(piece);
    if (yenc_header && reads_parts()) {
        if (Failure failure = parts_.yenc_starts(piece)) return Verdict::failed(std::move(failure));
    } else if (yenc_header && file.in_file) {
        if (Failure failure = give_up_file(file, piece)) return Verdict::failed(std::move(failure));
    }
    switch (yenc_.take_piece(piece, yenc_header)) {
    case yenc::PieceKind::keyword_line: return Verdict::passed();  // as header and end lines are
    case yenc::PieceKind::data_line: return Verdict::consumed();
    case yenc::PieceKind::other: break;
    }
    return classify(file, piece, header);
}

void MailRouter::attachment_start(const mime::PartStart& part) {
    attachment_size_ = 0;
    if (failure_) return;
    // A header name that waits is reported first, as it came first.
    if (Failure f = settle_waiting_name(file_under_way())) return fail(std::move(f));
    ++run_tally.attachments;
    if (mac_attachments_.start(part)) return;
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
    if (mac_attachments_.taking()) return mac_attachments_.take(bytes, n);
    attachment_size_ += static_cast<std::int64_t>(n);
    if (failure_ || !attachment_.is_open()) return;
    if (!attachment_.write(bytes, n)) fail({Failed::writing_output, attachment_.name, errno});
}

unsigned char* MailRouter::attachment_room(std::size_t n) {
    return failure_ || mac_attachments_.taking() || !attachment_.is_open() ? nullptr : attachment_.spare_room(n);
}

std::size_t MailRouter::attachment_room_left() const {
    return failure_ || mac_attachments_.taking() || !attachment_.is_open() ? 0 : attachment_.spare();
}

void MailRouter::attachment_placed(std::size_t n) {
    attachment_size_ += static_cast<std::int64_t>(n);
    attachment_.commit(n);
}

// A part cut off is an unfinished file, and so is one that a boundary around its own
// multipart ended: its multipart never closed, so where its bytes end is not known (a
// bounce cut at a size limit ends so).
void MailRouter::attachment_end(mime::PartEnd how) {
    if (mac_attachments_.taking()) return mac_attachments_.end(how);
    if (failure_ || std::exchange(attachment_not_made_, false)) return;
    if (how != mime::PartEnd::complete) {
        if (attachment_size_ > 0) ++run_file_.damaged_files;
        if (!settings.check_only) abandon_output(attachment_);
        return;
    }
    if (attachment_.is_open()) {
        if (!attachment_.flush()) return fail({Failed::writing_output, attachment_.name, errno});
        if (!attachment_.close()) return fail({Failed::closing_output, attachment_.name, errno});
    }
    std::fprintf(stderr, "size %" PRId64 " byte%s\n", attachment_size_, plural(attachment_size_));
    ++run_tally.files_completed;
    if (!settings.check_only) drop_duplicate(attachment_);
}

// A line of a plain body that the mail reader may take for its own, so that no reader
// may take it in a run of lines: one that begins with '-' (a boundary), a CR or its line
// feed (an empty line, before a mailbox's "From " line), or '#' (an rnews batch's next
// article). BinHex's alphabet holds '-' and '#'.
bool MailRouter::mail_may_claim(std::string_view line) {
    const char first = line.front();
    return first == '-' || first == '\r' || first == '\n' || first == '#';
}

bool MailRouter::claimed_before_yenc(std::string_view line) {
    if (mail_may_claim(line)) return true;
    const text::Piece piece = text::piece_of(line, 0, true);
    return QuotedLines::may_be_quoted(piece.text) || BinhexTexts::may_announce(piece.text);
}

// Decoded text never passes through.
void MailRouter::text_piece(const text::Piece& piece) {
    Verdict verdict = read_text(piece, false);
    if (verdict.has_failed()) fail(std::move(verdict.failure));
}

// Full body lines of the file under way, as they would be read one by one.
std::size_t MailRouter::text_lines(const char* text, std::size_t n) {
    if (text_failed() || yenc_.in_part()) return 0;
    if (binhex_.in_data()) return binhex_.take_lines({{text, n}, 0}).bytes;
    if (!lines_go_to_file()) return 0;
    return take_full_body_lines(file_under_way(), {{text, n}, 0}).bytes;
}

void MailRouter::notice(mime::Notice what, std::int64_t line_number) {
    if (Failure f = settle_waiting_name(file_under_way())) return fail(std::move(f));
    const char* text = "";
    switch (what) {
    case mime::Notice::header_over_bound: text = "a header block longer than 64 KiB: the fields beyond are left out"; break;
    case mime::Notice::too_deep: text = "a multipart nested more than 20 deep: read as text"; break;
    case mime::Notice::bad_boundary: text = "a multipart without a usable boundary: read as text"; break;
    case mime::Notice::unknown_encoding: text = "a transfer encoding not known here: written as application/octet-stream, its bytes as they stand"; break;
    case mime::Notice::fragment_refused: text = "a fragment of a message sent in parts could not be kept"; break;
    case mime::Notice::resource_fork_skipped: text = "the resource fork of an AppleDouble file (application/applefile): not written"; break;
    }
    std::fprintf(stderr, "[%" PRId64 "] %s\n", line_number, text);
}

}  // namespace dezarnx
