// enzarn: turns each file named on the command line into zarn text, in the type chosen
// by the switches before it: on standard output or into files, whole or in parts, as
// plain text or as mail.
#pragma once

#include "block_output.hpp"
#include "lines.hpp"
#include "parts.hpp"
#include "text_forms.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace enzarn {

// The largest file a size line can describe.
inline constexpr std::uint64_t max_file_bytes = 0xFFFFFFFFu;

// One read of an input, and the room the reads go to: a read's bytes after the one or
// two of a group that the read before left unfinished.
inline constexpr std::size_t input_block_size = 131072;
inline constexpr std::size_t input_room = input_block_size + 2;

enum class Outcome {
    complete,      // header, body and trailer written
    read_error,    // the input failed (errno tells why); no trailer, the open body line closed
    too_large,     // the input went past max_bytes; likewise
    changed,       // the input ended before the size its parts were cut for, or went on past it
    write_error,   // an output refused a write (errno tells why)
    part_refused,  // a part's output could not be made; PartOutputs has said why
};

// The lines around a text's body as this encoder writes them, each with its line end;
// the name as the text spells it. A part marker ("BEGIN", "END") names the file and the
// part, as dezarnx's readers take part markers.
std::string header_line(std::int16_t type, std::string_view name);
std::string part_marker(std::string_view word, std::string_view name, std::uint32_t part, std::uint32_t parts);
// The trailer after the last body line's end; a checksum stands on the size line after
// the count, where every reader of the count stops.
std::string trailer_lines(std::uint32_t count, std::optional<std::uint32_t> crc);

// The sizes of the text of a file of `bytes` bytes, for cutting it into parts.
TextLayout text_layout(std::int16_t type, const TextForm& form, std::uint64_t bytes);

// One file's text as it is to be written.
struct TextPlan {
    std::int16_t type = zarn::type_86;
    const TextForm* form = nullptr;
    std::string name;          // as the text spells it
    bool checksum = false;
    std::uint32_t parts = 1;   // 1: the text whole, without markers, read to the input's end
    std::uint64_t bytes = 0;   // with parts: the input's size they were cut for
    PartCutter* cutter = nullptr;  // with parts: the body lines of each
};

// Where each part of a text goes: the output it is written to, made ready with what
// stands before its first line (a message's header), and done with after its last.
class PartOutputs {
public:
    virtual ~PartOutputs() = default;
    // nullptr when the part's output cannot be made (said so already: Outcome::part_refused)
    // or a write failed (errno tells why); failed then tells which.
    virtual host::BlockOutput* begin_part(std::uint32_t part) = 0;
    virtual bool end_part(std::uint32_t part) = 0;
    virtual bool refused() const = 0;
};

// Every part written into one block output: the caller's, for a whole text.
class OneOutput final : public PartOutputs {
public:
    explicit OneOutput(host::BlockOutput& out) : out_(out) {}
    host::BlockOutput* begin_part(std::uint32_t) override { return &out_; }
    bool end_part(std::uint32_t) override { return true; }
    bool refused() const override { return false; }

private:
    host::BlockOutput& out_;
};

// Writes the text of the input open on fd by the plan, every part through outputs (with
// the checksum of its bytes on the size line where the plan asks for one); byte_count
// receives the bytes read. The input is read into input, of input_room bytes.
Outcome write_text(int fd, const TextPlan& plan, PartOutputs& outputs, std::span<unsigned char> input,
                   std::uint32_t& byte_count, std::uint64_t max_bytes = max_file_bytes);

// The same for one whole Shift-JIS text into out: write_pairs packs one byte into two
// cells of the given alphabet (types 4649 and 24~), write_groups three bytes into four
// kanji cells (86~). out's block holds at least a body line and its line end.
Outcome write_pairs(int fd, std::string_view name, std::int16_t type, host::BlockOutput& out,
                    std::span<unsigned char> input, std::uint32_t& byte_count,
                    std::uint64_t max_bytes = max_file_bytes);
Outcome write_groups(int fd, std::string_view name, host::BlockOutput& out, std::span<unsigned char> input,
                     std::uint32_t& byte_count, std::uint64_t max_bytes = max_file_bytes);

// The whole command: the arguments after the program name, left to right. Returns the
// exit status (a failed write ends the run with status 1); only operator new, finding no
// memory, ends the process itself (status 1).
int run(std::span<char*> arguments);

}  // namespace enzarn
