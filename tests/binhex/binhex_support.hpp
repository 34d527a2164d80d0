// BinHex 4.0 as the tests make and read it, from the rules alone: an encoder that writes
// a Mac file as the Mac tools did (runs, the header, the CRCs by their bitwise rule, lines
// of any width and any line end), a plain model of the reader that decodes a whole text at
// once, and a driver that feeds a text to the real reader the way the scanner cuts it.
#pragma once

#include "binhex_reader.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace binhex_testing {

// The CRC as the format describes it: each bit through CCITT's polynomial, from 0, and
// then two zero bytes.
inline std::uint16_t crc_by_bits(std::string_view bytes) {
    std::uint32_t crc = 0;
    auto feed = [&](unsigned char byte) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (crc & 0x8000) != 0;
            crc = ((crc << 1) | ((byte >> bit) & 1)) & 0xFFFF;
            if (top) crc ^= 0x1021;
        }
    };
    for (char c : bytes) feed(static_cast<unsigned char>(c));
    feed(0);
    feed(0);
    return static_cast<std::uint16_t>(crc);
}

struct MacFile {
    std::string name = "file";
    std::string data;
    std::string resource;
    std::string type = "TEXT", creator = "ttxt";
    std::uint16_t flags = 0x0100;
};

inline std::string big_endian(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

inline std::string with_crc(const std::string& bytes) { return bytes + big_endian(crc_by_bits(bytes), 2); }

// The byte stream: header, data fork, resource fork, each with its CRC.
inline std::string stream_of(const MacFile& f) {
    std::string header = static_cast<char>(f.name.size()) + f.name + '\0' + f.type + f.creator + big_endian(f.flags, 2) +
                         big_endian(static_cast<std::uint32_t>(f.data.size()), 4) +
                         big_endian(static_cast<std::uint32_t>(f.resource.size()), 4);
    return with_crc(header) + with_crc(f.data) + with_crc(f.resource);
}

// Runs of three or more, as the Mac tools wrote them: the byte, then 0x90 and the count
// (at most 255); a 0x90 of the stream as 0x90 0x00, also where no runs are made.
inline std::string runs_of(const std::string& stream, bool make_runs = true) {
    std::string out;
    auto put = [&](char b) {
        out += b;
        if (static_cast<unsigned char>(b) == 0x90) out += '\0';
    };
    for (std::size_t i = 0; i < stream.size();) {
        std::size_t n = 1;
        while (make_runs && i + n < stream.size() && stream[i + n] == stream[i] && n < 255) ++n;
        put(stream[i]);
        if (n >= 3) {
            out += '\x90';
            out += static_cast<char>(n);
        } else if (n == 2) {
            put(stream[i]);
        }
        i += n;
    }
    return out;
}

// Six bits a character, the first highest; a last group of one or two bytes gives two or
// three characters.
inline std::string characters_of(const std::string& bytes) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : bytes) {
        bits = bits << 8 | static_cast<unsigned char>(c);
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += binhex::alphabet[(bits >> count) & 63];
        }
    }
    if (count > 0) out += binhex::alphabet[(bits << (6 - count)) & 63];
    return out;
}

struct Style {
    std::size_t width = 64;       // characters a line, the colons counted
    std::string eol = "\r\n";
    bool runs = true;             // the encoder makes runs
    bool raw = false;             // the stream is written as it is: no runs, 0x90 not escaped
};

// The characters between their colons in lines.
inline std::string lines_of(const std::string& characters, const Style& style) {
    const std::string framed = ":" + characters + ":";
    std::string out;
    for (std::size_t at = 0; at < framed.size(); at += style.width) out += framed.substr(at, style.width) + style.eol;
    return out;
}

inline std::string text_of_stream(const std::string& stream, const Style& style = {}) {
    return std::string(binhex::start_line) + style.eol + lines_of(characters_of(style.raw ? stream : runs_of(stream, style.runs)), style);
}

inline std::string binhex_text(const MacFile& f, const Style& style = {}) { return text_of_stream(stream_of(f), style); }

// What a reading told, in one text for comparing: the events, and each data fork whole.
struct Reading {
    std::string log;
    std::vector<std::string> files;  // the data delivered, a file each start
    std::string passed;              // the pieces that pass through
};

inline const char* check_name(binhex::Check c) {
    switch (c) {
    case binhex::Check::header_crc: return "header_crc";
    case binhex::Check::data_crc: return "data_crc";
    case binhex::Check::resource_crc: return "resource_crc";
    case binhex::Check::orphan_run: return "orphan_run";
    case binhex::Check::too_short: return "too_short";
    case binhex::Check::too_long: return "too_long";
    case binhex::Check::cut_off: return "cut_off";
    }
    return "?";
}

inline const char* stage_name(binhex::Stage s) {
    switch (s) {
    case binhex::Stage::header: return "header";
    case binhex::Stage::data_fork: return "data_fork";
    case binhex::Stage::data_crc: return "data_crc";
    case binhex::Stage::resource_fork: return "resource_fork";
    case binhex::Stage::resource_crc: return "resource_crc";
    case binhex::Stage::whole: return "whole";
    }
    return "?";
}

inline std::string start_entry(std::int64_t line, std::string_view name, std::uint32_t data, std::uint32_t resource) {
    return "start [" + std::to_string(line) + "] " + std::string(name) + " " + std::to_string(data) + " " + std::to_string(resource) + "\n";
}

struct ProblemEntry {
    binhex::Check check;
    std::uint64_t expected = 0, found = 0;
};

inline std::string end_entry(bool started, binhex::Stage stage, std::uint64_t data_bytes, const std::vector<ProblemEntry>& problems) {
    std::string s = std::string("end ") + (started ? "started " : "refused ") + stage_name(stage) + " " + std::to_string(data_bytes);
    for (const ProblemEntry& p : problems)
        s += std::string(" ") + check_name(p.check) + "(" + std::to_string(p.expected) + "," + std::to_string(p.found) + ")";
    return s + "\n";
}

// The whole file as the log tells it: what a reading of its text gives when all is well.
inline std::string whole_log(std::int64_t line, const MacFile& f) {
    return start_entry(line, f.name, static_cast<std::uint32_t>(f.data.size()), static_cast<std::uint32_t>(f.resource.size())) +
           end_entry(true, binhex::Stage::whole, f.data.size(), {});
}

class Recording final : public binhex::Output {
public:
    explicit Recording(Reading& r) : r_(r) {}
    void start_file(const binhex::Header& h) override {
        r_.log += start_entry(h.line_number, h.name, h.data_length, h.resource_length);
        r_.files.emplace_back();
    }
    void data(const unsigned char* bytes, std::size_t n) override {
        if (r_.files.empty()) {
            r_.log += "data before start\n";
            r_.files.emplace_back();
        }
        r_.files.back().append(reinterpret_cast<const char*>(bytes), n);
    }
    void end_file(const binhex::FileEnd& e) override {
        std::vector<ProblemEntry> problems;
        for (const binhex::Problem& p : e.problems) problems.push_back({p.check, p.expected, p.found});
        r_.log += end_entry(e.started, e.stage, e.data_bytes, problems);
    }

private:
    Reading& r_;
};

// One piece as the scanner cuts a text: at most 255 bytes, up to and including a LF.
struct Piece {
    std::string_view bytes, text;
    std::int64_t line_number;
    bool at_line_start, ends_line;
};

inline constexpr std::size_t max_piece = 255;

inline std::vector<Piece> pieces_of(std::string_view all) {
    std::vector<Piece> pieces;
    std::int64_t line = 0;
    bool at_start = true;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t lf = all.substr(at, max_piece).find('\n');
        const std::size_t n = lf == std::string_view::npos ? std::min(max_piece, all.size() - at) : lf + 1;
        const std::string_view bytes = all.substr(at, n);
        std::size_t skip = 0;
        while (skip < bytes.size() && bytes[skip] == '\r') ++skip;
        std::size_t k = bytes.size() - skip;
        const bool cut = k > 0 && bytes.back() != '\n';
        while (k > 0 && (bytes[skip + k - 1] == '\r' || bytes[skip + k - 1] == '\n')) --k;
        if (at_start) ++line;
        pieces.push_back({bytes, bytes.substr(skip, k), line, at_start, !cut});
        at_start = !cut;
        at += n;
    }
    return pieces;
}

// A text given to a reader piece by piece; with lines_at_once, whole data lines are given
// many at a time wherever a line starts inside the colons, as the scanner's fast path does.
// The pieces that pass through are added to passed.
inline void feed_text(binhex::Reader& reader, std::string_view all, bool lines_at_once, std::string& passed) {
    const std::vector<Piece> pieces = pieces_of(all);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (lines_at_once && p.at_line_start && reader.in_data()) {
            const auto from = static_cast<std::size_t>(p.bytes.data() - all.data());
            std::int64_t lines = 0;
            const std::size_t taken = reader.take_lines(all.data() + from, all.size() - from, max_piece, lines);
            if (taken > 0) {
                // Skip the pieces of the lines taken: whole lines, a piece each.
                while (i < pieces.size() && static_cast<std::size_t>(pieces[i].bytes.data() - all.data()) < from + taken) ++i;
                --i;
                continue;
            }
        }
        if (reader.take_piece(p.text, p.line_number, p.at_line_start, p.ends_line) != binhex::PieceKind::data) passed += p.bytes;
    }
}

// The reader on a text, as feed_text gives it, to its end.
inline Reading read_text(std::string_view all, bool lines_at_once = false) {
    Reading r;
    Recording out(r);
    binhex::Reader reader(out);
    feed_text(reader, all, lines_at_once, r.passed);
    reader.end_text();
    return r;
}

// The passed-through text of a BinHex text of the encoder's: everything but the lines
// between the colons.
inline std::string without_data_lines(const std::string& text, const std::string& binhex) {
    const std::size_t at = text.find(binhex);
    const std::size_t first_data = binhex.find('\n') + 1;
    return text.substr(0, at + first_data) + text.substr(at + binhex.size());
}

}  // namespace binhex_testing
