// A plain model of the BinHex reader, for comparing: the same rules about which lines are
// BinHex, but the characters of a file gathered whole and decoded only at its end, bit by
// bit, its runs undone in one pass, its header and forks cut out of the whole stream and
// each CRC taken by the bitwise rule. It gives the log the recording output of
// binhex_support.hpp writes.
#pragma once

#include "binhex_support.hpp"

#include <algorithm>
#include <optional>

namespace binhex_testing {

// Takes a text piece by piece, cuts the pieces into lines at each CR, and moves between three
// states: nothing seen, announced by the start line, and inside the data. Characters of data lines
// only pile up in characters_ until a colon, a foreign line or the end of the text closes the
// file; then close undoes the bits and runs, parse checks the parts and end writes the log. The
// state is never reset, so one object reads one text.
class Model {
public:
    Reading read(std::string_view all) {
        for (const Piece& p : pieces_of(all)) {
            line_ = p.line_number;
            if (piece(p.text, p.at_line_start, p.ends_line) != binhex::PieceKind::data) r_.passed += p.bytes;
        }
        // Data still open at the end of the text had no closing colon, so it counts as cut off.
        if (in_data_) close(false);
        return r_;
    }

private:
    static bool is_blank(char c) { return c == ' ' || c == '\t'; }
    static std::string_view trimmed(std::string_view s) {
        while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
        while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
        return s;
    }

    // A line after a CR always starts a line; the first one does only if the piece does. A piece
    // counts as data only if all its lines are: one data line beside a line of prose makes it
    // passed, and all its bytes pass through although the data line's characters were taken.
    binhex::PieceKind piece(std::string_view text, bool at_line_start, bool ends_line) {
        std::vector<std::string_view> lines;
        for (std::size_t cr; (cr = text.find('\r')) != std::string_view::npos; text.remove_prefix(cr + 1)) lines.push_back(text.substr(0, cr));
        lines.push_back(text);
        bool all_data = true, any = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool start = i == 0 ? at_line_start : true;
            const binhex::PieceKind k = line(lines[i], start, start && (i + 1 < lines.size() || ends_line));
            all_data = all_data && k == binhex::PieceKind::data;
            any = any || k != binhex::PieceKind::other;
        }
        return all_data ? binhex::PieceKind::data : any ? binhex::PieceKind::passed : binhex::PieceKind::other;
    }

    // The characters of a data line, up to a colon (closed); nullopt when it holds anything else.
    static std::optional<std::string> characters(std::string_view t, bool& closed) {
        // Reading stops at the first colon, so what follows it on the line is never looked at:
        // "ab:?" gives "ab", closed. A blank between characters refuses the line, as only its ends
        // were trimmed.
        std::string out;
        for (char c : t) {
            if (c == ':') {
                closed = true;
                break;
            }
            if (binhex::alphabet.find(c) == std::string_view::npos) return std::nullopt;
            out += c;
        }
        return out;
    }

    bool data_line(std::string_view t) {
        t = trimmed(t);
        bool closed = false;
        const std::optional<std::string> c = characters(t, closed);
        if (!c) return false;
        // Reached only when the whole line is good, so a refused line leaves nothing behind. An
        // empty line adds nothing but counts as data.
        characters_ += *c;
        if (closed) close(true);
        return true;
    }

    binhex::PieceKind line(std::string_view t, bool at_line_start, bool complete) {
        if (in_data_) {
            if (data_line(t)) return binhex::PieceKind::data;
            // The line that broke off the data is then looked at afresh, so a start line right
            // after a cut-off text announces the next file.
            close(false);
        }
        if (!at_line_start) return binhex::PieceKind::other;
        const std::string_view l = trimmed(t);
        if (complete && l == binhex::start_line) {
            announced_ = true;
            start_line_ = line_;
            return binhex::PieceKind::passed;
        }
        // Blank lines keep the announcement alive. The first other line uses it up, whether or not
        // it begins with a colon.
        if (!announced_ || l.empty()) return binhex::PieceKind::other;
        announced_ = false;
        if (l.front() != ':') return binhex::PieceKind::other;
        // Set before data_line, because a colon closing the file on this same line makes close
        // clear it; set afterwards, it would reopen a finished file.
        in_data_ = true;
        characters_.clear();
        if (data_line(l.substr(1))) return binhex::PieceKind::data;
        in_data_ = false;
        return binhex::PieceKind::other;
    }

    // The file whole: bits, runs, then its parts, one after the other.
    void close(bool by_colon) {
        in_data_ = false;
        std::string raw;
        std::uint32_t bits = 0;
        int count = 0;
        for (char c : characters_) {
            // Each character adds six bits and each eight make a byte, so four characters give
            // three bytes. Fewer than eight bits left at the end are dropped.
            bits = (bits << 6 | static_cast<std::uint32_t>(binhex::alphabet.find(c))) & 0xFFFFFF;
            count += 6;
            if (count >= 8) {
                count -= 8;
                raw += static_cast<char>((bits >> count) & 0xFF);
            }
        }
        std::string s;
        int last = -1;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (static_cast<unsigned char>(raw[i]) != 0x90) {
                s += raw[i];
                last = static_cast<unsigned char>(raw[i]);
                continue;
            }
            if (++i == raw.size()) break;  // a mark whose count never came
            const auto n = static_cast<unsigned char>(raw[i]);
            // A count of 0 means the byte 0x90 itself, which a following mark can repeat.
            // Otherwise the count includes the byte already written: 41 90 04 gives four times 41,
            // so n - 1 are added.
            if (n == 0) {
                s += '\x90';
                last = 0x90;
            } else if (last < 0) {
                return end(false, binhex::Stage::header, 0, {{binhex::Check::orphan_run}});
            } else {
                s.append(n - 1u, static_cast<char>(last));
            }
        }
        parse(s, by_colon);
    }

    static std::uint32_t number(const std::string& s, std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
        return v;
    }

    void parse(const std::string& s, bool by_colon) {
        const binhex::Check short_check = by_colon ? binhex::Check::too_short : binhex::Check::cut_off;
        // Length byte, name and 19 bytes of fixed fields. With no bytes at all there is no name
        // length to read, and 1 is enough to make the next check fail.
        const std::size_t header = s.empty() ? 1 : 1 + static_cast<unsigned char>(s[0]) + 19;
        if (s.size() < header + 2) return end(false, binhex::Stage::header, 0, {{short_check, 0, s.size()}});
        const std::uint16_t stored = static_cast<std::uint16_t>(number(s, header, 2));
        const std::uint16_t found = crc_by_bits(s.substr(0, header));
        if (stored != found) return end(false, binhex::Stage::header, 0, {{binhex::Check::header_crc, stored, found}});
        const std::size_t n = static_cast<unsigned char>(s[0]);
        // Before the lengths come the length byte, the name and 11 bytes of version, type, creator
        // and flags. For a name of five bytes they are at 17 and 21, and the header's CRC at 25.
        const std::uint32_t dl = number(s, n + 12, 4), rl = number(s, n + 16, 4);
        r_.log += start_entry(start_line_, std::string_view(s).substr(1, n), dl, rl);
        r_.files.emplace_back();

        const std::size_t data_at = header + 2, data_end = data_at + dl, resource_at = data_end + 2, resource_end = resource_at + rl;
        const std::size_t total = resource_end + 2;
        // The size check above ensures s reaches data_at, so the subtraction cannot wrap. A
        // cut-off fork gives the bytes it has.
        r_.files.back() = s.substr(data_at, std::min<std::size_t>(dl, s.size() - data_at));
        std::vector<ProblemEntry> problems;
        auto check = [&](std::size_t at, std::size_t length, binhex::Check c) {
            // A fork whose CRC did not arrive whole is not checked; the stage tells of it instead.
            if (s.size() < at + length + 2) return;
            const std::uint16_t want = static_cast<std::uint16_t>(number(s, at + length, 2));
            const std::uint16_t got = crc_by_bits(s.substr(at, length));
            if (want != got) problems.push_back({c, want, got});
        };
        check(data_at, dl, binhex::Check::data_crc);
        check(resource_at, rl, binhex::Check::resource_crc);
        // The first part that is not whole. A stream ending exactly at data_end has its data fork
        // whole and lacks the CRC, so the stage is data_crc.
        binhex::Stage stage = binhex::Stage::whole;
        if (s.size() < data_end) stage = binhex::Stage::data_fork;
        else if (s.size() < resource_at) stage = binhex::Stage::data_crc;
        else if (s.size() < resource_end) stage = binhex::Stage::resource_fork;
        else if (s.size() < total) stage = binhex::Stage::resource_crc;
        if (stage != binhex::Stage::whole) {
            problems.push_back({short_check, total, s.size()});
        } else {
            // Zero bytes after the last CRC are padding. Only the others are counted: "more" gives
            // 4, five zeros give no problem.
            const auto extra = static_cast<std::uint64_t>(std::count_if(s.begin() + static_cast<std::ptrdiff_t>(total), s.end(), [](char c) { return c != 0; }));
            if (extra > 0) problems.push_back({binhex::Check::too_long, 0, extra});
        }
        end(true, stage, r_.files.back().size(), problems);
    }

    void end(bool started, binhex::Stage stage, std::uint64_t data_bytes, const std::vector<ProblemEntry>& problems) {
        // The reader keeps four problems at most.
        std::vector<ProblemEntry> kept(problems.begin(), problems.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, problems.size())));
        r_.log += end_entry(started, stage, data_bytes, kept);
    }

    Reading r_;
    // Lines separated by CR alone within one piece share that piece's number.
    std::int64_t line_ = 0, start_line_ = 0;
    bool announced_ = false, in_data_ = false;
    std::string characters_;
};

inline Reading read_by_model(std::string_view all) { return Model().read(all); }

}  // namespace binhex_testing
