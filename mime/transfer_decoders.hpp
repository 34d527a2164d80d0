// The transfer encodings of mail bodies, decoded as the text streams past: base64 and
// quoted-printable a piece at a time, in fixed state, whatever the length of a line.
#pragma once

#include "simd_paths.hpp"
#include "six_bit_groups.hpp"

#include <cstddef>
#include <cstdint>

namespace mime {

// The 64 characters of base64, each carrying six bits.
inline constexpr simd::SixBitAlphabet base64_characters =
    simd::six_bit_alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");

// Base64: every byte but its characters (line ends, blanks, garbage) is skipped. A '='
// after two or three characters of a quantum is its padding and ends the data: nothing
// after it is read. A '=' anywhere else is skipped too.
class Base64Decoder {
public:
    // Room decode needs in out for n bytes of text: the bytes of a quantum carried over
    // from before, and the room past the quanta the group decoders may write.
    static constexpr std::size_t room_for(std::size_t n) { return n / 4 * 3 + 16; }

    // Decodes the next n bytes of text into out: the number of bytes stored.
    std::size_t decode(const char* text, std::size_t n, unsigned char* out);
    // At the end of the body: the bytes of a quantum left without its padding (two or
    // three characters give one or two bytes; a single one gives none). out: 2 bytes.
    std::size_t finish(unsigned char* out);
    // After padding: the rest of the body is not data.
    bool ended() const { return ended_; }
    // Between quanta, before any padding: whole quanta may be decoded on their own.
    bool between_quanta() const { return count_ == 0 && !ended_; }
    // Between quanta, the next text's first quanta (at most `quanta` of them) as long as
    // each is four characters: their bytes into out (room for three a quantum and 16
    // more), and their number back.
    static std::size_t decode_quanta(const char* text, std::size_t quanta, unsigned char* out) {
        return simd::decode_groups(base64_characters, reinterpret_cast<const unsigned char*>(text), quanta, out);
    }

private:
    std::size_t decode_slowly(const unsigned char*& p, unsigned char* out);

    std::uint32_t bits_ = 0;  // the characters of the quantum under way
    int count_ = 0;           // how many
    bool ended_ = false;
};

// Quoted-printable, a line at a time: "=" and two hex digits (either case) is a byte;
// "=" at the line end, blanks after it allowed, is a soft break that joins the next line;
// blanks at the end of a line were added in transport and are dropped. An "=" that
// starts no escape is kept as it stands, with what follows. Every other byte is itself.
// What ends a line (a hard break) is the caller's: decode says only whether it was soft.
class QuotedPrintableDecoder {
public:
    // Blanks held back at most while it is not yet known whether they end their line; a
    // longer run is given out as it stands.
    static constexpr std::size_t max_held_blanks = 256;
    // Room decode needs in out for n bytes of text: what was held from before comes out
    // first, and the kernels store up to sixteen bytes beyond what they decode.
    static constexpr std::size_t room_for(std::size_t n) { return n + max_held_blanks + 2 + 16; }

    // By the fastest way this processor has; or by a given one, which it must have (the
    // plain one, a byte at a time, is the reference the others are held to).
    QuotedPrintableDecoder();
    explicit QuotedPrintableDecoder(simd::Path path);

    // Decodes the next n bytes of a line into out (the line end not included); with
    // line_ends the line ends after them. Returns the number of bytes stored; soft_break
    // tells, at the line end, whether the line joins the next one.
    std::size_t decode(const char* text, std::size_t n, bool line_ends, unsigned char* out, bool& soft_break);

private:
    enum class Escape : std::uint8_t { none, equals, equals_digit };
    std::size_t give_back(unsigned char* out);  // what was held, as it stands
    std::size_t take_byte(char c, unsigned char* out);  // one byte by the whole rule

    void (*blocks_)(const unsigned char*& from, const unsigned char* end, unsigned char*& to);  // or none
    Escape escape_ = Escape::none;
    char digit_ = 0;                    // the first hex digit after "="
    char blanks_[max_held_blanks];      // blanks that may end the line (after "=": a soft break)
    std::size_t blank_count_ = 0;
};

// Decodes one uuencode body line (its line end removed) into out (256 bytes): the bytes
// it gives, or -1 for a line that is no body line. start is called at each begin line,
// before the file's first body line. The caller's line decoder is behind it.
class UuLineDecoder {
public:
    virtual void start() = 0;
    virtual int decode(const char* line, std::size_t length, unsigned char* out) = 0;

protected:
    ~UuLineDecoder() = default;
};

}  // namespace mime
