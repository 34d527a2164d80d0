// What the yEnc tests share: an encoder written here from the rules, a plain CRC-32,
// the input cut into pieces the way the scanner cuts it, and an Output that keeps the
// files in memory and writes down every event as a line.
#pragma once

#include "yenc_messages.hpp"
#include "yenc_reader.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace yenc_testing {

// CRC-32 of IEEE 802.3, bit by bit.
inline std::uint32_t plain_crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (char b : bytes) {
        crc ^= static_cast<unsigned char>(b);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? crc >> 1 ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

inline std::string hex(std::uint32_t v) {
    char s[9];
    std::snprintf(s, sizeof s, "%08" PRIx32, v);
    return s;
}

struct Style {
    std::size_t line = 128;     // characters a line, an escape may go one over
    std::string eol = "\r\n";
    bool stuff_dots = true;     // a dot at a line's start doubled, else escaped
};

// The data lines: each byte as (byte + 42) mod 256; NUL, LF, CR and '=' always escaped as
// '=' and the character plus 64, TAB and blank at either end of a line too, and a dot at
// a line's start doubled (or escaped).
inline std::string data_lines(const std::string& bytes, const Style& style = {}) {
    std::string text;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(bytes[i]) + 42);
        const bool first = column == 0, last = column + 1 >= style.line || i + 1 == bytes.size();
        const bool critical = c == 0 || c == '\n' || c == '\r' || c == '=';
        if (critical || ((first || last) && (c == '\t' || c == ' ')) || (first && c == '.' && !style.stuff_dots)) {
            text += '=';
            text += static_cast<char>(c + 64);
            column += 2;
        } else {
            if (first && c == '.') text += '.';
            text += static_cast<char>(c);
            column += 1;
        }
        if (column >= style.line) {
            text += style.eol;
            column = 0;
        }
    }
    if (column > 0) text += style.eol;
    return text;
}

inline std::string one_part(const std::string& name, const std::string& bytes, const Style& style = {}) {
    const std::string size = std::to_string(bytes.size());
    return "=ybegin line=" + std::to_string(style.line) + " size=" + size + " name=" + name + style.eol + data_lines(bytes, style) +
           "=yend size=" + size + " crc32=" + hex(plain_crc32(bytes)) + style.eol;
}

// Part number (1-based) of a file cut into parts of part_size bytes.
inline std::string part_of(const std::string& name, const std::string& bytes, std::size_t part_size, std::size_t number, const Style& style = {}) {
    const std::size_t total = (bytes.size() + part_size - 1) / part_size;
    const std::size_t begin = (number - 1) * part_size;
    const std::string piece = bytes.substr(begin, part_size);
    return "=ybegin part=" + std::to_string(number) + " total=" + std::to_string(total) + " line=" + std::to_string(style.line) +
           " size=" + std::to_string(bytes.size()) + " name=" + name + style.eol + "=ypart begin=" + std::to_string(begin + 1) +
           " end=" + std::to_string(begin + piece.size()) + style.eol + data_lines(piece, style) + "=yend size=" + std::to_string(piece.size()) +
           " part=" + std::to_string(number) + " pcrc32=" + hex(plain_crc32(piece)) +
           (number == total ? " crc32=" + hex(plain_crc32(bytes)) : std::string()) + style.eol;
}

// The files in memory, by the order they were opened, and every event as a line.
class Recorder : public yenc::Output {
public:
    struct File {
        std::string name;
        std::string bytes;
        std::string outcome = "open";
    };
    std::vector<File> files;
    std::string log;

    int start_part(const yenc::PartStart& p) override {
        log += "start " + std::string(p.name);
        if (p.part != 0) log += " part " + std::to_string(p.part);
        next_offset_ = -1;
        switch (p.placement) {
        case yenc::Placement::new_file:
            log += "\n";
            files.push_back({std::string(p.name), "", "open"});
            return static_cast<int>(files.size() - 1);
        case yenc::Placement::file_under_way: log += ", under way\n"; return p.handle;
        case yenc::Placement::file_complete: log += ", complete already\n"; return -1;
        case yenc::Placement::not_written: log += ", not written\n"; return -1;
        }
        return -1;
    }
    void write(int handle, std::uint64_t offset, const unsigned char* bytes, std::size_t n) override {
        EXPECT_GE(handle, 0);
        EXPECT_TRUE(next_offset_ < 0 || offset == static_cast<std::uint64_t>(next_offset_)) << "a part's writes follow each other";
        next_offset_ = static_cast<std::int64_t>(offset + n);
        std::string& f = files.at(static_cast<std::size_t>(handle)).bytes;
        if (f.size() < offset + n) f.resize(offset + n);
        f.replace(offset, n, reinterpret_cast<const char*>(bytes), n);
    }
    void end_part(const yenc::PartEnd& p) override {
        for (const yenc::Problem& problem : p.problems) log += yenc::describe(problem, p.name, p.part) + "\n";
    }
    void end_file(const yenc::FileEnd& f) override {
        for (const yenc::Problem& problem : f.problems) log += yenc::describe(problem, f.name, 0) + "\n";
        log += (f.damaged ? "damaged " : "complete ") + std::string(f.name) + "\n";
        if (f.handle >= 0) files.at(static_cast<std::size_t>(f.handle)).outcome = f.damaged ? "damaged" : "complete";
    }

private:
    std::int64_t next_offset_ = -1;
};

struct Reading {
    std::string log;
    std::vector<Recorder::File> files;
    std::string passed;   // every piece but the data lines
    std::string kinds;    // a letter a line's first piece: k keyword, d data, o other
};

// The inputs, one after another, cut into pieces of at most 255 bytes: a line with its
// LF, 255 bytes of a longer one, or an input's last line without one.
inline Reading read_inputs(const std::vector<std::string>& inputs) {
    Recorder recorder;
    auto reader = std::make_unique<yenc::Reader>(recorder);
    Reading run;
    for (const std::string& input : inputs) {
        bool at_line_start = true;
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t lf = input.find('\n', at);
            const std::size_t length = std::min<std::size_t>(255, (lf == std::string::npos ? input.size() : lf + 1) - at);
            const std::string piece = input.substr(at, length);
            at += length;
            const yenc::PieceKind kind = reader->take_piece(text::piece_of(piece, 1, at_line_start));
            if (kind != yenc::PieceKind::data_line) run.passed += piece;
            if (at_line_start) run.kinds += "odk"[kind == yenc::PieceKind::data_line ? 1 : kind == yenc::PieceKind::keyword_line ? 2 : 0];
            at_line_start = piece.back() == '\n';
        }
    }
    reader->finish_run();
    run.log = recorder.log;
    run.files = recorder.files;
    return run;
}

}  // namespace yenc_testing
