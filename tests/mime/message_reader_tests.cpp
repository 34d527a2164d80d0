// The MIME reader over mails written by hand: each line of a mail is tagged with what it
// is in the mail, and each mail with the attachments, the decoded text and the
// notices it gives.
#include "reader_support.hpp"
#include "transfer_decoder_models.hpp"

#include "programs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mime::Notice;
using mime::PartEnd;
using mime::Role;
using mime_testing::Reading;

// Neighbouring lines that share a role. check() joins the chunks into one mail and wants their
// role back for each piece, so a mail and what is expected of it are written as one thing.
struct Chunk {
    Role role;
    std::string text;  // whole lines
};
// In the tables below this marks header blocks, what stands around the parts, and bodies read as
// text. The function can share its name with the namespace text: before :: the language looks only
// for namespaces and types, so text::Piece still finds the namespace.
Chunk text(std::string s) { return {Role::text, std::move(s)}; }
// Boundary lines are structure, and so is a body whose lines are not for reading as they stand:
// encoded text, which is read decoded instead, and the header part of multipart/appledouble.
Chunk structure(std::string s) { return {Role::structure, std::move(s)}; }
Chunk content(std::string s) { return {Role::content, std::move(s)}; }

struct Expected {
    std::string name;
    std::string bytes;
    // cut_off is wanted where the input, the next mailbox message or a missing uuencode end line
    // breaks the file off; unclosed where an outer boundary ends a part before its own multipart
    // has closed.
    PartEnd end = PartEnd::complete;
    std::string type = "";  // checked when given
    std::int64_t line_number = 0;  // checked when given
};

// An expectation left out is still checked here: with no decoded_text or notices given, the mail
// must produce none. In Expected it is the other way round: an empty type or a zero line number is
// not looked at.
struct Case {
    const char* what;
    std::vector<Chunk> mail;
    std::vector<Expected> attachments;
    std::string decoded_text = "";
    std::vector<Notice> notices = {};
};

// The mail through the reader: every piece must get the role of the lines it stands in.
void check(const Case& c) {
    std::string mail;
    std::vector<std::pair<std::size_t, Role>> starts;  // where each chunk starts
    for (const Chunk& chunk : c.mail) {
        starts.emplace_back(mail.size(), chunk.role);
        mail += chunk.text;
    }
    mime_testing::ScannerUu uu;
    mime_testing::Recording events;
    mime::MessageReader reader(events, uu, dezarnx::mail_name_form);
    // start_input() comes before the first piece and end_input() after the last. The results are
    // read only after end_input(), since a part still waiting for its closing boundary is cut off
    // by the end of the input.
    reader.start_input();
    for (const text::Piece& piece : mime_testing::pieces_of(mail)) {
        // The offset is found by subtracting pointers, which works only because the pieces are
        // views into mail itself; mail must stay unchanged while they are in use.
        const std::size_t at = static_cast<std::size_t>(piece.bytes.data() - mail.data());
        Role expected = Role::text;
        // The starts rise, so the last one not beyond the piece wins. With chunks at 0, 70 and 76,
        // a piece at 72 gets the role of the second.
        for (const auto& [start, role] : starts) {
            if (start <= at) expected = role;
        }
        EXPECT_EQ(reader.take(piece), expected) << c.what << ": the piece at line " << piece.line_number << ": "
                                                << piece.bytes.substr(0, 60);
    }
    reader.end_input();
    EXPECT_EQ(events.faults, std::vector<std::string>{}) << c.what;
    // The loop below indexes both lists by one count, so a difference has to stop here. ASSERT
    // returns from check() alone, and the caller goes on with its next case.
    ASSERT_EQ(events.attachments.size(), c.attachments.size()) << c.what;
    for (std::size_t i = 0; i < c.attachments.size(); ++i) {
        const mime_testing::Attachment& got = events.attachments[i];
        const Expected& want = c.attachments[i];
        EXPECT_EQ(got.name, want.name) << c.what;
        EXPECT_EQ(got.bytes, want.bytes) << c.what << ": " << got.name;
        EXPECT_TRUE(got.ended) << c.what << ": " << got.name;
        EXPECT_EQ(got.end, want.end) << c.what << ": " << got.name;
        if (!want.type.empty()) {
            EXPECT_EQ(got.type, want.type) << c.what;
        }
        // The line wanted is the first header line of the part, counted from 1 at the top of the
        // mail. For a part with no name it is also the number in the name it gets, as in
        // part0007.jpg.
        if (want.line_number != 0) {
            EXPECT_EQ(got.line_number, want.line_number) << c.what;
        }
    }
    EXPECT_EQ(events.decoded_text(), c.decoded_text) << c.what;
    std::vector<Notice> notices;
    // Only the kind of each notice is compared, but order and repeats count: two parts of unknown
    // encoding must give two notices.
    for (const auto& n : events.notices) notices.push_back(n.first);
    EXPECT_EQ(notices, c.notices) << c.what;
}

std::string multipart_header(const std::string& boundary, const std::string& subtype = "mixed") {
    return "MIME-Version: 1.0\nContent-Type: multipart/" + subtype + "; boundary=\"" + boundary + "\"\n\n";
}

// The line end before a boundary belongs to the boundary, so an unencoded body loses it: "abc" and
// a line feed give 3 bytes. Where the input breaks off with no boundary after it, it stays
// content.
TEST(MessageReader, Mails) {
    // Left open after the colon: each case adds the encoding and its own line ends, and can put
    // further header fields before the empty line.
    const std::string bin = "Content-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: ";
    // In the 8bit case 254 x and a CR fill a piece of 255, and only the y after it shows that this
    // CR is content. The 254 z and their CR fill a piece too, with the line feed alone in the
    // next; there the boundary follows, and both bytes of the line end are left out. Expected
    // bytes with a zero byte inside are given with a length, 18 in the quoted-printable case,
    // since a string made from a bare literal would stop at the zero.
    const Case cases[] = {
        {"no MIME at all: every line is text",
         {text("From someone Sat Jan  3 01:05:34 1996\nFrom: a\nSubject: b\n\nbegin 644 x\nM86)C\n`\nend\n")},
         {}},
        {"a text part and a base64 attachment",
         {text(multipart_header("XX") + "preamble\n"), structure("--XX\n"), text("Content-Type: text/plain\n\nhello\n"),
          structure("--XX\n"), text(bin + "base64\n\n"), content("AAEC\nAw==\n"), structure("--XX--\n"), text("epilogue\n")},
         {{"a.bin", std::string("\0\1\2\3", 4), PartEnd::complete, "application/octet-stream", 10}}},
        {"quoted-printable binary, soft breaks and hard ones, in a mail of LF",
         {text(multipart_header("b")), structure("--b\n"), text(bin + "quoted-printable\n\n"),
          content("a=0D=0Ab=00=3D=\n=FF\r\nlast line  \n"), structure("--b--\n")},
         {{"a.bin", std::string("a\r\nb\0=\xff\r\nlast line", 18)}}},
        {"quoted-printable in a mail of CR LF: a hard break is the line end as it stands",
         {text("Content-Type: text/plain; name=q.txt\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"),
          content("one=\r\n two\r\nthree\r\n")},
         {{"q.txt", "one two\r\nthree\r\n"}}},
        {"x-uuencode, lines around the file ignored",
         {text(multipart_header("b")), structure("--b\n"), text(bin + "x-uuencode\n\n"),
          content("junk\nbegin 644 h.txt\n,:&5L;&\\@=V]R;&0*\n`\nend\nafter\n"), structure("--b--\n")},
         {{"a.bin", "hello world\n"}}},
        {"x-uuencode without its end line is cut short",
         {text(multipart_header("b")), structure("--b\n"), text(bin + "x-uue\n\n"), content("begin 644 h.txt\n,:&5L;&\\@=V]R;&0*\n"),
          structure("--b--\n")},
         {{"a.bin", "hello world\n", PartEnd::cut_off}}},
        {"8bit: lines longer than a piece, a CR ending a piece, the line end before the boundary",
         {text(multipart_header("b")), structure("--b\r\n"), text(bin + "8bit\r\n\r\n"),
          content(std::string(254, 'x') + "\r" + std::string(10, 'y') + "\r\n" + std::string(254, 'z') + "\r\n"),
          structure("--b--\r\n")},
         {{"a.bin", std::string(254, 'x') + "\r" + std::string(10, 'y') + "\r\n" + std::string(254, 'z')}}},
        {"an attachment with a header and no body",
         {text(multipart_header("b")), structure("--b\n"), text("Content-Disposition: attachment; filename=empty.txt\n\n"),
          structure("--b--\n")},
         {{"empty.txt", ""}}},
        {"a text part with a name is a file; one without is text",
         {text(multipart_header("b")), structure("--b\n"), text("Content-Type: text/plain; name=\"n.txt\"\n\n"),
          content("begin 644 x\nend\n"), structure("--b\n"), text("Content-Type: text/plain\n\nbegin 644 y\n"), structure("--b--\n")},
         {{"n.txt", "begin 644 x\nend"}}},
        {"a part without a name gets one from its line and its type",
         {text(multipart_header("b") + "\n\n"), structure("--b\n"),
          text("Content-Type: image/jpeg\nContent-Transfer-Encoding: base64\n\n"), content("/9j/\n"), structure("--b--\n")},
         {{"part0007.jpg", "\xff\xd8\xff", PartEnd::complete, "image/jpeg", 7}}},
        {"base64 UTF-8 text: its decoded text is read, its lines passed through",
         {text(multipart_header("b")), structure("--b\n"),
          text("Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n\n"),
          structure("44GT44KT44Gr44Gh44GvDQpiZWdpbiA2NDQgeA0KZW5kDQo=\n"), structure("--b--\n")},
         {},
         "こんにちは\r\nbegin 644 x\r\nend\r\n"},
        {"quoted-printable ISO-2022-JP text: the last line ends at the boundary",
         {text(multipart_header("b")), structure("--b\n"),
          text("Content-Type: text/plain; charset=ISO-2022-JP\nContent-Transfer-Encoding: quoted-printable\n\n"),
          structure("=1B$BF|K\\8l$N%F%-%9%H=1B(B\nbegin 644=\n x\nend\n"), structure("--b--\n")},
         {},
         "\x1b$BF|K\\8l$N%F%-%9%H\x1b(B\nbegin 644 x\nend\n"},
        {"an attachment inside a forwarded message",
         {text(multipart_header("outer")), structure("--outer\n"), text("Content-Type: message/rfc822\n\n"),
          text("From: x\n" + multipart_header("inner")), structure("--inner\n"), text(bin + "base64\n\n"), content("eHl6\n"),
          structure("--inner--\n"), structure("--outer--\n")},
         {{"a.bin", "xyz"}}},
        {"multipart/alternative inside multipart/mixed",
         {text(multipart_header("m")), structure("--m\n"), text("Content-Type: multipart/alternative; boundary=a\n\n"),
          structure("--a\n"), text("Content-Type: text/plain\n\nplain\n"), structure("--a\n"), text("Content-Type: text/html\n\n<p>html\n"),
          structure("--a--\n"), structure("--m\n"), text("Content-Type: application/pdf; name=r.pdf\nContent-Transfer-Encoding: base64\n\n"),
          content("JVBERg==\n"), structure("--m--\n")},
         {{"r.pdf", "%PDF"}}},
        {"two attachments of the same name",
         {text(multipart_header("b")), structure("--b\n"), text(bin + "base64\n\n"), content("QQ==\n"), structure("--b\n"),
          text(bin + "base64\n\n"), content("Qg==\n"), structure("--b--\n")},
         {{"a.bin", "A"}, {"a.bin", "B"}}},
        {"the boundary's transport padding, and a boundary that is a prefix of another",
         {text(multipart_header("ab")), structure("--ab \t\n"), text("Content-Type: multipart/mixed; boundary=abc\n\n"),
          structure("--abc\n"), text(bin + "base64\n\n"), content("QQ==\n--abcd\n"), structure("--abc--\n"), structure("--ab--\n")},
         {{"a.bin", "A"}}},
        {"a closing boundary that never comes: cut off at the end of the input",
         {text(multipart_header("b")), structure("--b\n"), text(bin + "base64\n\n"), content("QUJD\nREVG\n")},
         {{"a.bin", "ABCDEF", PartEnd::cut_off}}},
        {"an 8bit part cut off at the end of the input keeps its last line end",
         {text(multipart_header("b")), structure("--b\n"), text(bin + "8bit\n\n"), content("one\ntwo\n")},
         {{"a.bin", "one\ntwo\n", PartEnd::cut_off}}},
        {"an inner multipart closed by the outer boundary",
         {text(multipart_header("o")), structure("--o\n"), text("Content-Type: multipart/mixed; boundary=i\n\n"), structure("--i\n"),
          text(bin + "base64\n\n"), content("QQ==\n"), structure("--o\n"), text(bin + "base64\n\n"), content("Qg==\n"),
          structure("--o--\n")},
         {{"a.bin", "A", PartEnd::unclosed}, {"a.bin", "B"}}},
        {"an input that ends inside the header block of an attachment",
         {text("Content-Type: image/png; name=a.png\nContent-Transfer-Encoding: base64\n")},
         {{"a.png", "", PartEnd::cut_off}}},
        {"a single-part message whose body is an attachment",
         {text("Content-Type: application/zip; name=z.zip\nContent-Transfer-Encoding: base64\n\n"), content("UEsDBA==\n")},
         {{"z.zip", "PK\3\4"}}},
        {"a digest: parts are messages unless they say otherwise",
         {text(multipart_header("d", "digest")), structure("--d\n"), text("\nContent-Type: application/pdf; name=d.pdf\n\n"),
          content("%PDF\n"), structure("--d--\n")},
         {{"d.pdf", "%PDF"}}},
        {"an encoded forwarded message is a file",
         {text(multipart_header("b")), structure("--b\n"), text("Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n"),
          content("RnJvbTogeA==\n"), structure("--b--\n")},
         {{"part0005.eml", "From: x"}}},
        {"a transfer encoding not known here: application/octet-stream, its bytes as they stand",
         {text(multipart_header("b")), structure("--b\n"), text(bin + "baOe64\n\n"), content("H4sI\nAAAA\n"), structure("--b\n"),
          text("Content-Type: text/plain\nContent-Transfer-Encoding: x-gzip64\n\n"), content("H4sI\n"), structure("--b--\n")},
         {{"a.bin", "H4sI\nAAAA", PartEnd::complete, "application/octet-stream"},
          {"part0011.bin", "H4sI", PartEnd::complete, "application/octet-stream", 11}},
         "",
         {Notice::unknown_encoding, Notice::unknown_encoding}},
        {"a part marked as an attachment is a file, named or not, text or not",
         {text(multipart_header("b")), structure("--b\n"), text("Content-Type: text/csv\nContent-Disposition: ATTACHMENT\n\n"),
          content("a,b\n1,2\n"), structure("--b\n"), text("Content-Disposition: attachment; size=3\n\n"), content("abc\n"),
          structure("--b\n"), text("Content-Type: text/plain\nContent-Disposition: inline\n\ninline text\n"), structure("--b--\n")},
         {{"part0005.csv", "a,b\n1,2", PartEnd::complete, "text/csv", 5}, {"part0011.txt", "abc", PartEnd::complete, "text/plain", 11}}},
        {"multipart/appledouble: the header part is no file, the data part is",
         {text(multipart_header("b")), structure("--b\n"), text("Content-Type: multipart/appledouble; boundary=ad\n\n"),
          structure("--ad\n"), text("Content-Type: application/applefile; name=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\n"),
          structure("AAUWBwACAAA=\n"), structure("--ad\n"),
          text("Content-Type: application/pdf; name=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\n"), content("JVBERg==\n"),
          structure("--ad--\n"), structure("--b\n"),
          text("Content-Type: application/applefile; name=single.bin\nContent-Transfer-Encoding: base64\n\n"), content("AAUWAA==\n"),
          structure("--b--\n")},
         {{"a.pdf", "%PDF", PartEnd::complete, "application/pdf"}, {"single.bin", std::string("\0\5\x16\0", 4)}},
         "",
         {Notice::resource_fork_skipped}},
        {"a yEnc part, named or not, is text: its yEnc frames the file",
         {text(multipart_header("b")), structure("--b\n"),
          text(bin + "x-yenc\nContent-Disposition: attachment; filename=y.bin\n\n=ybegin line=128 size=1 name=y.bin\nk\n=yend size=1\n"),
          structure("--b--\n")},
         {}},
        {"a multipart without a usable boundary is text",
         {text("Content-Type: multipart/mixed; boundary=\"\"\n\n--\nContent-Type: image/png\n\nxx\n")},
         {},
         "",
         {Notice::bad_boundary}},
        {"names decoded and cut to their last component",
         {text(multipart_header("b")), structure("--b\n"),
          text("Content-Type: application/octet-stream\nContent-Disposition: attachment;\n filename*=UTF-8''..%2F..%2F%E3%82%BD.txt\n"
               "Content-Transfer-Encoding: base64\n\n"),
          content("QQ==\n"), structure("--b\n"), text(bin + "base64\nContent-Disposition: attachment; filename=\"/\"\n\n"),
          content("Qg==\n"), structure("--b--\n")},
         {{"\x83\x5c.txt", "A"}, {"a.bin", "B"}}},
    };
    // In the last case above, the encoded path is cut to its last component, a katakana letter and
    // .txt, and the letter comes out as 83 5C. 5C is also the code of a backslash, so the name
    // must not be cut at that byte. A filename of "/" leaves nothing after the cut, and the part
    // falls back to the name in its Content-Type, a.bin.
    for (const Case& c : cases) check(c);
}

TEST(MessageReader, Mailboxes) {
    const std::string attachment = "Content-Type: application/octet-stream; name=m.bin\nContent-Transfer-Encoding: ";
    // An input is a mailbox when it opens with a From line. In it a new message needs a blank line
    // and then a From line with a time: "From my point of view" has no time, "From x@y" follows
    // "two" directly, and both stay content. The blank line before a new message, or at the end of
    // the mailbox, is not content, so "last" and two line feeds give "last" and one. A mail that
    // opens in another way is not split, which keeps a patch with its own From line whole.
    const Case cases[] = {
        {"messages after a blank line and a From line with a time; other From lines are content",
         {text("From a@b Sat Jan  3 01:05:34 1996\n" + multipart_header("b")), structure("--b\n"), text(attachment + "base64\n\n"),
          content("QQ==\n"), structure("--b--\n"), text("\nFrom c@d Sun Jan  4 02:05:34 1996\n" + attachment + "8bit\n\n"),
          content("one\n\nFrom my point of view\ntwo\nFrom x@y Mon Jan  5 03:05:34 1996\n\n"),
          text("From e@f Mon Jan  5 03:05:34 1996\nSubject: plain\n\ntext\n\nFrom g@h Tue Jan  6 04:05:34 1996\n" +
               attachment + "8bit\n\n"),
          content("last\n\n")},
         {{"m.bin", "A"}, {"m.bin", "one\n\nFrom my point of view\ntwo\nFrom x@y Mon Jan  5 03:05:34 1996\n"}, {"m.bin", "last\n"}}},
        {"a message cut off by the next one",
         {text("From a@b Sat Jan  3 01:05:34 1996\n" + multipart_header("b")), structure("--b\n"), text(attachment + "base64\n\n"), content("QQ==\n\n"),
          text("From c@d Sun Jan  4 02:05:34 1996\nSubject: x\n\n")},
         {{"m.bin", "A", PartEnd::cut_off}}},
        {"an input that is no mailbox is one message: a From line in it is its text",
         {text("Some prose\n\nContent-Type: image/png\n\nFrom c@d Sun Jan  4 02:05:34 1996\n" + attachment + "base64\n\nQQ==\n")},
         {}},
        {"a saved message is never cut by a From line: prose, or a patch's first line",
         {text(multipart_header("b")), structure("--b\n"), text("Content-Type: text/plain\n\nHours:\n\nFrom 9:00 to 17:00 we are closed.\n"),
          structure("--b\n"), text("Content-Type: text/x-patch; name=\"0001-fix.patch\"\n\n"),
          content("From 3f2a9c1d Mon Sep 17 00:00:00 2001\nSubject: [PATCH] fix\n\n\nFrom 3f2a9c1d Mon Sep 17 00:00:00 2001\n"),
          structure("--b\n"), text(attachment + "base64\n\n"), content("QQ==\n"), structure("--b--\n")},
         {{"0001-fix.patch", "From 3f2a9c1d Mon Sep 17 00:00:00 2001\nSubject: [PATCH] fix\n\n\nFrom 3f2a9c1d Mon Sep 17 00:00:00 2001"},
          {"m.bin", "A"}}},
    };
    for (const Case& c : cases) check(c);
}

TEST(MessageReader, Bounds) {
    // Multiparts 21 deep: the 21st is read as text, and everything in it with it.
    std::vector<Chunk> deep;
    // i runs from 0 to 20, giving 21 headers with boundaries b0 to b20, each nested in the part
    // that the one before opened.
    for (int i = 0; i < 21; ++i) {
        deep.push_back(text("Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n"));
        // The 21st multipart gets no structure line: its boundary is not recognised and stands in
        // the text chunk that follows.
        if (i < 20) deep.push_back(structure("--b" + std::to_string(i) + "\n"));
    }
    deep.push_back(text("--b20\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\nQQ==\n"));
    // Closed from the inside out. The 20 multiparts that were taken up must still know their
    // boundaries after the one that was refused.
    for (int i = 19; i >= 0; --i) deep.push_back(structure("--b" + std::to_string(i) + "--\n"));
    check({"nesting over the bound", deep, {}, "", {Notice::too_deep}});

    // 20 deep is read.
    std::vector<Chunk> twenty;
    for (int i = 0; i < 20; ++i) {
        twenty.push_back(text("Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n"));
        twenty.push_back(structure("--b" + std::to_string(i) + "\n"));
    }
    twenty.push_back(text("Content-Type: image/png; name=deep.png\nContent-Transfer-Encoding: base64\n\n"));
    twenty.push_back(content("QQ==\n"));
    for (int i = 19; i >= 0; --i) twenty.push_back(structure("--b" + std::to_string(i) + "--\n"));
    // No notice is listed, so a too_deep would fail the check; together with the case above this
    // pins the bound from both sides.
    check({"nesting at the bound", twenty, {{"deep.png", "A"}}});

    // This line is 70,011 bytes and comes first. The fields after it must still be found, or h.png
    // would not appear: HeaderBlock leaves out the field that does not fit and keeps later ones
    // that do.
    std::string huge = "X-Filler: " + std::string(70000, 'f') + "\n";
    check({"a header block over the bound",
           {text(huge + "Content-Type: image/png; name=h.png\nContent-Transfer-Encoding: base64\n\n"), content("QQ==\n")},
           {{"h.png", "A"}},
           "",
           {Notice::header_over_bound}});
}

// A base64 body that is one line of megabytes, or of lines of 1000 characters, goes
// through in pieces.
TEST(MessageReader, LongBase64Lines) {
    // 12 MiB is 12,582,912 bytes, a multiple of 3, so its base64 is 16,777,216 characters without
    // padding.
    const std::string bytes = testing_support::random_bytes(12 << 20, 3);
    // A length of 0 stands for one single line. Either way pieces of 255 cut through the groups of
    // four, 255 being 63 groups and 3 characters, so an unfinished group has to be carried into
    // the next piece.
    for (std::size_t line_length : {std::size_t{0}, std::size_t{1000}}) {
        const std::string body = mime::models::base64_encode(bytes, line_length) + "\n";
        const std::string header = "Content-Type: image/png; name=big.png\nContent-Transfer-Encoding: base64\n\n";
        Reading r;
        mime_testing::ScannerUu uu;
        mime::MessageReader reader(r.events, uu, dezarnx::mail_name_form);
        mime_testing::read_input(reader, header + body, r);
        ASSERT_EQ(r.events.attachments.size(), 1u) << line_length;
        // Compared as a truth value: EXPECT_EQ would print both strings, megabytes each, on a
        // failure.
        EXPECT_TRUE(r.events.attachments[0].bytes == bytes) << line_length;
        EXPECT_EQ(r.pass_through, header) << line_length;
    }
}

TEST(MessageReader, DecodedTextIsCutAsTheScannerCutsLines) {
    // 300 bytes without a line end, then a line: pieces of 255 and 45, the line whole;
    // each with the input line its decoded line began on.
    const std::string decoded_text = std::string(300, 'a') + "\nbegin 644 x\n" + "tail";
    const std::string mail = "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\n" +
                             std::string(300, 'a') + "\nbegin=\n 644 x\ntail\n";
    Reading r;
    mime_testing::ScannerUu uu;
    mime::MessageReader reader(r.events, uu, dezarnx::mail_name_form);
    mime_testing::read_input(reader, mail, r);
    const std::vector<mime_testing::TextPiece>& p = r.events.text_pieces;
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].bytes, std::string(255, 'a'));
    EXPECT_TRUE(p[0].at_line_start);
    EXPECT_EQ(p[1].bytes, std::string(45, 'a') + "\n");
    // This flag tells the rest of a long line from a new line, which matters where a line is known
    // by how it begins, as "begin 644 x" is.
    EXPECT_FALSE(p[1].at_line_start);
    EXPECT_EQ(p[0].line_number, 4);
    EXPECT_EQ(p[1].line_number, 4);
    EXPECT_EQ(p[2].bytes, "begin 644 x\n");
    EXPECT_EQ(p[2].line_number, 5);
    // A single-part body ends with its input, and its last line end is content.
    EXPECT_EQ(p[3].bytes, "tail\n");
    // decoded_text stops at "tail", so the line feed of the mail's last line is added; the four
    // pieces joined must give each byte once.
    EXPECT_EQ(r.events.decoded_text(), decoded_text + "\n");
}

}  // namespace
