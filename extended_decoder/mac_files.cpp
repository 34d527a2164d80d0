/*
 * Turns the BinHex texts and AppleSingle attachments of mail into files: the data fork is written,
 * the resource fork only reported as dropped. Readers elsewhere decode the bytes and call back
 * with a file's start, its data and its end; the code here names the file, writes it and reports
 * how it ended. A BinHex text posted in parts can be set aside with its half-written output and
 * taken up when its next part comes, so reader state and output must change over together. An
 * attachment that proves to be neither format is written as it is. Failures are not returned by
 * these callbacks but held until the caller asks with take_failure().
 */
#include "mac_files.hpp"

#include "binhex_messages.hpp"
#include "mac_names.hpp"
#include "mail_names.hpp"
#include "names.hpp"
#include "output_paths.hpp"
#include "report_text.hpp"
#include "reports.hpp"
#include "settings.hpp"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

namespace dezarnx {

using text::plural;

namespace {

// Folds A to Z alone, whatever the locale, so bytes beyond ASCII must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// A name that is nothing but ".as" does not count; the size test also keeps the subtraction from
// wrapping below zero on shorter names.
bool ends_in_as(std::string_view name) {
    return name.size() > 3 && equal_ignoring_case(name.substr(name.size() - 3), ".as");
}

// A line's characters into a digest, the bytes that are none left out.
void add_characters(BytesDigest& digest, std::string_view characters) {
    // The substr() below bounds the loop to this buffer: of a longer line, only the first
    // max_piece characters are looked at.
    unsigned char kept[text::max_piece];
    std::size_t n = 0;
    for (const char c : characters.substr(0, sizeof kept)) {
        if (binhex::character_values[static_cast<unsigned char>(c)] < 64) kept[n++] = static_cast<unsigned char>(c);
    }
    digest.add(kept, n);
}

void report(const char* text) {
    const Shown shown(text);
    std::fprintf(stderr, "%s: %.*s\n", settings.program_name, shown.width(), shown.data());
}

// A Mac name as reports show it.
std::string shown_mac_name(const host::SpelledName& name) { return shown_path(name.bytes, name.spelling, settings.names); }

// "[N] name" alone: a file that is not made.
void report_unmade(std::int64_t line_number, const host::SpelledName& name) {
    const std::string spelled = shown_mac_name(name);
    const Shown shown(spelled);
    std::fprintf(stderr, "[%" PRId64 "] %.*s\n", line_number, shown.width(), shown.data());
}

// Begins the output of a file under a name of at most path_size - 1 bytes, whose spelling
// is known: it is not read again.
Failure begin_named_output(OutputFile& output, std::int64_t line_number, const host::SpelledName& name) {
    const std::size_t n = std::min(name.bytes.size(), path_size - 1);
    return begin_output(output, line_number, settings.names.known_form(std::string_view(name.bytes).substr(0, n), name.spelling));
}

}  // namespace

// The name is first brought to a known spelling, because cutting it down to its last component
// depends on how its bytes are read. If nothing is left, a name made up from the line number
// stands in, so the result is never empty.
host::SpelledName mac_file_name(std::string_view mac_name, std::int64_t line_number) {
    const host::SpelledName form = binhex::spelled_mac_name(mac_name);
    std::string name = mime::terminal_component(form.bytes, mime::max_name_bytes, form.spelling);
    if (name.empty()) return {mime::made_up_name(line_number, "application", "octet-stream"), host::Spelling::in_shift_jis};
    return {std::move(name), form.spelling};
}

// Hands the failure over and clears it, so one failure is reported once and the output can be used
// again.
Failure MacFileOutput::take_failure() { return std::exchange(failure_, {}); }

// The first failure wins; a later one is often only its consequence and is dropped.
void MacFileOutput::fail(Failure failure) {
    if (!failure_) failure_ = std::move(failure);
}

// The state of the file before is cleared ahead of any return, so finish() can't mistake it for
// this one's. With 0 data bytes and 300 resource bytes only the "[N] name" line appears; with 0
// and 0 an empty file is made. While a failure is still held, no output is begun.
void MacFileOutput::start(std::int64_t line_number, const host::SpelledName& name, std::uint64_t data_length,
                          std::uint64_t resource_length) {
    resource_length_ = resource_length;
    made_ = false;
    write_failed_ = false;
    if (failure_) return;
    // An empty data fork beside a resource fork is no file of its own.
    if (data_length == 0 && resource_length > 0) return report_unmade(line_number, name);
    if (Failure f = begin_named_output(output_, line_number, name)) {
        // A mailbox goes on past a file that cannot be made; the run ends with status 3.
        if (!pass_over_output(f)) fail(std::move(f));
        return;
    }
    made_ = true;
}

// After the first failed write the rest of the file's bytes are dropped here, and write_failed_
// steers finish() to give the file up. A file that was not made has no open output, so its bytes
// end here too.
void MacFileOutput::write(const unsigned char* bytes, std::size_t n) {
    if (write_failed_ || !output_.is_open()) return;
    if (!output_.write(bytes, n)) {
        write_failed_ = true;
        fail({Failed::writing_output, output_.name, errno});
    }
}

// Damage is counted even where no output was made. made_nothing is the caller's word that the data
// fork was empty beside a resource fork, which counts as a completed file if undamaged.
void MacFileOutput::finish(bool damaged, std::uint64_t data_bytes, bool made_nothing) {
    if (damaged) ++damaged_files_;
    if (!made_) {
        if (made_nothing && !damaged) {
            std::fprintf(stderr, "empty data fork, no file made; resource fork of %" PRIu64 " byte%s dropped\n", resource_length_,
                         plural(resource_length_));
            ++run_tally.files_completed;
        }
        return;
    }
    // Cleared before either outcome, so that an abandon() coming later finds nothing to give up.
    made_ = false;
    // A file whose write failed is never reported complete: the failure that ends the run
    // follows.
    if (damaged || write_failed_) return give_up(damaged ? "damaged" : "not written whole");
    if (output_.is_open()) {
        // Flushed apart from the close, so that bytes that can't be written are reported as a
        // writing failure and not as a closing one.
        if (!output_.flush()) return fail({Failed::writing_output, output_.name, errno});
        if (!output_.close()) return fail({Failed::closing_output, output_.name, errno});
    }
    std::fprintf(stderr, "size %" PRIu64 " byte%s", data_bytes, plural(data_bytes));
    if (resource_length_ > 0) std::fprintf(stderr, ", resource fork of %" PRIu64 " byte%s dropped", resource_length_, plural(resource_length_));
    std::fputs("\n", stderr);
    ++run_tally.files_completed;
    if (!settings.check_only) drop_duplicate(output_);
}

// A damaged file proves corrupt: deleted, or kept with -k (put in place as far as it came).
void MacFileOutput::give_up(const char* why) {
    // When only checking, there is no file to keep or delete, and so no message about one.
    // Otherwise discard() has to come before close(), and the output's name is still read after
    // both.
    if (settings.check_only) return;
    if (output_.is_open()) output_.flush();
    if (!settings.keep_partial) output_.discard();
    output_.close();
    const Shown name(output_.name);
    std::fprintf(stderr, settings.keep_partial ? "%s, output file `%.*s' is kept, because -k was specified.\n"
                                               : "%s, output file `%.*s' is deleted.\n",
                 why, name.width(), name.data());
}

// Acts only on a file that was started and not yet finished; a second call does nothing. It counts
// no damage: that is left to the caller.
void MacFileOutput::abandon(const char* why) {
    if (!std::exchange(made_, false)) return;
    give_up(why);
}

// A report line of 0 or more, set for an attachment, overrides the line of the BinHex header. The
// name is stored before the output starts, since end_file() and the texts set aside show it later.
void BinhexFiles::start_file(const binhex::Header& header) {
    file_.line_number = report_line_ >= 0 ? report_line_ : header.line_number;
    file_.name = mac_file_name(header.name, file_.line_number);
    file_.output->start(file_.line_number, file_.name, header.data_length, header.resource_length);
}

// After a failed write the reader's problems are not reported: the file is given up as not written
// whole, and the failure itself follows.
void BinhexFiles::end_file(const binhex::FileEnd& end) {
    MacFileOutput& output = *file_.output;
    if (end.started && output.write_failed()) return output.finish(false, end.data_bytes, false);
    const std::int64_t line = end.started ? file_.line_number : report_line_ >= 0 ? report_line_ : end.line_number;
    const std::string shown = end.started ? shown_mac_name(file_.name) : std::string();
    for (const binhex::Problem& p : end.problems) report(binhex::describe(p, end, shown, line).c_str());
    const bool damaged = !end.problems.empty();
    if (end.started) {
        output.finish(damaged, end.data_bytes, end.data_length == 0 && end.resource_length > 0);
    } else if (damaged) {
        output.damaged_before_start();
    }
}

// One swap serves both setting aside and taking up. The other side gets an output before the swap,
// so the current file is never left without one; afterwards it is the file put away that releases
// its block.
void BinhexFiles::exchange(File& other) {
    if (!other.output) other.output = std::make_unique<MacFileOutput>(damaged_files_);
    std::swap(file_, other);
    other.output->release_block();
}

// ---- Texts posted in parts -----------------------------------------------------------

BinhexTexts::Aside* BinhexTexts::aside_of(std::size_t text) {
    // A slot without a paused state is free but keeps its old text number, so both must be tested.
    const auto a = std::find_if(aside_.begin(), aside_.end(), [&](const Aside& x) { return x.paused && x.text == text; });
    return a == aside_.end() ? nullptr : &*a;
}

const BinhexTexts::Aside* BinhexTexts::aside_of(std::size_t text) const {
    const auto a = std::find_if(aside_.begin(), aside_.end(), [&](const Aside& x) { return x.paused && x.text == text; });
    return a == aside_.end() ? nullptr : &*a;
}

// Asked before a text is bound, because set_aside() can't refuse. While a text is bound there is a
// slot for it: go_on() checks for one, and take_up() frees the one it takes from.
bool BinhexTexts::has_room() const {
    return aside_.size() < max_aside || std::any_of(aside_.begin(), aside_.end(), [](const Aside& a) { return !a.paused; });
}

// On refusal nothing has changed, and the text is read on as one not posted in parts. The digest
// stays the caller's and must outlive the binding.
bool BinhexTexts::go_on(std::size_t text, BytesDigest* digest) {
    if (!(reader_.in_data() || reader_.announced()) || !has_room()) return false;
    reader_.go_on_in_parts();
    bound_ = text;
    digest_ = digest;
    return true;
}

// After a piece of the text read now: where its part's data ended, it is set aside; where
// it ended whole, it is done.
void BinhexTexts::after_bound_piece() {
    // A paused state may come only while a text is bound, since set_aside() files it under that
    // text's number.
    if (const std::optional<binhex::Reader::Paused> paused = reader_.take_paused()) return set_aside(*paused);
    if (!reader_.in_data() && !reader_.announced()) {
        bound_.reset();
        digest_ = nullptr;
    }
}

void BinhexTexts::set_aside(const binhex::Reader::Paused& paused) {
    // Room for all slots is reserved at once so that adding one never moves the others: take_up()
    // holds a pointer to a slot while part_ends() may add another.
    if (aside_.capacity() == 0) aside_.reserve(max_aside);
    auto free = std::find_if(aside_.begin(), aside_.end(), [](const Aside& a) { return !a.paused; });
    if (free == aside_.end()) free = aside_.emplace(aside_.end());
    free->text = *bound_;
    free->paused = paused;
    files_.exchange(free->file);
    bound_.reset();
    digest_ = nullptr;
}

// The reader is told to pause, and the paused state is then collected the same way as after a
// piece that paused by itself.
void BinhexTexts::part_ends() {
    if (!bound_) return;
    reader_.set_aside();
    after_bound_piece();
}

void BinhexTexts::take_up(std::size_t text, BytesDigest* digest) {
    Aside* a = aside_of(text);
    if (a == nullptr) return;
    // A text of no parts under way ends where another's part begins.
    if (bound_) part_ends();
    // Whatever the reader still holds is ended before the files are exchanged, because its end is
    // reported against the current file.
    reader_.end_text();
    reader_.take_up(*a->paused);
    a->paused.reset();
    files_.exchange(a->file);
    bound_ = text;
    digest_ = digest;
}

bool BinhexTexts::waits(std::size_t text) const { return (bound_ && *bound_ == text) || aside_of(text) != nullptr; }

std::string BinhexTexts::file_name(std::size_t text) const {
    if (bound_ && *bound_ == text) return shown_mac_name(files_.name());
    const Aside* a = aside_of(text);
    return a != nullptr ? shown_mac_name(a->file.name) : std::string();
}

// The text is first made the bound one, wherever it waits, so that the reader and the current file
// are both its own when it is ended. A text that doesn't wait is left alone.
void BinhexTexts::give_up(std::size_t text, bool parts_missing) {
    if (!waits(text)) return;
    if (!bound_ || *bound_ != text) take_up(text, nullptr);
    if (parts_missing) {
        // Its file, as far as its parts came; the parts after a gap cannot be read on.
        files_.abandon("incomplete");
        reader_.forget_text();
    } else {
        reader_.end_text();  // cut off: the reader reports how far it came
    }
    bound_.reset();
    digest_ = nullptr;
}

// Follows a copy of a part line by line without decoding it, and digests the same characters as
// digest_characters() does for a part that is read. True means the line belonged to the data. The
// state between calls is all in copy, so several copies can be followed independently of the
// reader.
bool BinhexTexts::digest_copy(const text::Piece& piece, CopyReading& copy, BytesDigest& digest) const {
    if (copy.ended) return false;
    const std::string_view line = binhex::Reader::without_blanks(piece.text);
    if (!copy.started) {
        // The first part's data opens with its colon; another part's, at a line that may
        // start it.
        if (copy.first_part ? !line.starts_with(binhex::frame) : !may_start_data(piece)) return false;
        copy.started = true;
        // The line that opens the text is no measure of the lines after it.
        copy.width = copy.first_part ? 0 : line.size();
        // The search starts at 1 to skip the opening colon. In ":abc:" the second one, at 4, ends
        // the text; the line is still digested, and only the next call returns false.
        if (copy.first_part && line.find(binhex::frame, 1) != std::string_view::npos) copy.ended = true;
    } else if (piece.complete() && !binhex::Reader::goes_on_with_part(line, copy.width)) {
        // Unlike a line with the closing colon, this line is not part of the data and stays out of
        // the digest.
        copy.ended = true;
        return false;
    } else {
        // A width of 0 means no measure: a piece that is not a complete line can't tell how long
        // its line is. An empty line leaves the last width standing.
        if (!line.empty()) copy.width = piece.complete() ? line.size() : 0;
        if (line.find(binhex::frame) != std::string_view::npos) copy.ended = true;
    }
    add_characters(digest, binhex::Reader::characters_of_line(line));
    return true;
}

// Needs a bound text with a digest: digest_ is not tested here.
void BinhexTexts::digest_characters(std::string_view line) {
    add_characters(*digest_, binhex::Reader::characters_of_line(binhex::Reader::without_blanks(line)));
}

// Lines taken many at once hold characters and their line ends alone.
void BinhexTexts::digest_lines(std::string_view lines) {
    unsigned char kept[512];
    std::size_t n = 0;
    for (const char c : lines) {
        if (binhex::character_values[static_cast<unsigned char>(c)] >= 64) continue;
        kept[n++] = static_cast<unsigned char>(c);
        // The exchange passes the full count and empties the buffer in one step. 1300 characters
        // go out as 512, 512 and, after the loop, 276.
        if (n == sizeof kept) digest_->add(kept, std::exchange(n, 0));
    }
    digest_->add(kept, n);
}

MacAttachments::MacAttachments(std::int64_t& damaged_files)
    : damaged_files_(damaged_files), binhex_files_(damaged_files), binhex_(binhex_files_), apple_single_(*this), apple_output_(damaged_files) {}

// One failure a call, the attachment's own first; those of the BinHex and AppleSingle outputs stay
// held until asked for again.
Failure MacAttachments::take_failure() {
    if (failure_) return std::exchange(failure_, {});
    if (binhex_files_.failed()) return binhex_files_.take_failure();
    return apple_output_.take_failure();
}

// False leaves the part to others. The BinHex type is tested first, so it wins over a name in
// ".as"; that ending alone is enough for AppleSingle, whatever the type. All state of the part
// before is reset here.
bool MacAttachments::start(const mime::PartStart& part) {
    kind_ = Kind::none;
    if (equal_ignoring_case(part.type, "application") && equal_ignoring_case(part.subtype, "mac-binhex40")) {
        kind_ = Kind::binhex;
    } else if ((equal_ignoring_case(part.type, "application") && equal_ignoring_case(part.subtype, "applefile")) || ends_in_as(part.name)) {
        kind_ = Kind::apple_single;
    }
    if (kind_ == Kind::none) return false;
    line_number_ = part.line_number;
    mime_name_ = mail_file_name(part.name, part.spelling, settings.names);
    binhex_files_.report_by(part.line_number);
    piece_length_ = 0;
    at_line_start_ = true;
    binhex_found_ = false;
    held_length_ = 0;
    plain_ = false;
    plain_size_ = 0;
    return true;
}

void MacAttachments::take(const unsigned char* bytes, std::size_t n) {
    if (plain_) return write_plain(bytes, n);
    if (kind_ == Kind::apple_single) return apple_single_.take(bytes, n);
    take_binhex(bytes, n);
}

// Until BinHex shows, its bytes are held too: if none shows in the first hold_size
// bytes, they are the attachment as they are.
void MacAttachments::take_binhex(const unsigned char* bytes, std::size_t n) {
    // With 30 bytes of room and 50 arriving, 30 are both held and read as pieces. If BinHex shows
    // in them, only the other 20 are read on; if not, the held bytes are written out, then the 20.
    if (binhex_found_) return read_pieces(bytes, n);
    const std::size_t room = held_.size() - held_length_;
    const std::size_t held = std::min(n, room);
    std::memcpy(held_.data() + held_length_, bytes, held);
    held_length_ += held;
    read_pieces(bytes, held);
    if (binhex_found_) return read_pieces(bytes + held, n - held);
    // Too few bytes to decide yet: more may come, or end() settles it.
    if (held_length_ < held_.size()) return;
    start_plain();
    write_plain(held_.data(), held_length_);
    write_plain(bytes + held, n - held);
}

// The bytes cut into pieces as the scanner cuts its input: at most a piece's length, up
// to and including a LF.
void MacAttachments::read_pieces(const unsigned char* bytes, std::size_t n) {
    // A line may be split between calls: what has no LF yet stays in piece_ for the next one, or
    // for end().
    for (std::size_t i = 0; i < n && !plain_; ++i) {
        piece_[piece_length_++] = static_cast<char>(bytes[i]);
        if (bytes[i] == '\n' || piece_length_ == piece_.size()) read_piece();
    }
}

// Each piece carries the part's line number, not one of its own. Of a line longer than piece_, the
// second piece is marked as not at a line start.
void MacAttachments::read_piece() {
    const text::Piece piece = text::piece_of({piece_.data(), piece_length_}, line_number_, at_line_start_);
    if (binhex_.take_piece(piece.text, piece.line_number, piece.at_line_start, piece.ends_line) != binhex::PieceKind::other)
        binhex_found_ = true;
    at_line_start_ = piece.ends_line;
    piece_length_ = 0;
}

void MacAttachments::end(mime::PartEnd how) {
    const Kind kind = std::exchange(kind_, Kind::none);
    if (kind == Kind::apple_single) apple_single_.end();
    if (kind == Kind::binhex && !plain_) {
        // A last line without a LF is still waiting, and may be the one that shows BinHex, so it
        // is read before that is judged.
        if (piece_length_ > 0) read_piece();
        if (!binhex_found_) {
            start_plain();
            write_plain(held_.data(), held_length_);
        } else {
            // A text cut off by the part's end is cut off.
            binhex_.end_text();
        }
    }
    // Tested last, since ending either reader or finding no BinHex can be what turned the part
    // plain.
    if (plain_) end_plain(how);
}

// plain_ is set even if no output can be made, so the remaining bytes take the plain way and are
// dropped there instead of going to a reader.
void MacAttachments::start_plain() {
    plain_ = true;
    plain_not_made_ = false;
    if (failure_) return;
    if (Failure f = begin_named_output(plain_output_, line_number_, mime_name_)) {
        plain_not_made_ = pass_over_output(f);
        if (!plain_not_made_) failure_ = std::move(f);
    }
}

// Counted before the tests, so the reported size is right even where no output is open.
void MacAttachments::write_plain(const unsigned char* bytes, std::size_t n) {
    plain_size_ += static_cast<std::int64_t>(n);
    if (failure_ || !plain_output_.is_open() || n == 0) return;
    if (!plain_output_.write(bytes, n)) failure_ = {Failed::writing_output, plain_output_.name, errno};
}

// As any attachment ends: one whose part never closed is an unfinished file; else it
// is complete.
void MacAttachments::end_plain(mime::PartEnd how) {
    if (failure_ || plain_not_made_) return;
    // An unfinished part that gave no bytes is not counted as damaged.
    if (how != mime::PartEnd::complete) {
        if (plain_size_ > 0) ++damaged_files_;
        if (!settings.check_only) abandon_output(plain_output_);
        return;
    }
    if (plain_output_.is_open()) {
        if (!plain_output_.flush()) return void(failure_ = {Failed::writing_output, plain_output_.name, errno});
        if (!plain_output_.close()) return void(failure_ = {Failed::closing_output, plain_output_.name, errno});
    }
    std::fprintf(stderr, "size %" PRId64 " byte%s\n", plain_size_, plain_size_ > 1 ? "s" : "");
    ++run_tally.files_completed;
    if (!settings.check_only) drop_duplicate(plain_output_);
}

// If the data is not AppleSingle, the same callbacks go on as a plain attachment: data() writes it
// and end() finishes it. A file without a name of its own takes the one from the mail.
void MacAttachments::start_file(const binhex::AppleSingleStart& start) {
    if (!start.apple_single) return start_plain();
    apple_name_ = start.name ? mac_file_name(*start.name, line_number_) : mime_name_;
    apple_output_.start(line_number_, apple_name_, start.data_length, start.resource_length);
}

void MacAttachments::data(const unsigned char* bytes, std::size_t n) {
    if (plain_) return write_plain(bytes, n);
    apple_output_.write(bytes, n);
}

void MacAttachments::end_file(const binhex::AppleSingleEnd& end) {
    if (!end.apple_single) return;
    // As with BinHex, a failed write silences the problems and is not counted as damage; the file
    // is given up as not written whole.
    if (apple_output_.write_failed()) return apple_output_.finish(false, end.data_bytes, false);
    const std::string name = shown_mac_name(apple_name_);
    for (binhex::AppleSingleCheck c : end.problems) {
        const std::string text = "`" + name + "': " +
                                 (c == binhex::AppleSingleCheck::cut_off ? "AppleSingle cut off before its entries were whole."
                                                                         : "an entry of its AppleSingle header lies inside the header.");
        report(text.c_str());
    }
    apple_output_.finish(!end.problems.empty(), end.data_bytes, end.data_length == 0 && end.resource_length > 0);
}

}  // namespace dezarnx
