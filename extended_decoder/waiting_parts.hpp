// Files posted in parts, one part a message, in any order: with -m, the text of each
// message is read here before the line rules of zarn text and uuencode. A message says
// which part of which file it holds (part_identity.hpp); parts that come in their turn
// go on into their file exactly as without this room, straight into the output. A part
// that comes early waits: its lines, as decoded text, go into a temporary file until the
// part before it has been read, and are then read back through the same rules. A part
// that comes again is decoded only to be compared with the first copy. Files of several
// postings that come interleaved each keep a file of their own, so that neither gives
// up the other. At the end of the run a file still lacking parts is reported, and
// nothing stays of it (with -k what came is kept, each part at its place).
//
// Besides the files of the line rules, the room joins the texts of a reader that keeps its
// file under way itself between parts (BinHex, continued_texts.hpp): the parts are told,
// held and compared the same way, and the reader reads them in their turn.
//
// The room keeps a fixed table of files and of parts that wait; the parts' lines wait on
// disk, never in memory.
#pragma once

#include "bytes_digest.hpp"
#include "continued_texts.hpp"
#include "encoded_files.hpp"
#include "failure.hpp"
#include "file_under_way.hpp"
#include "line_router.hpp"
#include "message_reader.hpp"
#include "part_identity.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dezarnx {

class WaitingParts {
public:
    // Bounds on what outside input can make the room hold, like the fragment store's.
    static constexpr std::size_t max_files = 2048;     // files known, with their parts
    static constexpr std::size_t max_waiting = 8192;   // parts that wait at once
    static constexpr std::size_t max_digests = 16384;  // parts read, kept to compare a copy with
    static constexpr std::size_t max_open = 32;        // files of parts under way at once

    // The scanner's file under way is the first of the files under way here; texts are
    // the reader of texts that run on from part to part.
    WaitingParts(FileUnderWay& file, ContinuedTexts& texts);
    ~WaitingParts();
    WaitingParts(const WaitingParts&) = delete;
    WaitingParts& operator=(const WaitingParts&) = delete;

    // The file under way the line rules read into now.
    FileUnderWay& file() { return *slots_[active_].file; }

    // A new input: pieces of it that pass through reach standard output when pass_through.
    void start_input(bool pass_through) { pass_through_ = pass_through; }

    // A piece of text of message, first of all readers: where it is a line of a part of a
    // continued text, what became of it; nullopt when it is to be read on, by the reader
    // of texts and then by take. passes: the piece passes through when the rules pass it
    // (a line of the mail itself, not text it decoded).
    std::optional<Verdict> take_first(const text::Piece& piece, const mime::MessageFields& message, bool passes);
    // The same piece for the line rules, header being what header_of found in it: what
    // became of it, when it was read here; nullopt when it is to be read as ever, into
    // file().
    std::optional<Verdict> take(const text::Piece& piece, const std::optional<FileHeader>& header,
                                const mime::MessageFields& message, bool passes);

    // Whole lines may go straight into file(): no part waits or is compared now, and none
    // waits for its text's data to start.
    bool lines_go_to_file() const { return mode_ == Mode::reading && !pending_ && text_start_ == TextStart::none; }

    // A yEnc file starts at the piece: the file under way is given up, unless it is a
    // file of parts waiting for its next one. That may fail where the given-up file's
    // output was still to be made (its name waited for this line).
    Failure yenc_starts(const text::Piece& piece);

    // The input has ended: so has the message, and the part in it.
    Failure end_input();

    // The run ends, every input read (all_read) or not: a file still lacking parts is
    // reported (when all were read) and given up, and the waiting parts are removed.
    // The first file under way is left to the end of the run.
    Failure end_run(bool all_read);

private:
    enum class Mode : std::uint8_t {
        reading,    // lines go to the rules, into the file under way
        holding,    // they are the lines of a part that waits
        comparing,  // they are a part that came again
        passing,    // they are a part that cannot wait: passed over
    };
    enum class State : std::uint8_t { open, complete, given_up };
    // Who reads a file's parts: not known until its first part is read, then the line
    // rules (into a file under way of a slot) or the reader of texts.
    enum class Kind : std::uint8_t { unknown, lines, text };
    // Where a part of a text is read on from, while it is not yet.
    enum class TextStart : std::uint8_t {
        none,
        at_start,  // the first part: at the line that starts a text
        at_data,   // another: at a line that may start its data
    };
    // A file posted in parts.
    struct Series {
        // The name the lines give it; until one does, the Subject's rest, which reports
        // call it by.
        std::string name;
        bool named = false;
        bool name_spelled = false;  // as a reader's reports spell it, not as the lines gave it
        // A file no part number was known of when it had to wait for room: the number
        // its first marker gives it, if any, is read with its lines.
        bool provisional = false;
        std::uint64_t subject = 0;  // the Subject's rest and the sender; 0 when none
        unsigned total = 0;
        unsigned next = 1;          // the parts before it are read
        int slot = -1;              // of its file, while that is under way
        State state = State::open;
        Kind kind = Kind::unknown;
        bool decoding_known = false;  // how its lines decode, to compare a copy
        DecodeType type = DecodeType::uuencode;
        UuCheckMode mode = UuCheckMode::undecided;
        xxencode::Family family = xxencode::Family::undecided;
        std::vector<std::uint64_t> digests;  // of the parts read; 0: not known
        std::int64_t part_bytes = -1;        // of each part before the last, while alike; -2 else
        std::uint64_t used = 0;              // when it was last met
    };
    struct Waiting {
        std::uint64_t offset, length;  // in the spool
        std::uint32_t series, number;
    };
    // A file under way; the first is the scanner's.
    struct Slot {
        FileUnderWay* file = nullptr;
        std::unique_ptr<FileUnderWay> own;
        int series = -1;                // the file of parts it is, or -1
        std::uint64_t last_message = 0; // the message it last read a line of
        std::string header_name;        // of its file, as the header line gives it
    };
    // What a message or a line says of the part it holds.
    struct Identity {
        PartNumber part;
        std::string name;
        std::uint64_t subject = 0;
        std::string shown;
    };

    void new_message(const mime::MessageFields& message);
    std::optional<Identity> subject_identity(const mime::MessageFields& message) const;
    std::optional<Identity> line_identity(const text::Piece& piece) const;
    int find_series(const Identity& id, bool make, bool provisional = false);
    int make_series(const Identity& id, bool provisional);
    void number_provisional(const text::Piece& marker_piece);
    Failure announce(const Identity& id, const text::Piece& piece, bool by_subject);
    Failure begin_part(int series, unsigned number, const text::Piece& piece);
    Failure end_part();
    Failure finish_read_part(Series& s);
    void keep_digest(Series& s);
    Failure replay_due(std::size_t series);
    static void report_reading(const Series& s, unsigned number);
    static std::string shown_name_of(const Series& s);
    Failure replay_by(std::uint64_t offset, std::uint64_t length,
                      const std::function<std::optional<Verdict>(const text::Piece&)>& read);
    Failure replay(std::uint64_t offset, std::uint64_t length);
    Failure start_waiting_files();

    // Texts that run on from part to part.
    std::optional<Identity> text_part_identity(const text::Piece& piece, const mime::MessageFields& message) const;
    std::optional<Verdict> take_text_start(const text::Piece& piece, bool passes);
    std::optional<Verdict> read_text_part(const text::Piece& piece);
    Failure end_text_part(Series& s);
    Failure replay_text(std::uint64_t offset, std::uint64_t length);
    Failure read_waiting_text_part(std::size_t series, const Waiting& part);
    Failure replay_due_text(std::size_t series);
    Failure start_waiting_texts();
    bool may_be_part_line(const text::Piece& piece) const;
    bool text_waits() const;
    std::optional<Verdict> note_piece(const text::Piece& piece, const mime::MessageFields& message);

    std::optional<Verdict> take_header(const text::Piece& piece, const FileHeader& header, bool passes);
    Failure begin_hold(bool started);
    Failure hold_first_part(int series, const text::Piece& header_piece, bool passes);
    Verdict open_file(const text::Piece& piece, const FileHeader& header, int series);
    Verdict open_beside(const text::Piece& piece, const FileHeader& header, int series, bool passes);
    Failure settle_pending(const text::Piece* next);
    std::optional<Verdict> hold(const text::Piece& piece, bool passes);
    Verdict compare(const text::Piece& piece);
    void bind(std::size_t slot, std::size_t series);
    void file_ended(std::size_t slot, bool complete);
    Failure activate(std::size_t slot, const text::Piece* piece);
    int free_slot();
    void move_slot(std::size_t from, std::size_t to);
    bool parks_file_under_way() const;
    void report_missing();
    Failure give_up_series(Series& s, bool keep_waiting);

    FileUnderWay& main_;  // the scanner's
    ContinuedTexts& texts_;
    Slot slots_[max_open];
    std::size_t active_ = 0;
    std::vector<Series> series_;
    std::vector<Waiting> waiting_;
    std::size_t digests_ = 0;
    std::uint64_t clock_ = 0;

    // The message under way, and the part of it being read.
    std::uint64_t message_ = 0;
    bool subject_read_ = false;
    std::optional<Identity> subject_part_;  // what its Subject said, until a header line takes it
    Mode mode_ = Mode::reading;
    int part_series_ = -1;   // the part's file; -1 when none is known
    unsigned part_number_ = 0;
    std::uint64_t part_message_ = 0;
    bool part_has_file_ = false;  // its lines go into its file
    bool part_by_subject_ = false;  // only the Subject named it yet
    std::int64_t part_start_bytes_ = 0;
    BytesDigest digest_;
    // Comparing: how the copy's lines decode.
    DecodeType compare_type_ = DecodeType::uuencode;
    UuCheckMode compare_mode_ = UuCheckMode::undecided;
    xxencode::Family compare_family_ = xxencode::Family::undecided;
    std::int64_t part_line_ = 0;
    std::uint64_t hold_offset_ = 0;
    bool hold_started_ = false;    // a part the Subject named waits from its first body line
    bool hold_has_body_ = false;   // a line held may be a body line
    // A part of a text read in its turn, until its text is read on.
    TextStart text_start_ = TextStart::none;
    ContinuedTexts::CopyReading copy_;  // comparing a copy of a part of a text

    // A header line in another message than the file under way: it starts a file only
    // when a body line follows it; prose that begins with "begin" makes none.
    bool pending_ = false;
    char pending_bytes_[max_piece];
    std::size_t pending_size_ = 0;
    std::int64_t pending_line_ = 0;
    int pending_series_ = -1;

    bool pass_through_ = true;
    class Spool;
    std::unique_ptr<Spool> spool_;
};

}  // namespace dezarnx
