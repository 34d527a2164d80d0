// The Mac's files as dezarnx makes them with -m: from BinHex text, read with the rest of
// the text, and from attachments (BinHex in application/mac-binhex40, AppleSingle in
// application/applefile or a name ending in .as). The data fork becomes a file under its
// Mac name through the name rules, as a header name does; the resource fork is not
// written, and the report says how large it was. A file that fails a check is damaged:
// deleted, or kept with -k. Of a file that fails before its data fork nothing is written.
#pragma once

#include "apple_single.hpp"
#include "binhex_reader.hpp"
#include "continued_texts.hpp"
#include "failure.hpp"
#include "file_under_way.hpp"
#include "line_router.hpp"
#include "message_reader.hpp"
#include "piece.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dezarnx {

// The name a Mac name gives a file here: decoded from the Mac's character sets and made
// safe as a name from mail is, with the spelling it was read in; made up from the line
// when nothing usable is left.
host::SpelledName mac_file_name(std::string_view mac_name, std::int64_t line_number);

// One file's data fork on its way to disk, and its report.
class MacFileOutput {
public:
    // damaged_files: the run's count of damaged files, which a damaged one adds to.
    explicit MacFileOutput(std::int64_t& damaged_files) : damaged_files_(damaged_files) {}
    MacFileOutput(const MacFileOutput&) = delete;
    MacFileOutput& operator=(const MacFileOutput&) = delete;

    // A file begins, reported by line_number: made under name (not with -n), or, for an
    // empty data fork with a resource fork, not made at all.
    void start(std::int64_t line_number, const host::SpelledName& name, std::uint64_t data_length,
               std::uint64_t resource_length);
    void write(const unsigned char* bytes, std::size_t n);
    // Its end: complete, or damaged (its problems reported already); made_nothing for the
    // empty data fork beside a resource fork, which the report says was no file.
    void finish(bool damaged, std::uint64_t data_bytes, bool made_nothing);
    // A file that got no start is damaged (its problems reported already).
    void damaged_before_start() { ++damaged_files_; }
    // A write of the file under way failed: the run ends, and nothing is told of its checks.
    bool write_failed() const { return write_failed_; }
    // The file waits for the rest of its text (posted in parts): its block is handed back.
    void release_block() { output_.release_block(); }
    // The file is given up before its text ended, for why (its damage counted already):
    // deleted, or kept with -k as far as it came.
    void abandon(const char* why);

    // What could not be done since the last call: a file not made, written or closed.
    bool failed() const { return static_cast<bool>(failure_); }
    Failure take_failure();

private:
    void fail(Failure failure);
    void give_up(const char* why);

    OutputFile output_;
    std::int64_t& damaged_files_;
    std::uint64_t resource_length_ = 0;
    bool made_ = false;  // a file is being made (with -n, one would be)
    bool write_failed_ = false;
    Failure failure_;
};

// The files of BinHex texts: each checked file's data fork, under its Mac name.
class BinhexFiles final : public binhex::Output {
public:
    explicit BinhexFiles(std::int64_t& damaged_files)
        : damaged_files_(damaged_files), file_{std::make_unique<MacFileOutput>(damaged_files), 0, {}} {}
    // The line every file is reported by, for texts without lines of the input's own (an
    // attachment's); -1: the line the text announced BinHex on.
    void report_by(std::int64_t line_number) { report_line_ = line_number; }
    bool failed() const { return file_.output->failed(); }
    Failure take_failure() { return file_.output->take_failure(); }

    void start_file(const binhex::Header& header) override;
    void data(const unsigned char* bytes, std::size_t n) override { file_.output->write(bytes, n); }
    void end_file(const binhex::FileEnd& end) override;

    // A file and its report, while its text is set aside.
    struct File {
        std::unique_ptr<MacFileOutput> output;
        std::int64_t line_number = 0;  // it is reported by
        host::SpelledName name;
    };
    // The file under way changes places with other: it is set aside, or taken up again.
    void exchange(File& other);
    const host::SpelledName& name() const { return file_.name; }
    // The file under way is given up before its text ended (see MacFileOutput::abandon).
    void abandon(const char* why) { file_.output->abandon(why); }

private:
    std::int64_t& damaged_files_;
    File file_;  // under way
    std::int64_t report_line_ = -1;
};

// BinHex texts among the lines of text, read in their turn with the other readers; a text
// posted in parts is set aside between them for the room of parts.
class BinhexTexts final : public ContinuedTexts {
public:
    // Texts of files posted in parts set aside at once.
    static constexpr std::size_t max_aside = 32;

    explicit BinhexTexts(std::int64_t& damaged_files) : files_(damaged_files), reader_(files_) {}
    BinhexTexts(const BinhexTexts&) = delete;
    BinhexTexts& operator=(const BinhexTexts&) = delete;
    ~BinhexTexts() = default;

    // A piece of text, read for BinHex: what became of it, or nullopt when it holds none.
    std::optional<Verdict> take(const text::Piece& piece) {
        // Outside a text only the announcing line matters: most lines are none.
        if (!reader_.in_data() && !reader_.announced() && !may_announce(piece.text)) return std::nullopt;
        const binhex::PieceKind kind = reader_.take_piece(piece.text, piece.line_number, piece.at_line_start, piece.ends_line);
        if (kind == binhex::PieceKind::data && digest_ != nullptr) digest_characters(piece.text);
        if (bound_) after_bound_piece();
        switch (kind) {
        case binhex::PieceKind::other: break;
        case binhex::PieceKind::passed: return Verdict::passed();  // as header lines are
        case binhex::PieceKind::data: return Verdict::consumed();
        }
        return std::nullopt;
    }
    // Whole data lines many at once, as binhex::Reader::take_lines takes them (up to a
    // line for which stop_before is true).
    LinesTaken take_lines(LinesAhead ahead, bool (*stop_before)(std::string_view line) = nullptr) {
        std::int64_t lines = 0;
        const std::size_t bytes = reader_.take_lines(ahead.text.data(), ahead.text.size(), text::max_piece, lines, stop_before);
        if (digest_ != nullptr) digest_lines({ahead.text.data(), bytes});
        return {bytes, lines};
    }
    bool in_data() const { return reader_.in_data(); }
    // A text is under way: announced, or between its colons.
    bool open() const { return reader_.in_data() || reader_.announced(); }
    // The text of a line that holds the start of the announcing line, which is read
    // for BinHex; no other line is while no text is under way.
    static bool may_announce(std::string_view text) { return text.find(announcing_start) != std::string_view::npos; }
    // The piece is the line that announces BinHex.
    static bool announces(const text::Piece& piece) { return piece.complete() && binhex::Reader::is_announcing_line(piece.text); }
    // All text read: a file under way is cut off (one of parts is set aside, for the room
    // of parts to give up).
    void end_run() {
        part_ends();
        reader_.end_text();
    }

    bool failed() const { return files_.failed(); }
    Failure take_failure() { return files_.take_failure(); }

    // Texts posted in parts, for the room of parts.
    bool starts_text(const text::Piece& piece) const override { return announces(piece); }
    bool may_start_data(const text::Piece& piece) const override {
        return piece.complete() && binhex::Reader::may_start_part(piece.text);
    }
    std::optional<Verdict> read(const text::Piece& piece) override { return take(piece); }
    bool go_on(std::size_t text, BytesDigest* digest) override;
    bool has_room() const override;
    void take_up(std::size_t text, BytesDigest* digest) override;
    void part_ends() override;
    bool waits(std::size_t text) const override;
    std::string file_name(std::size_t text) const override;
    void give_up(std::size_t text, bool parts_missing) override;
    bool digest_copy(const text::Piece& piece, CopyReading& copy, BytesDigest& digest) const override;

private:
    static constexpr std::string_view announcing_start = binhex::start_line.substr(0, 10);
    // A text set aside until its next part.
    struct Aside {
        std::size_t text = 0;
        std::optional<binhex::Reader::Paused> paused;  // nullopt: the entry is free
        BinhexFiles::File file;
    };
    void after_bound_piece();
    void set_aside(const binhex::Reader::Paused& paused);
    Aside* aside_of(std::size_t text);
    const Aside* aside_of(std::size_t text) const;
    void digest_characters(std::string_view line);
    void digest_lines(std::string_view lines);

    BinhexFiles files_;
    binhex::Reader reader_;
    std::vector<Aside> aside_;            // max_aside at most, made when first needed
    std::optional<std::size_t> bound_;    // the room's number of the text read now
    BytesDigest* digest_ = nullptr;       // its part's digest
};

// Attachments that hold a Mac file. Bytes that prove to hold none (no BinHex in the first
// hold_size bytes, no AppleSingle header) become the attachment as any other does.
class MacAttachments final : private binhex::AppleSingleOutput {
public:
    explicit MacAttachments(std::int64_t& damaged_files);

    // Whether the attachment is read here.
    bool start(const mime::PartStart& part);
    bool taking() const { return kind_ != Kind::none; }
    void take(const unsigned char* bytes, std::size_t n);
    void end(mime::PartEnd how);

    bool failed() const { return static_cast<bool>(failure_) || binhex_files_.failed() || apple_output_.failed(); }
    Failure take_failure();

    static constexpr std::size_t hold_size = 4096;

private:
    enum class Kind : std::uint8_t { none, binhex, apple_single };
    void take_binhex(const unsigned char* bytes, std::size_t n);
    void read_pieces(const unsigned char* bytes, std::size_t n);
    void read_piece();
    void start_plain();
    void write_plain(const unsigned char* bytes, std::size_t n);
    void end_plain(mime::PartEnd how);

    void start_file(const binhex::AppleSingleStart& start) override;
    void data(const unsigned char* bytes, std::size_t n) override;
    void end_file(const binhex::AppleSingleEnd& end) override;

    std::int64_t& damaged_files_;
    Kind kind_ = Kind::none;
    std::int64_t line_number_ = 0;  // of the part's header
    host::SpelledName mime_name_;
    // BinHex: the text cut in pieces as the scanner cuts its input, and its first bytes
    // until BinHex shows in them.
    BinhexFiles binhex_files_;
    binhex::Reader binhex_;
    std::array<char, text::max_piece> piece_{};
    std::size_t piece_length_ = 0;
    bool at_line_start_ = true;
    bool binhex_found_ = false;
    std::array<unsigned char, hold_size> held_{};
    std::size_t held_length_ = 0;
    // AppleSingle.
    binhex::AppleSingleReader apple_single_;
    MacFileOutput apple_output_;
    host::SpelledName apple_name_;
    // The attachment as any other, once its bytes hold no Mac file.
    bool plain_ = false;
    bool plain_not_made_ = false;  // passed over: it could not be made
    OutputFile plain_output_;
    std::int64_t plain_size_ = 0;
    Failure failure_;
};

}  // namespace dezarnx
