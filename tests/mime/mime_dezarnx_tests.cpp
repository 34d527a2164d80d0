// MIME mail through dezarnx -m as a user runs it: mails written here line by line, each
// with the files made, their bytes and their names on disk, the reports, the status and
// the pass-through; and mails built by Python's email package, whose files must come out
// as Python reads them.
#include "transfer_decoder_models.hpp"
#include "xx_plain_rules.hpp"
#include "yenc_support.hpp"

#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

const std::string me = dezarnx_path;

std::string b64(const std::string& bytes) { return lf_only(mime::models::base64_encode(bytes, 76)); }

// Quoted-printable: '=', controls, blanks and 8-bit bytes as "=XX", lines of at most 76
// characters joined by soft breaks. In text, each LF (and a CR before it) is a hard break.
std::string qp(const std::string& bytes, bool text_lines = false) {
    std::string text, line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        const auto c = static_cast<unsigned char>(ch);
        if (text_lines && (ch == '\n' || (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))) {
            if (ch == '\n') text += line + "\n", line.clear();
            continue;
        }
        char piece[4] = {ch, '\0'};
        if (c <= ' ' || c == '=' || c >= 0x7F) std::snprintf(piece, sizeof piece, "=%02X", c);
        if (line.size() + std::string_view(piece).size() > 75) {
            text += line + "=\n";
            line.clear();
        }
        line += piece;
    }
    return text + line + "\n";
}

// A mail written piece by piece: what is shown reaches the pass-through, what is hidden
// does not.
class Mail {
public:
    Mail& shown(const std::string& s) { return add(s, true); }
    Mail& hidden(const std::string& s) { return add(s, false); }
    const std::string& text() const { return text_; }
    const std::string& passed() const { return passed_; }
    // The number of the line on which the k-th needle stands.
    int line(const std::string& needle, int k = 1) const {
        std::size_t at = 0;
        for (int i = 0; i < k; ++i) at = text_.find(needle, i == 0 ? 0 : at + 1);
        EXPECT_NE(at, std::string::npos) << needle;
        return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }

private:
    Mail& add(const std::string& s, bool shown) {
        text_ += s;
        if (shown) passed_ += s;
        return *this;
    }
    std::string text_, passed_;
};

// "[line] report": built piece by piece, since g++ 12 warns of an overlap that is not
// there in the same sum written as one expression.
std::string at(int line, const std::string& report) {
    std::string s = "[";
    s += std::to_string(line);
    s += "] ";
    s += report;
    s += '\n';
    return s;
}
std::string size_of(const std::string& bytes) {
    return "size " + std::to_string(bytes.size()) + (bytes.size() > 1 ? " bytes\n" : " byte\n");
}

const std::string head = "From: a@example.org\nSubject: files\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
std::string part_header(const std::string& fields) { return "--b\n" + fields + "\n"; }

struct Case {
    const char* what;
    Mail mail;
    std::vector<std::string> options;
    std::string reports;  // after the input's "Decoding from" line
    int status;
    std::vector<std::pair<std::string, std::string>> files;  // names on disk and bytes, in order
};

void check(const Case& c) {
    ScratchDir dir;
    write_file(dir / "mail", c.mail.text());
    std::vector<std::string> args = {dezarnx_path, "-m"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("mail");
    RunOptions options;
    options.cwd = dir.path();
    const RunResult r = run(args, options);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.err, "Decoding from mail ...\n" + c.reports) << c.what;
    EXPECT_TRUE(r.out == c.mail.passed()) << c.what << ": the pass-through";
    std::vector<std::string> names, expected;
    for (const std::string& name : list_dir(dir.path()))
        if (name != "mail") names.push_back(name);
    for (const auto& [name, bytes] : c.files) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.what;
    for (const auto& [name, bytes] : c.files) {
        if (file_exists(dir / name)) {
            EXPECT_TRUE(read_file(dir / name) == bytes) << c.what << ": " << name;
        }
    }
}

TEST(MimeDezarnx, AttachmentsInEveryTransferEncoding) {
    const std::string a = random_bytes(3000, 1), c = random_bytes(100, 3);
    // A binary that quoted-printable carries with =0D and =0A, and "=" itself.
    const std::string b = random_bytes(500, 2) + "\r\n\r\rx\n\n=" + std::string(1, '\0') + "end";
    Mail m;
    m.shown(head + "preamble\n" + part_header("Content-Type: text/plain\n") + "See the files.\n")
        .shown(part_header("Content-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n"))
        .hidden(b64(a))
        .shown(part_header("Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"q.bin\"\n"
                           "Content-Transfer-Encoding: quoted-printable\n"))
        .hidden(qp(b))
        .shown(part_header("Content-Type: application/octet-stream; name=\"u.bin\"\nContent-Transfer-Encoding: x-uuencode\n"))
        .hidden("begin 644 whatever\n" + uu_body(c) + "`\nend\n")
        .shown("--b--\nepilogue\n");
    const std::string reports = at(m.line("name=\"a.bin\""), "a.bin") + size_of(a) + at(m.line("Content-Type", 4), "q.bin") +
                                size_of(b) + at(m.line("name=\"u.bin\""), "u.bin") + size_of(c);
    check({"base64, quoted-printable and x-uuencode", m, {}, reports, 0, {{"a.bin", a}, {"q.bin", b}, {"u.bin", c}}});
    check({"the same, checked only", m, {"-n"}, reports, 0, {}});
}

// Base64 bodies of many lines, which a block of input holds many of and which go into
// the attachment many lines at once: the same files, reports and pass-through whatever
// the line ends and the line lengths (longer than a piece too), with a line that starts
// with '-' or is empty among them, in a multipart and in a mailbox of single-part
// messages, and the line numbers right in the reports that follow.
TEST(MimeDezarnx, BigBase64BodiesManyLinesAtOnce) {
    const std::string a = random_bytes(300000, 7), b = random_bytes(200001, 8);
    // The lines' ends: LF, CR LF, or either by turns.
    auto ended = [](const std::string& lf_text, int ends) {
        std::string text;
        std::size_t k = 0;
        for (std::size_t at = 0; at < lf_text.size(); ++k) {
            const std::size_t lf = lf_text.find('\n', at);
            text += lf_text.substr(at, lf - at) + (ends == 1 || (ends == 2 && k % 3 == 0) ? "\r\n" : "\n");
            at = lf + 1;
        }
        return text;
    };
    const std::string zarn_file = zarn_text(zarn::type_86, "z.txt", "after the attachment");
    for (std::size_t length : {std::size_t{76}, std::size_t{60}, std::size_t{200}, std::size_t{300}}) {
        for (int ends = 0; ends < 3; ++ends) {
            const std::string what = "lines of " + std::to_string(length) + ", ends " + std::to_string(ends);
            std::string body_a = lf_only(mime::models::base64_encode(a, length));
            // A line that is no base64 (its characters are skipped) and an empty one.
            const std::size_t middle = body_a.find('\n', body_a.size() / 2) + 1;
            body_a.insert(middle, "-\n\n");
            const std::string body_b = lf_only(mime::models::base64_encode(b, length));
            {
                Mail m;
                m.shown(head + part_header("Content-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n"))
                    .hidden(ended(body_a, ends))
                    .shown(part_header("Content-Type: text/plain\n") + zarn_file.substr(0, zarn_file.find("\r\n") + 2))
                    .hidden(zarn_file.substr(zarn_file.find("\r\n") + 2, zarn_file.find("``") - zarn_file.find("\r\n") - 2))
                    .shown(zarn_file.substr(zarn_file.find("``")) + "--b--\n");
                const std::string reports = at(m.line("name=\"a.bin\""), "a.bin") + size_of(a) + at(m.line("begin 86~"), "z.txt") +
                                            at(m.line("``"), "``") + "size 20 bytes\n";
                check({what.c_str(), m, {}, reports, 0, {{"a.bin", a}, {"z.txt", "after the attachment"}}});
            }
            {
                Mail m;
                using Message = std::pair<const char*, const std::string*>;
                for (const auto& [name, body] : {Message{"a.bin", &body_a}, Message{"b.bin", &body_b}}) {
                    m.shown(std::string("From sender@example.com Sat Jan  3 01:05:34 1996\nFrom: a@example.org\n") +
                            "MIME-Version: 1.0\nContent-Type: application/octet-stream; name=\"" + name +
                            "\"\nContent-Transfer-Encoding: base64\n\n")
                        .hidden(ended(*body, ends) + "\n");  // the empty line ends the body
                }
                const std::string reports = at(m.line("From sender"), "a.bin") + size_of(a) + at(m.line("From sender", 2), "b.bin") +
                                            size_of(b);
                check({(what + ", a mailbox").c_str(), m, {}, reports, 0, {{"a.bin", a}, {"b.bin", b}}});
            }
        }
    }
}

// A quoted-printable attachment's body as the reader decodes it, by the model's line
// rule: each line's bytes, and the line end before them unless that line ended soft; the
// last line end belongs to the boundary.
std::string quoted_printable_body(const std::string& text) {
    std::string out, pending;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t cr = lf > at && text[lf - 1] == '\r' ? 1 : 0;
        const mime::models::QpLine line = mime::models::quoted_printable_line(text.substr(at, lf - at - cr));
        out += pending + line.bytes;
        pending = line.soft ? "" : text.substr(lf - cr, cr + 1);
        at = lf + 1;
    }
    return out;
}

// Quoted-printable attachments and encoded text parts, which go many lines at a time: the
// same files, reports and pass-through whatever the line ends, with a line that starts
// with '-' among an attachment's, and a bad line among a text part's full body lines,
// reported at the line its decoded text began on.
TEST(MimeDezarnx, QuotedPrintableAndTextPartsManyLinesAtOnce) {
    const std::string a = random_bytes(300000, 9), z = random_bytes(100000, 10), u = random_bytes(50000, 11);
    std::string body_a = qp(a);
    body_a.insert(body_a.find('\n', body_a.size() / 2) + 1, "-=\n-x\n");
    // Zarn text with a bad line after some full lines, in base64 lines of 57 bytes each.
    std::string text_z = zarn_text(zarn::type_86, "z.txt", z);
    const std::size_t bad_at = text_z.find("\r\n", 20000) + 2;
    text_z.insert(bad_at, "not a body line\r\n");
    const std::string text_u = "begin 644 u.bin\n" + uu_body(u) + "`\nend\n";
    for (const char* end : {"\n", "\r\n"}) {
        auto ended = [&](const std::string& lf_text) {
            std::string text;
            for (std::size_t at = 0; at < lf_text.size();) {
                const std::size_t lf = lf_text.find('\n', at);
                text += lf_text.substr(at, lf - at) + end;
                at = lf + 1;
            }
            return text;
        };
        Mail m;
        m.shown(head + part_header("Content-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: quoted-printable\n"))
            .hidden(ended(body_a))
            .shown(part_header("Content-Type: text/plain\nContent-Transfer-Encoding: base64\n") + ended(b64(text_z)))
            .shown(part_header("Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n") + ended(qp(text_u, true)))
            .shown("--b--\n");
        const int z_first = m.line("Content-Transfer-Encoding: base64") + 2;
        const std::string reports = at(m.line("name=\"a.bin\""), "a.bin") + size_of(quoted_printable_body(ended(body_a))) +
                                    at(z_first, "z.txt") + at(z_first + static_cast<int>(bad_at / 57), "not a body line") +
                                    at(z_first + static_cast<int>(text_z.find("``") / 57), "``") + size_of(z) +
                                    at(m.line("begin=20644=20u.bin"), "u.bin") + size_of(u);
        check({end, m, {}, reports, 0, {{"a.bin", quoted_printable_body(ended(body_a))}, {"u.bin", u}, {"z.txt", z}}});
    }
}

TEST(MimeDezarnx, NamesOfEveryKind) {
    // 日本語.txt in ISO-2022-JP split inside its escape state, across two encoded words and
    // across RFC 2231 sections; ソフト.txt as a Shift_JIS word; 能力.txt raw in a quoted
    // string (its trail bytes 5C are no quoted pairs); names that would leave the
    // directory; a long English name.
    const std::string nihongo_sjis = "\x93\xfa\x96\x7b\x8c\xea.txt", hyouji_sjis = "\x95\x5c\x8e\xa6.txt";
    const std::string soft_sjis = "\x83\x5c\x83\x74\x83\x67.txt", nouryoku_sjis = "\x94\x5c\x97\xcd.txt";
    const std::string word1 = b64("\x1b$BF|"), word2 = b64("K\\8l\x1b(B.txt");
    const std::string binary = "Content-Type: application/octet-stream\n";
    const std::vector<std::string> fields = {
        binary + "Content-Disposition: attachment;\n filename=\"=?ISO-2022-JP?B?" + word1.substr(0, word1.size() - 1) + "?=\n =?ISO-2022-JP?B?" +
            word2.substr(0, word2.size() - 1) + "?=\"\n",
        binary + "Content-Disposition: attachment;\n filename*0*=iso-2022-jp''%1B%24BI%3D;\n filename*1*=%3C%28%1B%28B.txt\n",
        "Content-Type: application/octet-stream; name=\"=?Shift_JIS?B?" + b64(soft_sjis).substr(0, 16) + "?=\"\n",
        binary + "Content-Disposition: attachment; filename=\"" + nouryoku_sjis + "\"\n",
        binary + "Content-Disposition: attachment; filename=\"../../x\"\n",
        binary + "Content-Disposition: attachment; filename=\"..\\\\..\\\\x\"\n",
        binary + "Content-Disposition: attachment; filename=/abs/x\n",
        binary + "Content-Disposition: attachment; filename=\"Quarterly report of the sales department, final version.pdf\"\n",
    };
    Mail m;
    m.shown(head);
    std::vector<std::string> bytes;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        bytes.push_back(random_bytes(10 + i, static_cast<unsigned>(i)));
        m.shown(part_header(fields[i] + "Content-Transfer-Encoding: base64\n")).hidden(b64(bytes[i]));
    }
    m.shown("--b--\n");
    std::string reports;
    const std::vector<std::string> shown = {nihongo_sjis, hyouji_sjis, soft_sjis, nouryoku_sjis, "x", "x -> x.000", "x -> x.001",
                                            "Quarterly report of the sales department, final version.pdf -> Quarterl.pdf"};
    for (std::size_t i = 0; i < fields.size(); ++i) reports += at(m.line("Content-Type: application/octet-stream", static_cast<int>(i) + 1), shown[i]) + size_of(bytes[i]);
    check({"names", m, {}, reports, 0,
           {{nihongo_sjis, bytes[0]}, {hyouji_sjis, bytes[1]}, {soft_sjis, bytes[2]}, {nouryoku_sjis, bytes[3]}, {"x", bytes[4]},
            {"x.000", bytes[5]}, {"x.001", bytes[6]}, {"Quarterl.pdf", bytes[7]}}});
}

TEST(MimeDezarnx, StructuresAroundTheFiles) {
    const std::string a = random_bytes(700, 4), b = random_bytes(800, 5);
    const std::string bin = "Content-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n";
    Mail forwarded;
    forwarded.shown(head + part_header("Content-Type: text/plain\n") + "Forwarding.\n" + part_header("Content-Type: message/rfc822\n") +
                    "From: b@example.org\nSubject: inner\nContent-Type: multipart/mixed; boundary=\"i\"\n\n--i\n" + bin + "\n")
        .hidden(b64(a))
        .shown("--i--\n--b--\n");
    Mail alternative;
    alternative
        .shown(head + part_header("Content-Type: multipart/alternative; boundary=\"alt\"\n") + "--alt\nContent-Type: text/plain\n\nplain\n" +
               "--alt\nContent-Type: text/html\n\n<p>html</p>\n--alt--\n" + part_header("Content-Type: image/png\nContent-Transfer-Encoding: base64\n"))
        .hidden(b64(a))
        .shown("--b--\n");
    // The same name twice: a numbered name; the same bytes again: removed as a copy.
    Mail same_name;
    same_name.shown(head + part_header(bin)).hidden(b64(a)).shown(part_header(bin)).hidden(b64(b)).shown(part_header(bin)).hidden(b64(a)).shown("--b--\n");
    Mail mailbox;
    for (int i = 0; i < 3; ++i) {
        mailbox.shown("From a@example.org Sat Jan  3 01:0" + std::to_string(i) + ":34 1996\n" + head + part_header(bin)).hidden(b64(i == 1 ? b : a)).shown("--b--\n\n");
    }
    const int png = alternative.line("image/png");
    char png_name[32];
    std::snprintf(png_name, sizeof png_name, "part%04d.png", png);
    for (const Case& c : {
             Case{"an attachment inside a forwarded message", forwarded, {}, at(forwarded.line(bin), "a.bin") + size_of(a), 0, {{"a.bin", a}}},
             Case{"multipart/alternative inside multipart/mixed", alternative, {}, at(png, png_name) + size_of(a), 0, {{png_name, a}}},
             Case{"two attachments of one name, and a copy", same_name, {},
                  at(same_name.line(bin, 1), "a.bin") + size_of(a) + at(same_name.line(bin, 2), "a.bin -> a.000") + size_of(b) +
                      at(same_name.line(bin, 3), "a.bin -> a.001") + size_of(a) + me + ": `a.001' and `a.bin' are the same, `a.001' is deleted.\n",
                  0, {{"a.bin", a}, {"a.000", b}}},
             Case{"a mailbox of several messages", mailbox, {},
                  at(mailbox.line(bin, 1), "a.bin") + size_of(a) + at(mailbox.line(bin, 2), "a.bin -> a.000") + size_of(b) +
                      at(mailbox.line(bin, 3), "a.bin -> a.001") + size_of(a) + me + ": `a.001' and `a.bin' are the same, `a.001' is deleted.\n",
                  0, {{"a.bin", a}, {"a.000", b}}},
         }) {
        check(c);
    }
}

// Zarn text inside text parts: a base64 part in UTF-8 and a quoted-printable part in
// ISO-2022-JP. Their lines pass through as they are; the files come out of the text.
TEST(MimeDezarnx, ZarnTextInsideTextParts) {
    ScratchDir dir;
    const std::string one = random_bytes(2000, 6), two = random_bytes(1500, 7);
    write_file(dir / "z1.bin", one);
    write_file(dir / "z2.bin", two);
    RunOptions in_dir;
    in_dir.cwd = dir.path();
    const RunResult z1 = run({enzarn_path, "-86~", "z1.bin"}, in_dir), z2 = run({enzarn_path, "-4649", "z2.bin"}, in_dir);
    ASSERT_EQ(z1.status + z2.status, 0);
    const std::string utf8 = iconv_convert("本文です。\r\n", "UTF-8", "CP932").value() + z1.out;
    const auto in_utf8 = iconv_convert(utf8, "CP932", "UTF-8");
    const auto in_jis = iconv_convert(z2.out + iconv_convert("以上\r\n", "UTF-8", "CP932").value(), "CP932", "ISO-2022-JP");
    ASSERT_TRUE(in_utf8 && in_jis);
    const std::string mail = head + part_header("Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n") + b64(*in_utf8) +
                             part_header("Content-Type: text/plain; charset=ISO-2022-JP\nContent-Transfer-Encoding: quoted-printable\n") +
                             qp(*in_jis, true) + "--b--\n";
    ::unlink((dir / "z1.bin").c_str());
    ::unlink((dir / "z2.bin").c_str());
    write_file(dir / "mail", mail);
    const RunResult r = run({dezarnx_path, "-m", "mail"}, in_dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == mail) << "the encoded lines pass through as they are";
    EXPECT_TRUE(read_file(dir / "z1.bin") == one);
    EXPECT_TRUE(read_file(dir / "z2.bin") == two);
    EXPECT_NE(r.err.find("] z1.bin\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("size 1500 bytes\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("should have been"), std::string::npos) << r.err;
}

// yEnc and xxencode in parts: an x-yenc part names its file in its own yEnc header; an
// x-uuencode part and a plain text part may hold xxencode.
TEST(MimeDezarnx, YencAndXxencodeInParts) {
    const std::string y = random_bytes(5000, 13), x = random_bytes(300, 14), t = random_bytes(100, 15);
    const std::string ybody = yenc_testing::one_part("y.bin", y);
    Mail m;
    m.shown(head + part_header("Content-Type: application/octet-stream; name=\"mime.bin\"\nContent-Transfer-Encoding: x-yenc\n"))
        .shown(ybody.substr(0, ybody.find('\n') + 1))
        .hidden(ybody.substr(ybody.find('\n') + 1, ybody.find("=yend") - ybody.find('\n') - 1))
        .shown(ybody.substr(ybody.find("=yend")))
        .shown(part_header("Content-Type: application/octet-stream; name=\"x.bin\"\nContent-Transfer-Encoding: x-uuencode\n"))
        .hidden("begin 644 x.bin\n" + xx_plain::encode(x) + "end\n")
        .shown(part_header("Content-Type: text/plain\n") + "begin 644 t.bin\n")
        .hidden(xx_plain::encode(t))
        .shown("end\n--b--\n");
    check({"yEnc and xxencode in parts", m, {},
           at(m.line("=ybegin"), "y.bin") + size_of(y) + at(m.line("name=\"x.bin\""), "x.bin") + size_of(x) + at(m.line("begin 644 t.bin"), "t.bin") +
               size_of(t),
           0, {{"y.bin", y}, {"x.bin", x}, {"t.bin", t}}});
}

// A file found in a text part goes on past an attachment, in the next text part. The
// header lines of the parts between are read as text, as without -m: bad lines of it.
TEST(MimeDezarnx, AnAttachmentDoesNotDisturbAFileUnderWay) {
    const std::string t = random_bytes(90, 8), a = random_bytes(50, 9);
    const std::string body = uu_body(t);
    const std::size_t half = body.find('\n') + 1;
    const std::string attachment = "Content-Type: application/octet-stream; name=\"a.bin\"";
    Mail m;
    m.shown(head + part_header("Content-Type: text/plain\n") + "begin 644 t.bin\n")
        .hidden(body.substr(0, half))
        .shown(part_header(attachment + "\nContent-Transfer-Encoding: base64\n"))
        .hidden(b64(a))
        .shown(part_header("Content-Type: text/plain\n"))
        .hidden(body.substr(half) + "`\n")
        .shown("end\n--b--\n");
    const int second = m.line(body.substr(half, 10));
    check({"a file under way", m, {},
           at(m.line("begin 644"), "t.bin") + at(m.line(attachment), attachment) + at(m.line(attachment), "a.bin") + size_of(a) + at(second - 1, "") +
               size_of(t),
           0, {{"t.bin", t}, {"a.bin", a}}});
}

TEST(MimeDezarnx, BrokenMail) {
    const std::string a = random_bytes(300, 10);
    const std::string bin = "Content-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n";
    Mail cut;
    cut.shown(head + part_header(bin)).hidden(b64(a));
    Mail garbage;
    const std::string noisy = "!!" + b64(a).insert(40, "\x01\xff*?") + "\n\t ~\n";
    garbage.shown(head + part_header(bin)).hidden(noisy).shown("--b--\n");
    Mail broken_qp;
    broken_qp.shown(head + part_header("Content-Type: text/plain; name=q.txt\nContent-Transfer-Encoding: quoted-printable\n"))
        .hidden("a=ZZb=4\n=\n=3\n")
        .shown("--b--\n");
    Mail deep;
    deep.shown("Content-Type: multipart/mixed; boundary=\"d0\"\n\n");
    for (int i = 1; i <= 21; ++i) deep.shown("--d" + std::to_string(i - 1) + "\nContent-Type: multipart/mixed; boundary=\"d" + std::to_string(i) + "\"\n\n");
    Mail unknown;
    unknown.shown(head + part_header("Content-Type: application/octet-stream\nContent-Transfer-Encoding: baOe64\n")).hidden("SGVsbG8=\n").shown("--b--\n");
    const std::string cut_reports = at(cut.line("Content-Type: application"), "a.bin");
    const std::string nothing_found = "no encoded file found.\n";
    for (const Case& c : {
             Case{"a part cut off by the end of the input", cut, {}, cut_reports + output_deleted, 4, {}},
             Case{"the same, kept", cut, {"-k"}, cut_reports + output_kept, 4, {{"a.bin", a}}},
             Case{"garbage in base64 is skipped", garbage, {}, at(garbage.line("Content-Type: application"), "a.bin") + size_of(a), 0, {{"a.bin", a}}},
             Case{"broken quoted-printable escapes stay as they are", broken_qp, {}, at(broken_qp.line("Content-Type: text"), "q.txt") + "size 10 bytes\n", 0,
                  {{"q.txt", "a=ZZb=4\n=3"}}},
             Case{"nesting over the bound", deep, {}, at(deep.line("boundary=\"d20\""), "a multipart nested more than 20 deep: read as text") + nothing_found, 0, {}},
             Case{"a transfer encoding not known here: its bytes as they stand", unknown, {},
                  at(unknown.line("Content-Type: application"),
                     "a transfer encoding not known here: written as application/octet-stream, its bytes as they stand") +
                      at(unknown.line("Content-Type: application"), "part0007.bin") + "size 8 bytes\n",
                  0, {{"part0007.bin", "SGVsbG8="}}},
         }) {
        check(c);
    }
}

// The shapes real clients send that lost or misnamed files: a From line in a saved
// message, a nameless text part marked as an attachment, a bounce whose returned message
// was cut at a size limit, an AppleDouble pair, a name written raw in ISO-2022-JP.
TEST(MimeDezarnx, TheMailRealClientsSend) {
    const std::string a = random_bytes(600, 21), pdf = "%PDF-1.4\n" + random_bytes(3000, 22);
    const std::string bin = "Content-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n";
    const std::string patch = "From 3f2a9c1d Mon Sep 17 00:00:00 2001\nFrom: Dev <dev@example.org>\nSubject: [PATCH] fix\n\n---\n x | 1 +\n";
    Mail from_lines;
    from_lines.shown(head + part_header("Content-Type: text/plain\n") + "Opening hours:\n\nFrom 9:00 to 17:00 the office is closed.\n")
        .shown(part_header("Content-Type: text/x-patch; name=\"0001-fix.patch\"\nContent-Disposition: attachment; filename=\"0001-fix.patch\"\n"))
        .hidden(patch)
        .shown(part_header(bin))
        .hidden(b64(a))
        .shown("--b--\n");
    Mail csv;
    csv.shown(head + part_header("Content-Type: text/csv; charset=us-ascii\nContent-Disposition: attachment\n")).hidden("id,total\n1,250\n").shown("--b--\n");
    char csv_name[32];
    std::snprintf(csv_name, sizeof csv_name, "part%04d.csv", csv.line("text/csv"));
    // The returned message's multipart never closes: the report's boundary ends it.
    const std::string pdf_body = b64(pdf);
    const std::string cut_body = pdf_body.substr(0, pdf_body.find('\n', pdf_body.size() / 2) + 1);
    Mail bounce;
    bounce.shown("From: MAILER-DAEMON@example.org\nMIME-Version: 1.0\nContent-Type: multipart/report; report-type=delivery-status; boundary=\"r\"\n\n")
        .shown("--r\nContent-Type: text/plain\n\nThe message was too large.\n--r\nContent-Type: message/rfc822\n\n")
        .shown("From: a@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"i\"\n\n--i\n")
        .shown("Content-Type: application/pdf; name=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\n")
        .hidden(cut_body)
        .shown("--r--\n");
    // Whole lines of 76 characters: 57 bytes each.
    const std::string cut_pdf = pdf.substr(0, 57 * static_cast<std::size_t>(std::count(cut_body.begin(), cut_body.end(), '\n')));
    Mail appledouble;
    appledouble.shown(head + part_header("Content-Type: multipart/appledouble; boundary=\"ad\"\n"))
        .shown("--ad\nContent-Type: application/applefile; name=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\n" + b64(random_bytes(58, 23)))
        .shown("--ad\nContent-Type: application/pdf; name=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\n")
        .hidden(pdf_body)
        .shown("--ad--\n--b--\n");
    const std::string mitsumorisho = "\x8c\xa9\x90\xcf\x8f\x91.pdf";  // 見積書.pdf
    Mail raw_jis;
    raw_jis.shown(head + part_header("Content-Type: application/pdf; name=\"\x1b$B8+@Q=q\x1b(B.pdf\"\nContent-Transfer-Encoding: base64\n"))
        .hidden(pdf_body)
        .shown("--b--\n");
    const int bounce_pdf = bounce.line("name=\"a.pdf\"");
    for (const Case& c : {
             Case{"From lines in a saved message", from_lines, {},
                  at(from_lines.line("text/x-patch"), "0001-fix.patch -> 0001-fix.pat") + size_of(patch.substr(0, patch.size() - 1)) +
                      at(from_lines.line(bin), "a.bin") + size_of(a),
                  0, {{"0001-fix.pat", patch.substr(0, patch.size() - 1)}, {"a.bin", a}}},
             Case{"a text part marked as an attachment, without a name", csv, {}, at(csv.line("text/csv"), csv_name) + "size 14 bytes\n", 0,
                  {{csv_name, "id,total\n1,250"}}},
             Case{"a bounce cut at the size limit", bounce, {}, at(bounce_pdf, "a.pdf") + output_deleted, 4, {}},
             Case{"the same, kept", bounce, {"-k"}, at(bounce_pdf, "a.pdf") + output_kept, 4, {{"a.pdf", cut_pdf}}},
             Case{"an AppleDouble pair", appledouble, {},
                  at(appledouble.line("application/applefile"), "the resource fork of an AppleDouble file (application/applefile): not written") +
                      at(appledouble.line("application/pdf"), "a.pdf") + size_of(pdf),
                  0, {{"a.pdf", pdf}}},
             Case{"a name written raw in ISO-2022-JP", raw_jis, {}, at(raw_jis.line("application/pdf"), mitsumorisho) + size_of(pdf), 0,
                  {{mitsumorisho, pdf}}},
         }) {
        check(c);
    }
}

// A file that cannot be written to its end ends the run with status 3; the part written
// is deleted, or kept with -k.
TEST(MimeDezarnx, AnOutputThatCannotBeWritten) {
    const std::string a = random_bytes(300000, 12);
    const std::string mail = head + part_header("Content-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n") +
                             b64(a) + "--b--\n";
    for (const bool keep : {false, true}) {
        ScratchDir dir;
        write_file(dir / "mail", mail);
        RunOptions options;
        options.cwd = dir.path();
        options.file_size_limit = 100000;
        std::vector<std::string> args = {dezarnx_path, "-m", "mail"};
        if (keep) args.insert(args.begin() + 1, "-k");
        const RunResult r = run(args, options);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "Decoding from mail ...\n[7] a.bin\n" + cant(me, "write", "a.bin", EFBIG) + (keep ? output_kept : output_deleted));
        EXPECT_EQ(file_exists(dir / "a.bin"), keep);
        if (keep) {
            EXPECT_TRUE(read_file(dir / "a.bin") == a.substr(0, 100000)) << "the bytes that could be written stay";
        }
    }
}

// A message sent in three fragments (message/partial): an attachment in a multipart,
// split at line ends.
struct Split {
    std::string bytes = random_bytes(3000, 11);
    std::string enclosed_header = "Subject: the whole\nMessage-ID: <whole@example.com>\nMIME-Version: 1.0\n"
                                  "Content-Type: multipart/mixed; boundary=\"b\"\n\n";
    std::string body = "--b\nContent-Type: application/octet-stream; name=\"p.bin\"\nContent-Transfer-Encoding: base64\n\n" + b64(bytes) + "--b--\n";
    // The whole as it is read once joined: the enclosing fields of fragment 1 but those of
    // the enclosed message, then the enclosed message's.
    std::string joined = "From: sender@example.com\nTo: you@example.com\n" + enclosed_header + body;

    std::string fragment(unsigned n, bool total_on_all) const {
        const std::string whole = enclosed_header + body;
        const std::size_t first = whole.find('\n', 1200) + 1, second = whole.find('\n', 2600) + 1;
        const std::string bodies[] = {whole.substr(0, first), whole.substr(first, second - first), whole.substr(second)};
        return "From: sender@example.com\nTo: you@example.com\nSubject: the whole (" + std::to_string(n) +
               "/3)\nMIME-Version: 1.0\nContent-Type: message/partial; id=\"split@example.com\"; number=" + std::to_string(n) +
               (total_on_all || n == 3 ? "; total=3" : "") + "\n\n" + bodies[n - 1];
    }
    std::string in_mailbox(unsigned n, bool total_on_all) const {
        return "From sender@example.com Sat Jan  3 01:0" + std::to_string(n) + ":34 1996\n" + fragment(n, total_on_all) + "\n";
    }
};

TEST(MimeDezarnx, MessagesSentInFragments) {
    const Split m;
    Mail joined;
    joined.shown(m.joined);
    const int part = joined.line("name=\"p.bin\"");
    const std::string decoding_joined = "Decoding from `split@example.com', joined from 3 fragments ...\n";
    const std::string missing_2 = me + ": message `split@example.com': fragment 2 of 3 never came, nothing is written.\n";
    const std::string missing_last = me + ": message `split@example.com': its last fragment never came, nothing is written.\n";
    struct Run {
        const char* what;
        std::vector<std::string> inputs;
        std::vector<std::string> options;
        std::string err;
        int status;
        std::vector<std::string> files;  // all that is left in the directory besides the inputs
    } runs[] = {
        {"in order in one mailbox, the total on all", {m.in_mailbox(1, true) + m.in_mailbox(2, true) + m.in_mailbox(3, true)}, {},
         "Decoding from in1 ...\n" + decoding_joined + at(part, "p.bin") + size_of(m.bytes), 0, {"p.bin"}},
        {"out of order across inputs, the total on the last only", {m.fragment(3, false), m.fragment(1, false), m.fragment(2, false)}, {"-O", "out"},
         "Decoding from in1 ...\nDecoding from in2 ...\nDecoding from in3 ...\n" + decoding_joined + at(part, "p.bin -> out/p.bin") + size_of(m.bytes), 0,
         {"out/", "out/p.bin"}},
        {"checked only", {m.fragment(2, true), m.fragment(3, true), m.fragment(1, true)}, {"-n", "-O", "out"},
         "Decoding from in1 ...\nDecoding from in2 ...\nDecoding from in3 ...\n" + decoding_joined + at(part, "p.bin") + size_of(m.bytes), 0, {}},
        {"the middle one missing", {m.fragment(1, false), m.fragment(3, false)}, {"-O", "out"},
         "Decoding from in1 ...\nDecoding from in2 ...\n" + missing_2, 4, {"out/"}},
        {"the last one missing, which says the total", {m.fragment(2, false), m.fragment(1, false)}, {},
         "Decoding from in1 ...\nDecoding from in2 ...\n" + missing_last, 4, {}},
    };
    for (const Run& c : runs) {
        ScratchDir dir;
        std::vector<std::string> args = {dezarnx_path, "-m"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string all;
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            write_file(dir / ("in" + std::to_string(i + 1)), c.inputs[i]);
            args.push_back("in" + std::to_string(i + 1));
            all += c.inputs[i];
        }
        RunOptions options;
        options.cwd = dir.path();
        const RunResult r = run(args, options);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_TRUE(r.out == all) << c.what << ": the fragments pass through as they are";
        // Nothing else is left: the fragments waited in temporary files, now removed.
        std::vector<std::string> left;
        for (const std::string& name : list_dir(dir.path())) {
            if (name.starts_with("in")) continue;
            left.push_back(name == "out" ? "out/" : name);
            if (name == "out")
                for (const std::string& inner : list_dir(dir / "out")) left.push_back("out/" + inner);
        }
        EXPECT_EQ(left, c.files) << c.what;
        for (const std::string& f : c.files) {
            if (!f.ends_with("/")) {
                EXPECT_TRUE(read_file(dir / f) == m.bytes) << c.what;
            }
        }
    }
}

// Inputs in a scratch directory, dezarnx -m over them: the result, and every name left
// in the directory but the inputs.
struct Outcome {
    RunResult result;
    std::vector<std::string> left;
};
Outcome run_on(const std::vector<std::string>& inputs, std::vector<std::string> args = {}, RunOptions options = {}) {
    ScratchDir dir;
    args.insert(args.begin(), {dezarnx_path, "-m"});
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        write_file(dir / ("in" + std::to_string(i + 1)), inputs[i]);
        args.push_back("in" + std::to_string(i + 1));
    }
    options.cwd = dir.path();
    Outcome o{run(args, options), {}};
    for (const std::string& name : list_dir(dir.path()))
        if (!name.starts_with("in")) o.left.push_back(name);
    return o;
}

// A message of one fragment, id and total given, holding one attachment.
std::string fragment_of(const std::string& id, unsigned number, unsigned total, const std::string& body) {
    return "From a Sat Jan  3 01:05:34 1996\nContent-Type: message/partial; id=\"" + id + "\"; number=" + std::to_string(number) +
           "; total=" + std::to_string(total) + "\n\n" + body + "\n";
}

// Messages in fragments past the store's bounds, sent again, or that cannot be written:
// a message whole is never lost, one that cannot be is reported with its id, a failed
// write is one, and no temporary file is left.
TEST(MimeDezarnx, FragmentsPastBoundsSentAgainOrUnwritable) {
    const std::string bin = "Content-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n\n";
    {
        // More messages of one fragment than the store holds fragments.
        std::string mailbox;
        const unsigned messages = 1100;
        for (unsigned i = 0; i < messages; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%04u.bin", i);
            std::string body = "Content-Type: application/octet-stream; name=\"";
            body += name;
            body += "\"\nContent-Transfer-Encoding: base64\n\n";
            body += b64(name);
            std::string id = "m";
            id += std::to_string(i);
            mailbox += fragment_of(id, 1, 1, body);
        }
        const Outcome o = run_on({mailbox});
        EXPECT_EQ(o.result.status, 0) << o.result.err.substr(o.result.err.size() - std::min<std::size_t>(o.result.err.size(), 300));
        EXPECT_EQ(o.left.size(), messages);
        EXPECT_EQ(o.result.err.find("never"), std::string::npos);
    }
    const Split m;
    const std::string garbage = "From: sender@example.com\nContent-Type: message/partial; id=\"split@example.com\"; number=1\n\ngarbage\n";
    const std::string joined = "Decoding from `split@example.com', joined from 3 fragments ...\n";
    Mail whole;
    whole.shown(m.joined);
    const std::string file_reports = at(whole.line("name=\"p.bin\""), "p.bin") + size_of(m.bytes);
    const std::string first = m.in_mailbox(1, true);
    const int garbage_line = 1 + static_cast<int>(std::count(first.begin(), first.end(), '\n'));
    const std::string long_id_report = "message `" + std::string(255, 'i') +
                                       "...': fragment 1 is past what is kept (1024 fragments waiting, ids of 255 bytes), nothing of the message is written";
    struct Run {
        const char* what;
        std::vector<std::string> inputs;
        std::string err;
        int status;
        bool written;  // p.bin
    } runs[] = {
        {"a fragment sent again after its message was joined", {m.fragment(1, true), m.in_mailbox(2, true) + m.in_mailbox(3, true), m.fragment(2, true)},
         "Decoding from in1 ...\nDecoding from in2 ...\n" + joined + file_reports + "Decoding from in3 ...\n", 0, true},
        {"a fragment sent again with other bytes: the first copy is kept",
         {m.in_mailbox(1, true) + "From a Sat Jan  3 01:09:34 1996\n" + garbage + "\n" + m.in_mailbox(2, true) + m.in_mailbox(3, true)},
         "Decoding from in1 ...\n" + at(garbage_line, "message `split@example.com': fragment 1 came again with other bytes, the first copy is kept") +
             joined + file_reports,
         0, true},
        {"an id past the bound", {fragment_of(std::string(300, 'i'), 1, 1, bin + "QQ==\n")},
         "Decoding from in1 ...\n" + at(1, long_id_report),
         4, false},
    };
    for (const Run& c : runs) {
        const Outcome o = run_on(c.inputs);
        EXPECT_EQ(o.result.status, c.status) << c.what;
        EXPECT_EQ(o.result.err, c.err) << c.what;
        EXPECT_EQ(o.left, c.written ? std::vector<std::string>{"p.bin"} : std::vector<std::string>{}) << c.what;
    }

    // A fragment that cannot be written, or whose temporary file cannot be made, is an
    // output that failed.
    RunOptions small;
    small.file_size_limit = 1000;
    const Outcome limited = run_on({m.fragment(1, true)}, {}, small);
    EXPECT_EQ(limited.result.status, 3);
    EXPECT_TRUE(limited.result.err.starts_with("Decoding from in1 ...\n" + me + ": can't write `.zarn-tmp.")) << limited.result.err;
    EXPECT_NE(limited.result.err.find("'. (" + std::string(std::strerror(EFBIG)) + ")\n"), std::string::npos) << limited.result.err;
    EXPECT_EQ(limited.left, std::vector<std::string>{});
    RunOptions no_tmpdir;
    no_tmpdir.env = {"TMPDIR=/nonexistent"};
    const Outcome nowhere = run_on({m.fragment(1, true)}, {"-n"}, no_tmpdir);
    EXPECT_EQ(nowhere.result.status, 3);
    EXPECT_EQ(nowhere.result.err, "Decoding from in1 ...\n" + cant(me, "make", "/nonexistent/", ENOENT));
    EXPECT_TRUE(nowhere.result.out == m.fragment(1, true)) << "passed over, the run goes on: " << nowhere.result.out;
}

// A message joined at the end of an input is read before the next input, with a file
// under way of its own: the file the input left open goes on into the next input.
TEST(MimeDezarnx, AJoinedMessageLeavesTheFileUnderWayAlone) {
    const std::string j = random_bytes(200, 31), z = random_bytes(900, 32);
    const std::string zarn_file = zarn_text(zarn::type_86, "z.bin", z);
    const std::size_t half = zarn_file.find("\r\n", zarn_file.size() / 2) + 2;
    const std::string first = "From a Sat Jan  3 01:05:34 1996\nContent-Type: message/partial; id=\"j\"; number=1; total=1\n\n"
                              "Subject: inner\n\nbegin 644 j.bin\n" + uu_body(j) + "`\nend\n\n"
                              "From b Sat Jan  3 01:06:34 1996\nSubject: a file in two inputs\n\n" + zarn_file.substr(0, half);
    ScratchDir dir;
    write_file(dir / "in1", first);
    write_file(dir / "in2", zarn_file.substr(half));
    RunOptions options;
    options.cwd = dir.path();
    const RunResult r = run({dezarnx_path, "-m", "in1", "in2"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("deleted"), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(dir / "j.bin") == j);
    EXPECT_TRUE(read_file(dir / "z.bin") == z);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
constexpr bool address_sanitizer = __has_feature(address_sanitizer);
#else
constexpr bool address_sanitizer = false;
#endif

// The reports of messages that lack fragments are made as they are walked: 1,024 ids, each
// lacking 9,999 numbers, in a few megabytes, and nothing left behind.
TEST(MimeDezarnx, MissingFragmentsReportedInLittleMemory) {
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory: no address space limit fits";
    const std::size_t ids = 1024;  // as many as the store keeps
    std::string mailbox;
    for (std::size_t i = 0; i < ids; ++i) {
        std::string id = "m";
        id += std::to_string(i);
        mailbox += fragment_of(id, 10000, 10000, "x\n");
    }
    RunOptions limited;
    limited.address_space_limit = 30L << 20;
    const Outcome o = run_on({mailbox}, {}, limited);
    EXPECT_EQ(o.result.status, 4) << o.result.err.substr(0, 300);
    EXPECT_EQ(static_cast<std::size_t>(std::count(o.result.err.begin(), o.result.err.end(), '\n')), 1 + ids);
    EXPECT_NE(o.result.err.find(me + ": message `m1023': fragments 1-9999 of 10000 never came, nothing is written.\n"), std::string::npos);
    EXPECT_EQ(o.left, std::vector<std::string>{});
}

// Mails of Python's email package: every file Python finds, with Python's bytes.
TEST(MimeDezarnx, TheFilesPythonFinds) {
    ScratchDir dir;
    const RunResult made = run({"/usr/bin/python3", ZARN_PYTHON_MAILS, dir.path()});
    ASSERT_EQ(made.status, 0) << made.err;
    std::size_t files = 0;
    for (const std::string& eml : list_dir(dir.path())) {
        if (!eml.ends_with(".eml")) continue;
        std::vector<std::string> expected, got;
        std::istringstream parts(read_file(dir / (eml.substr(0, eml.size() - 4) + ".parts")));
        for (std::string line; std::getline(parts, line);) {
            std::istringstream fields(line);
            std::string kind, name, type, hex;
            fields >> kind >> name >> type >> hex;
            if (kind != "file") continue;
            std::string bytes;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            expected.push_back(bytes);
        }
        // Its base64 text holds "begin 644 x" and "end": a uuencoded file that Python does not look for.
        if (eml == "text_parts.eml") expected.push_back("");
        const std::string out = dir / ("out-" + eml);
        const RunResult r = run({dezarnx_path, "-m", "-O", out, dir / eml});
        EXPECT_EQ(r.status, 0) << eml << "\n" << r.err;
        // A file with the bytes of one before it is removed as a copy.
        for (const std::string& name : list_dir(out)) got.push_back(read_file(out + "/" + name));
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_TRUE(got == expected) << eml;
        files += got.size();
    }
    EXPECT_GT(files, 20u);
}

}  // namespace
