// enzarn's writers, then dezarn's line decoders: any bytes in every type come back
// exactly, in the line layout the encoder promises, and an input cut off by the size
// limit gives its whole units and no trailer. The same text in UTF-8 and ISO-2022-JP is
// the Shift-JIS one line for line, as dezarn takes it back; cut into parts, every part
// holds at most the size, and without its markers the parts are the whole text.
#include "decoder.hpp"
#include "encoder.hpp"
#include "fuzz_support.hpp"
#include "reencoded_lines.hpp"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fuzzing::require;

// What one run of a writer leaves behind: how it ended, the input bytes it counted and all it
// wrote. check needs the three together, since a cut-off run is held to other rules than a
// complete one.
struct Text {
    enzarn::Outcome outcome;
    std::uint32_t count;
    std::string bytes;
};

// Both files are reused from run to run, so the input is wound back to its start and the output
// emptied before the writer gets their descriptors. type_86 goes through write_groups; the other
// types share write_pairs, which is told the type.
Text encode(fuzzing::MemoryFile& input, fuzzing::MemoryFile& output, std::int16_t type, std::size_t block,
            std::uint64_t max_bytes) {
    ::lseek(input.fd(), 0, SEEK_SET);
    output.hold(nullptr, 0);
    Text t{};
    host::BlockOutput out(output.fd(), block);
    static std::vector<unsigned char> in(enzarn::input_room);
    t.outcome = type == zarn::type_86 ? enzarn::write_groups(input.fd(), "f", out, in, t.count, max_bytes)
                                      : enzarn::write_pairs(input.fd(), "f", type, out, in, t.count, max_bytes);
    // The last block may be only partly filled, so the flush has to come before the contents are
    // read back.
    require(out.flush(), "the output takes every block");
    t.bytes = output.contents();
    return t;
}

// The body lines between the header and the trailer, each decoded as dezarn reads it
// (its LF, a zero byte and one more byte after it).
std::string decode_body(std::int16_t type, const std::string& body) {
    std::string decoded;
    // Only the pair decoder takes an alphabet; for type_86 the one chosen here goes unused.
    const zarn::CellLookup& alphabet = type == zarn::type_24 ? zarn::kana_lookup() : zarn::kanji_lookup();
    unsigned char out[dezarn::line_limit];
    for (std::size_t at = 0; at < body.size();) {
        std::size_t end = body.find("\r\n", at);
        require(end != std::string::npos, "every body line ends with CR LF");
        std::string line = body.substr(at, end - at);
        require(line.size() <= zarn::max_body_line, "no body line is longer than 72 bytes");
        bool last = end + 2 == body.size();
        // A pair spends two cells of two bytes on each input byte, so a full line carries 18
        // bytes: an input of 20 gives one line of 72 bytes and a last one of 8.
        if (!last) require(line.size() == zarn::max_body_line, "every body line but the last is full");
        std::string stored = line + '\n' + std::string(2, '\0');
        dezarn::LineDecoded d = type == zarn::type_86
                                    ? dezarn::decode_group_line(stored.data(), line.size() + 1, out)
                                    : dezarn::decode_pair_line(stored.data(), line.size() + 1, alphabet, out);
        require(d.failed_at == nullptr, "every cell written is read");
        decoded.append(reinterpret_cast<const char*>(out), d.bytes);
        at = end + 2;
    }
    return decoded;
}

// Peels the text from the outside in: the header, then the trailer if there must be one, then what
// is left through decode_body. Whether data fits in max_bytes decides which outcome, count and
// ending are demanded.
void check(std::int16_t type, const std::string& data, const Text& t, std::uint64_t max_bytes) {
    const std::string header = "begin " + std::string(zarn::header_token(type)) + " f\r\n";
    require(t.bytes.compare(0, header.size(), header) == 0, "the header line comes first");
    std::string rest = t.bytes.substr(header.size());
    if (data.size() <= max_bytes) {
        require(t.outcome == enzarn::Outcome::complete, "a whole input is complete");
        require(t.count == data.size(), "the count is the input's size");
        // The trailer's first line end closes the last body line.
        const std::string trailer = "``\r\nend\r\nsize " + std::to_string(data.size()) + "\r\nEND--cut here--cut here\r\n";
        // The 2 extra bytes are the CR LF of the last body line. It stays in body, where
        // decode_body needs it to find the end of that line.
        require(rest.size() >= trailer.size() + 2 &&
                    rest.compare(rest.size() - trailer.size(), trailer.size(), trailer) == 0,
                "the trailer ends the text and states the size");
        std::string body = rest.substr(0, rest.size() - trailer.size());
        require(decode_body(type, body) == data, "the decoded bytes are the input");
        return;
    }
    require(t.outcome == enzarn::Outcome::too_large, "an input past the limit is cut off");
    // This holds for 86~ too, so its count can be one or two more than the bytes it wrote.
    require(t.count == max_bytes, "the count stops at the limit");
    require(rest.find("``") == std::string::npos, "a cut-off input has no trailer");
    // Whole units only: in 86~ the group the limit cut through is not written.
    std::size_t kept = type == zarn::type_86 ? max_bytes - max_bytes % 3 : max_bytes;
    // With a limit of 5, 86~ keeps 5 - 5 % 3 = 3 bytes and the pair types keep all 5. There is no
    // trailer to take off, so rest is the body as it stands.
    require(decode_body(type, rest) == data.substr(0, kept), "the units before the limit are written");
}

// Prepares the files as encode does, but writes through write_text, where the plan sets the
// charset and the cutting into parts. It passes no limit, so the whole input is expected back as
// text.
std::string written(fuzzing::MemoryFile& input, fuzzing::MemoryFile& output, const enzarn::TextPlan& plan) {
    ::lseek(input.fd(), 0, SEEK_SET);
    output.hold(nullptr, 0);
    host::BlockOutput out(output.fd(), 4096);
    enzarn::OneOutput outputs(out);
    static std::vector<unsigned char> in(enzarn::input_room);
    std::uint32_t count = 0;
    require(enzarn::write_text(input.fd(), plan, outputs, in, count) == enzarn::Outcome::complete, "the text is whole");
    require(out.flush(), "the output takes every block");
    return output.contents();
}

// The lines come without their CR LF. An empty line is kept as an empty string, but the CR LF that
// ends the text starts no further line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        require(end != std::string::npos, "every line ends with CR LF");
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

void check_forms(std::int16_t type, const std::string& shift_jis, fuzzing::MemoryFile& input, fuzzing::MemoryFile& output) {
    const std::vector<std::string> expected = lines_of(shift_jis);
    for (enzarn::TextCharset charset : {enzarn::TextCharset::utf8, enzarn::TextCharset::iso_2022_jp}) {
        const std::vector<std::string> lines = lines_of(written(input, output, {type, &enzarn::text_form(charset), "f"}));
        // The loop below indexes both vectors by k, so their sizes must agree first.
        require(lines.size() == expected.size(), "a re-encoded text has the same lines");
        for (std::size_t k = 0; k < lines.size(); ++k) {
            std::string line = lines[k];
            if (line == expected[k]) continue;  // the lines around the body, and an empty one
            // The line is rewritten in place and its new length returned, hence the copy above and
            // the comparison of the first *n bytes only. No value means the line was refused,
            // which fails the check.
            const std::optional<std::size_t> n = dezarn::to_shift_jis_cells(line.data(), line.size());
            require(n && line.substr(0, *n) == expected[k], "a re-encoded body line is its cells");
        }
    }
}

void check_parts(std::int16_t type, const std::string& whole, std::uint64_t bytes, std::uint64_t part_size,
                 fuzzing::MemoryFile& input, fuzzing::MemoryFile& output) {
    const enzarn::TextForm& form = enzarn::text_form(enzarn::TextCharset::shift_jis);
    enzarn::TextLayout layout = enzarn::text_layout(type, form, bytes);
    // Tells the layout how many bytes of a part are not body. The first part opens with the header
    // line instead of a BEGIN marker, and the last closes with the trailer instead of an END
    // marker. The markers must be the same ones the loop below looks for.
    layout.around = [&](std::uint32_t part, std::uint32_t parts, bool last) {
        std::uint64_t n = part == 1 ? enzarn::header_line(type, "f").size() : enzarn::part_marker("BEGIN", "f", part, parts).size();
        return n + (last ? enzarn::trailer_lines(static_cast<std::uint32_t>(bytes), std::nullopt).size()
                         : enzarn::part_marker("END", "f", part, parts).size());
    };
    const std::uint32_t parts = enzarn::count_parts(layout, part_size);
    // A count of 0 means there is no cutting to check.
    if (parts == 0) return;
    enzarn::PartCutter cutter(layout, part_size, parts);
    const std::string text = written(input, output, {type, &form, "f", false, parts, bytes, &cutter});
    std::string unmarked;
    // Each part runs from at to just past its END marker, or to the end of the text for the last
    // one. The next part starts right there, so stray bytes between parts would fail the BEGIN
    // check.
    for (std::uint32_t part = 1, at = 0; part <= parts; ++part) {
        const std::string end = part == parts ? std::string() : enzarn::part_marker("END", "f", part, parts);
        const std::size_t stop = part == parts ? text.size() : text.find(end, at) + end.size();
        // The size covers the markers, header and trailer as well as the body lines.
        require(stop - at <= part_size, "a part holds at most the size");
        const std::string begin = part == 1 ? std::string() : enzarn::part_marker("BEGIN", "f", part, parts);
        require(text.compare(at, begin.size(), begin) == 0, "a part after the first begins with its marker");
        unmarked += text.substr(at + begin.size(), stop - at - begin.size() - end.size());
        at = static_cast<std::uint32_t>(stop);
    }
    require(parts == 1 ? text == whole : unmarked == whole, "the parts without their markers are the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One byte for the options and at least one for the file, so the modulo below never divides by
    // zero.
    if (size < 2) return 0;
    // The first byte picks the output block and a size limit, the rest is the file.
    const std::size_t block = 32 + (data[0] & 0x3F) * 257;
    const bool limited = (data[0] & 0x40) != 0;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The remainder is below the file's size, so a limited run is always cut off: a file of 10
    // bytes that starts with 23 gets a limit of 3, and one of a single byte a limit of 0.
    const std::uint64_t max_bytes = limited ? data[1] % file.size() : enzarn::max_file_bytes;

    static fuzzing::MemoryFile input;
    static fuzzing::MemoryFile output;
    input.hold(data + 1, size - 1);
    for (std::int16_t type : {zarn::type_4649, zarn::type_86, zarn::type_24}) {
        const Text t = encode(input, output, type, block, max_bytes);
        check(type, file, t, max_bytes);
        // A cut-off text cannot serve as the yardstick, because written gives the whole one.
        if (limited) continue;
        check_forms(type, t.bytes, input, output);
        // The last input byte sets the part size, from 100 up to 100 + 255 * 7 = 1885 bytes.
        check_parts(type, t.bytes, file.size(), 100 + static_cast<std::uint64_t>(data[size - 1]) * 7, input, output);
    }
    return 0;
}
