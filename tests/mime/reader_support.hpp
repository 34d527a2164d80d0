// Reading mail through the MIME reader the way the scanner will: the input cut into pieces
// as the piece reader cuts it, every event recorded, and the role of every piece kept.
#pragma once

#include "line_decoder.hpp"
#include "mail_names.hpp"
#include "message_reader.hpp"
#include "piece.hpp"

#include <string>
#include <vector>

namespace mime_testing {

// dezarnx's own uuencode line decoder, as the scanner will hand it over.
class ScannerUu final : public mime::UuLineDecoder {
public:
    void start() override { mode_ = dezarnx::UuCheckMode::undecided; }
    int decode(const char* line, std::size_t length, unsigned char* out) override {
        return dezarnx::decode_uu_line(line, length, out, mode_);
    }

private:
    dezarnx::UuCheckMode mode_ = dezarnx::UuCheckMode::undecided;
};

struct Attachment {
    std::string name;
    bool named;
    std::string type;  // "image/jpeg"
    mime::TransferEncoding encoding;
    std::int64_t line_number;
    std::string bytes;
    bool ended = false;
    mime::PartEnd end = mime::PartEnd::complete;
};

struct TextPiece {
    std::string bytes;
    std::int64_t line_number;
    bool at_line_start;
};

struct Recording final : mime::Events {
    std::vector<Attachment> attachments;
    std::vector<TextPiece> text_pieces;
    std::vector<std::pair<mime::Notice, std::int64_t>> notices;
    bool attachment_open = false;
    std::vector<std::string> faults;  // events out of order

    void attachment_start(const mime::PartStart& p) override {
        if (attachment_open) faults.push_back("an attachment started inside another");
        attachments.push_back({std::string(p.name), p.named, std::string(p.type) + "/" + std::string(p.subtype),
                               p.encoding, p.line_number, {}, false, mime::PartEnd::complete});
        attachment_open = true;
    }
    void attachment_bytes(const unsigned char* bytes, std::size_t n) override {
        if (!attachment_open) faults.push_back("bytes outside an attachment");
        else attachments.back().bytes.append(reinterpret_cast<const char*>(bytes), n);
    }
    void attachment_end(mime::PartEnd how) override {
        if (!attachment_open) faults.push_back("an end outside an attachment");
        else attachments.back().ended = true, attachments.back().end = how;
        attachment_open = false;
    }
    void text_piece(const text::Piece& p) override {
        if (p.bytes.empty() || p.bytes.size() > text::max_piece) faults.push_back("a text piece of a bad length");
        text_pieces.push_back({std::string(p.bytes), p.line_number, p.at_line_start});
    }
    void notice(mime::Notice what, std::int64_t line) override { notices.emplace_back(what, line); }

    std::string decoded_text() const {
        std::string s;
        for (const TextPiece& p : text_pieces) s += p.bytes;
        return s;
    }
};

// The pieces of an input as the piece reader cuts them, with their line numbers.
inline std::vector<text::Piece> pieces_of(const std::string& input) {
    std::vector<text::Piece> pieces;
    std::int64_t line = 0;
    bool at_line_start = true;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t window = std::min(text::max_piece, input.size() - at);
        const std::size_t lf = std::string_view(input).substr(at, window).find('\n');
        const std::size_t n = lf == std::string_view::npos ? window : lf + 1;
        if (at_line_start) ++line;
        pieces.push_back(text::piece_of({input.data() + at, n}, line, at_line_start));
        at_line_start = input[at + n - 1] == '\n';
        at += n;
    }
    return pieces;
}

// One input read whole: the recording, and the role of each piece in order.
struct Reading {
    Recording events;
    std::vector<mime::Role> roles;
    std::string pass_through;  // the pieces passed through
    std::string plain;         // the pieces read as plain text, in order
};

inline void read_input(mime::MessageReader& reader, const std::string& input, Reading& r) {
    reader.start_input();
    for (const text::Piece& piece : pieces_of(input)) {
        const mime::Role role = reader.take(piece);
        r.roles.push_back(role);
        if (role != mime::Role::content) r.pass_through.append(piece.bytes);
        if (role == mime::Role::text) r.plain.append(piece.bytes);
    }
    reader.end_input();
}

}  // namespace mime_testing
