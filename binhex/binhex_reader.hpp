// The reader of BinHex 4.0 text that the scanner drives a piece at a time: it finds the
// line that announces BinHex, reads the characters between the colons on the lines after
// it, undoes the runs and hands the data fork on as it comes, checking the header, the
// data fork and the resource fork by their CRCs and the lengths the header gives. The
// resource fork is read and checked, never handed on. Its state is fixed in size: the
// header, a group of characters, a block of bytes. Nothing here touches the file system:
// the scanner gives the output behind the small Output interface.
#pragma once

#include "binhex_format.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace binhex {

enum class PieceKind : std::uint8_t {
    other,   // no BinHex: the scanner's own rules apply
    passed,  // BinHex was read in it, and it passes through: the line that announces
             // BinHex, or a piece that holds other text beside characters of the file
    data,    // characters of the file, or a blank line among them: not passed through
};

// What a check found wrong.
enum class Check : std::uint8_t {
    header_crc,    // expected: the CRC the text gives, found: the header's; nothing more is read
    data_crc,      // the same for the data fork
    resource_crc,  // the same for the resource fork
    orphan_run,    // the stream begins with a run mark: no byte before it to repeat; nothing more is read
    too_short,     // the closing colon came before the file was whole
    too_long,      // found: bytes other than zero after the resource fork's CRC
    cut_off,       // the text ended (a line that is no BinHex, or its end) before the file was whole
};

struct Problem {
    Check check;
    std::uint64_t expected = 0, found = 0;
};

// Where the byte stream stood.
enum class Stage : std::uint8_t { header, data_fork, data_crc, resource_fork, resource_crc, whole };

struct Header {
    std::int64_t line_number;  // of the line that announced BinHex
    std::string_view name;     // the Mac name's bytes, as they are
    std::uint8_t version;
    std::array<unsigned char, 4> type, creator;
    std::uint16_t flags;
    std::uint32_t data_length, resource_length;
};

struct FileEnd {
    std::int64_t line_number;            // of the line that announced BinHex
    bool started;                        // start_file came: the header was whole and good
    Stage stage;                         // how far the stream came
    std::uint32_t data_length;           // the header's, when started
    std::uint32_t resource_length;
    std::uint64_t data_bytes;            // of the data fork, handed on
    std::span<const Problem> problems;   // empty when the file is whole and every check passed
};

class Output {
public:
    // The header is whole and its CRC good; the data fork follows.
    virtual void start_file(const Header& header) = 0;
    // The data fork's bytes, in order; never more than the header gives.
    virtual void data(const unsigned char* bytes, std::size_t n) = 0;
    // At the closing colon, where the text ended, or where a problem stops the reading.
    // A file started, or one whose text was cut off or refused before its header was whole.
    virtual void end_file(const FileEnd& end) = 0;

protected:
    ~Output() = default;
};

class Reader {
public:
    // Where a text posted in parts stood when its part ended: everything the reader keeps
    // of it between pieces, to go on from where it was.
    struct Paused;

    explicit Reader(Output& output) : output_(output) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // One piece of text: a line, or a piece of a longer one, without its leading CRs and
    // its line end; line_number is its line's. at_line_start for a line's first piece;
    // ends_line when the next piece starts a new line. A CR inside ends a line too, as the
    // Mac ends its lines. The announcing line is a whole line. Inside the colons a line of
    // characters of the alphabet, blanks at its ends allowed, is data; so is a blank line.
    // A line with anything else ends the text there: the file is whole, or cut off.
    PieceKind take_piece(std::string_view text, std::int64_t line_number, bool at_line_start, bool ends_line);

    // Whole data lines at once, where the scanner's block holds many: text (length bytes,
    // at a line start) is taken up to the first line that is no plain line of characters
    // (one with a colon or anything else, an empty one, one that does not end in LF, one
    // of more than max_line bytes with its line end), as take_piece would take them one by
    // one. Returns the bytes taken, and their lines in lines; 0 outside the colons.
    // A line for which stop_before is true (given the text from its start) ends the run
    // too: a reader ahead of this one may take it.
    std::size_t take_lines(const char* text, std::size_t length, std::size_t max_line, std::int64_t& lines,
                           bool (*stop_before)(std::string_view line) = nullptr);

    // The text ends (the end of a part, or of all input): a file under way is cut off.
    void end_text();

    // Between the colons: the lines that follow are read for data.
    bool in_data() const { return state_ == State::data || state_ == State::skipping; }
    // After the announcing line, before the opening colon: blank lines and a colon matter.
    bool announced() const { return state_ == State::before_data; }
    // A whole line's text is the announcing line, blanks at its ends allowed.
    static bool is_announcing_line(std::string_view text);

    // A text posted in parts, a piece of its colons' block in each: the text under way
    // goes on in a part to come. Where its part's data ends before the closing colon (at
    // a line that is no data, or that is shorter than the data line before it and holds
    // no colon, as a signature's "-- " is), it is set aside instead of cut off.
    void go_on_in_parts() { continued_ = in_data() || announced(); }
    // The text under way is set aside now (its part has ended).
    void set_aside();
    // The text set aside by the last piece or call, taken from the reader; nullopt when
    // none was.
    std::optional<Paused> take_paused();
    // A text set aside is read on from the next piece, which the reader takes as data of
    // it. The reader has no text under way.
    void take_up(const Paused& paused);
    // The text under way is dropped, and nothing told of it: its file was given up.
    void forget_text();

    // Whether a line's text (blanks at its ends taken off) goes on with the data of a part,
    // after a data line of width characters (0: none before it in this part).
    static bool goes_on_with_part(std::string_view text, std::size_t width);
    // Whether a whole line's text may be the first data line of a part after the first,
    // read where no text is under way: characters only, blanks at its ends and a closing
    // colon allowed, at least 16 of them and 6 different ones (so that neither a word nor
    // a row of dashes or stars is taken).
    static bool may_start_part(std::string_view text);
    // A line's text without the blanks at its ends.
    static std::string_view without_blanks(std::string_view text);
    // The characters of a data line's text (blanks at its ends taken off) as a digest
    // takes them: up to a closing colon, without an opening one.
    static std::string_view characters_of_line(std::string_view text);


private:
    enum class State : std::uint8_t {
        idle,         // looking for the announcing line
        before_data,  // after it, before the opening colon: blank lines only
        data,         // between the colons
        skipping,     // between the colons after a problem that stops the reading
    };

    struct Stream {
        Stage stage = Stage::header;
        std::uint64_t bytes = 0;          // of the stream, runs undone
        std::uint64_t expected_bytes = 0; // all of it, as the header gives it
        std::uint64_t stage_left = 0;     // in the fork or CRC under way
        std::uint16_t crc = 0;
        std::array<unsigned char, 1 + max_name + header_fixed + crc_bytes> header{};
        std::size_t header_length = 0;
        unsigned char stored_crc[crc_bytes] = {};
        std::size_t stored_crc_length = 0;
        std::uint32_t data_length = 0, resource_length = 0;
        std::uint64_t data_bytes = 0;
        bool started = false;
        std::uint64_t extra = 0;          // bytes other than zero after the whole file
    };

public:
    struct Paused {
        State state;
        Stream stream;
        std::array<std::uint8_t, 3> group;
        std::size_t group_length;
        int last_byte;
        bool marked;
        std::array<Problem, 4> problems;
        std::size_t problem_count;
        std::int64_t start_line_number;
    };

private:
    std::optional<Paused> paused_;  // set aside, until taken

    PieceKind take_line(std::string_view text, bool at_line_start, bool complete);
    bool take_data(std::string_view text);
    PieceKind read_outside(std::string_view text, bool at_line_start, bool complete);
    bool decode_characters(std::string_view text, bool& closed, bool colon_closes = true);
    std::size_t take_block_line(const char* line, std::size_t max);
    void open_stream();
    void close_stream(bool by_colon);
    void flush_raw();
    void take_stream(const unsigned char* bytes, std::size_t n);
    void take_header_bytes(const unsigned char*& bytes, std::size_t& n);
    void start_file();
    void take_crc_bytes(const unsigned char*& bytes, std::size_t& n, Check check);
    void next_stage(Stage stage);
    void stop(Check check, std::uint64_t expected = 0, std::uint64_t found = 0);
    void add_problem(Check check, std::uint64_t expected = 0, std::uint64_t found = 0);
    void end_file();

    void pause();

    Output& output_;
    State state_ = State::idle;
    bool continued_ = false;              // the text under way goes on in a part to come
    std::size_t width_ = 0;               // of its part's data line before, as goes_on_with_part takes it
    std::int64_t line_number_ = 0;        // of the piece under way
    std::int64_t start_line_number_ = 0;  // of the announcing line
    std::size_t line_length_ = 0;         // of the last line take_lines took, its LF with it
    Stream stream_;
    // Characters of a group not yet whole, carried to the next piece.
    std::array<std::uint8_t, 3> group_{};
    std::size_t group_length_ = 0;
    // Runs: the byte before (-1 at the stream's start), and whether a run mark waits for its count.
    int last_byte_ = -1;
    bool marked_ = false;
    std::array<Problem, 4> problems_{};
    std::size_t problem_count_ = 0;
    // Bytes of the characters, runs not yet undone: whole lines gather here, so that the
    // CRC and the output take large blocks.
    static constexpr std::size_t raw_size = 16384;
    static constexpr std::size_t longest_text = 4096;  // decoded at once
    static_assert(longest_text * 3 / 4 + 3 + 4 <= raw_size);
    unsigned char raw_[raw_size];
    std::size_t raw_length_ = 0;
    // The same, runs undone, for the stages.
    static constexpr std::size_t bytes_size = 16384;
    unsigned char bytes_[bytes_size];
};

}  // namespace binhex
