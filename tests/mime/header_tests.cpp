// Header blocks as they stream past, and the values of the fields that say what a part is.
#include "header_block.hpp"
#include "header_fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mime::HeaderBlock;

// The lines of a block given as pieces of at most 255 bytes, as the scanner reads them;
// what each line was taken for.
std::vector<HeaderBlock::Line> add_lines(HeaderBlock& block, const std::string& text) {
    std::vector<HeaderBlock::Line> kinds;
    bool at_line_start = true;
    for (std::size_t at = 0; at < text.size();) {
        // A piece runs through its line feed but stops at text::max_piece: the X-Long line, 609
        // bytes with its line feed, comes as 255, 255 and 99. Each text given here ends in a line
        // feed, so find() meets one on each pass.
        std::size_t n = std::min<std::size_t>(text.find('\n', at) - at + 1, text::max_piece);
        n = std::min(n, text.size() - at);
        const text::Piece piece = text::piece_of({text.data() + at, n}, 1, at_line_start);
        const HeaderBlock::Line kind = block.add(piece);
        // Only the piece that opens a line adds a kind, so a line cut into pieces counts once and
        // the result can be compared line by line.
        if (at_line_start) kinds.push_back(kind);
        at_line_start = piece.has_line_feed();
        at += n;
    }
    return kinds;
}

TEST(HeaderBlock, UnfoldsAndFindsFields) {
    HeaderBlock block;
    using L = HeaderBlock::Line;
    // The first Content-Type has another case, a blank before its colon and a folded second line.
    // Unfolding drops the CR LF and keeps the tab.
    const auto kinds = add_lines(block,
                                 "Subject: a\r\n"
                                 "content-TYPE : multipart/mixed;\r\n"
                                 "\tboundary=\"b1\"\r\n"
                                 "Content-Type: text/plain\n"
                                 "X-Long: " + std::string(600, 'v') + "\n"
                                 "\r\n");
    EXPECT_EQ(kinds, (std::vector<L>{L::field, L::field, L::continuation, L::field, L::field, L::end}));
    EXPECT_EQ(block.field("Content-Type"), "multipart/mixed;\tboundary=\"b1\"") << "the first of its name, unfolded";
    EXPECT_EQ(block.field("subject"), "a");
    EXPECT_EQ(block.field("x-long"), std::string(600, 'v')) << "a line longer than a piece";
    EXPECT_EQ(block.field("Missing"), std::nullopt);
    EXPECT_FALSE(block.overflowed());
}

TEST(HeaderBlock, WhatEndsABlock) {
    using L = HeaderBlock::Line;
    struct Case {
        const char* what;
        std::string text;
        std::vector<L> kinds;
    };
    // Two things end a block here: an empty line, as end, and a line that cannot be a field, as
    // not_a_field. The mbox line does hold a colon, in 01:05:34, but what stands before it has
    // blanks inside and so is no name.
    const Case cases[] = {
        {"a line that is no field", "A: 1\nnot a field\n", {L::field, L::not_a_field}},
        {"an mbox From line is no field", "From someone Sat Jan  3 01:05:34 1996\n", {L::not_a_field}},
        {"a continuation with nothing before it", " folded\n", {L::not_a_field}},
        {"a name with a blank in it", "Bad Name: x\n", {L::not_a_field}},
        {"an empty line of CR LF", "A: 1\r\n\r\n", {L::field, L::end}},
        {"a colon first", ": x\n", {L::not_a_field}},
    };
    for (const Case& c : cases) {
        // A new block for each case: a field left from the case before would give the folded line
        // something to continue.
        HeaderBlock block;
        EXPECT_EQ(add_lines(block, c.text), c.kinds) << c.what;
    }
}

TEST(HeaderBlock, FieldsOverTheBoundAreLeftOutWhole) {
    HeaderBlock block;
    std::string text = "Content-Type: text/plain\n";
    text += "Received: " + std::string(70000, 'r') + "\n";           // cannot fit: left out
    text += "Content-Transfer-Encoding: base64\n";                   // fits again
    // A filler line is 51 bytes, so these come to 102,000, more than the 70,000 that already did
    // not fit. X-Late needs 69 bytes and cannot slip into a gap too small for a filler.
    for (int i = 0; i < 2000; ++i) text += "X-Filler: " + std::string(40, 'f') + "\n";
    text += "X-Late: " + std::string(60, 'l') + "\n";                 // more than the room left
    text += "\n";
    add_lines(block, text);
    EXPECT_TRUE(block.overflowed());
    EXPECT_EQ(block.field("Content-Type"), "text/plain");
    EXPECT_EQ(block.field("Received"), std::nullopt);
    EXPECT_EQ(block.field("Content-Transfer-Encoding"), "base64");
    EXPECT_EQ(block.field("X-Late"), std::nullopt);
    // clear() takes away the overflow flag as well as the fields, so one block can serve header
    // after header.
    block.clear();
    add_lines(block, "A: 1\n\n");
    EXPECT_FALSE(block.overflowed());
    EXPECT_EQ(block.field("A"), "1");
}

TEST(HeaderFields, MediaTypeParametersAndEncoding) {
    struct TypeCase {
        std::string value, type, subtype;
    };
    // Type and subtype come back in lower case, without blanks or comments. A value with no slash,
    // or with nothing before it, falls back to text/plain as a whole.
    const TypeCase types[] = {
        {"Multipart/Mixed; boundary=x", "multipart", "mixed"},
        {" text / html (a comment) ; charset=utf-8", "text", "html"},
        {"image/jpeg", "image", "jpeg"},
        {"garbage", "text", "plain"},
        {"", "text", "plain"},
        {"/x", "text", "plain"},
    };
    for (const TypeCase& c : types) {
        const mime::MediaType t = mime::media_type(c.value);
        EXPECT_EQ(t.type, c.type) << c.value;
        EXPECT_EQ(t.subtype, c.subtype) << c.value;
    }
    // Inside quotes a backslash gives the next character as it is, so the quote after it does not
    // end the value.
    EXPECT_EQ(mime::parameter("multipart/mixed; BOUNDARY=\"=_a b\\\"c\"", "boundary"), "=_a b\"c");
    EXPECT_EQ(mime::parameter("multipart/mixed; boundary=abc (comment)", "boundary"), "abc");
    EXPECT_EQ(mime::parameter("message/partial; id=\"a;b\"; number=2; total=3", "id"), "a;b");
    EXPECT_EQ(mime::parameter("message/partial; id=\"a;b\"; number=2; total=3", "total"), "3");
    EXPECT_EQ(mime::parameter("text/plain; a=1; a=2", "a"), "1");
    EXPECT_EQ(mime::parameter("text/plain; novalue; b=2", "b"), "2");
    EXPECT_EQ(mime::parameter("text/plain", "charset"), std::nullopt);
    using E = mime::TransferEncoding;
    const std::pair<const char*, E> encodings[] = {
        {"7bit", E::identity},   {"8BIT", E::identity},     {"binary", E::identity},
        {"", E::identity},       {" Base64 ", E::base64},   {"quoted-printable (qp)", E::quoted_printable},
        {"x-uuencode", E::uuencode}, {"X-UUE", E::uuencode}, {"x-gzip64", E::unknown},
        {"x-yenc", E::yenc},     {"X-yEnc", E::yenc},
    };
    for (const auto& [value, encoding] : encodings) EXPECT_EQ(mime::transfer_encoding(value), encoding) << value;
}

}  // namespace
