// Zarn text that mail re-encoded, by converters we did not write, inside a mail of the
// same encoding with Japanese text around it: dezarnx decodes every file byte for byte
// and passes the rest through as it came.
#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testing_support;

// How a Shift-JIS text is re-encoded: glibc's iconv from code page 932, or Python's
// shift_jis codec, whose mapping gives kana cell 4 as WAVE DASH.
struct Converter {
    const char* name;
    std::vector<std::string> command;  // reads the file named last, writes stdout
};

const char* const python_recode =
    "import sys; sys.stdout.buffer.write(open(sys.argv[2],'rb').read().decode('shift_jis').encode(sys.argv[1]))";

std::string convert(const Converter& c, const ScratchDir& dir, const std::string& bytes) {
    write_file(dir / "convert.in", bytes);
    std::vector<std::string> argv = c.command;
    argv.push_back(dir / "convert.in");
    RunResult r = run(argv);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    return r.out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

struct Mail {
    std::string text, passed_through;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
};

// Japanese text around the encoded files, re-encoded like them.
Mail make_mail(const Converter& c, const ScratchDir& dir, const std::vector<std::string>& types,
               std::size_t size, unsigned seed, const std::string& line_end) {
    const std::string greeting_sjis =  // 件名: 添付します / 本文です。
        "Subject: \x8C\x8F\x96\xBC: \x93\x59\x95\x74\x82\xB5\x82\xDC\x82\xB7\n\n\x96\x7B\x95\xB6\x82\xC5\x82\xB7\x81\x42\n";
    const std::string closing_sjis = "\x88\xC8\x8F\xE3\n";  // 以上
    auto with_line_end = [&](const std::string& s) {
        std::string out;
        for (char ch : s) ch == '\n' ? out += line_end : out += ch;
        return out;
    };
    Mail mail;
    mail.text = convert(c, dir, with_line_end(greeting_sjis));
    mail.passed_through = mail.text;
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::string name = "f.bin";
        name.insert(1, std::to_string(i));
        std::string bytes = random_bytes(size + i * 7, seed + static_cast<unsigned>(i));
        write_file(dir / name, bytes);
        RunResult enc = run({enzarn_path, "-" + types[i], name}, [&] {
            RunOptions o;
            o.cwd = dir.path();
            return o;
        }());
        std::string zarn = enc.out;
        if (line_end == "\n") zarn = [&] {
            std::string lf;
            for (char ch : zarn) if (ch != '\r') lf += ch;
            return lf;
        }();
        std::string recoded = convert(c, dir, zarn);
        mail.text += recoded;
        mail.passed_through += without_body(recoded);
        mail.files.push_back({name, bytes});
    }
    std::string closing = convert(c, dir, with_line_end(closing_sjis));
    mail.text += closing;
    mail.passed_through += closing;
    return mail;
}

void expect_decoded(const Converter& c, const Mail& mail, const ScratchDir& dir, const std::string& what) {
    ::mkdir((dir / "out").c_str(), 0777);
    write_file(dir / "mail", mail.text);
    RunOptions options;
    options.cwd = dir.path();
    options.stdout_path = dir / "rest";
    RunResult r = run({dezarnx_path, "-O", "out", "mail"}, options);
    EXPECT_EQ(r.status, 0) << c.name << " " << what << "\n" << r.err;
    EXPECT_EQ(r.err.find("should have been"), std::string::npos) << c.name << " " << what << "\n" << r.err;
    for (const auto& [name, bytes] : mail.files) {
        ASSERT_TRUE(file_exists(dir / ("out/" + name))) << c.name << " " << what << " " << name << "\n" << r.err;
        EXPECT_EQ(read_file(dir / ("out/" + name)), bytes) << c.name << " " << what << " " << name;
    }
    EXPECT_EQ(read_file(dir / "rest"), mail.passed_through) << c.name << " " << what;
}

const std::vector<Converter> converters = {
    {"iconv CP932 to UTF-8", {"/usr/bin/iconv", "-f", "CP932", "-t", "UTF-8"}},
    {"iconv CP932 to EUC-JP", {"/usr/bin/iconv", "-f", "CP932", "-t", "EUC-JP"}},
    {"Python shift_jis to UTF-8", {"/usr/bin/env", "python3", "-c", python_recode, "utf-8"}},
    {"Python shift_jis to EUC-JP", {"/usr/bin/env", "python3", "-c", python_recode, "euc_jp"}},
    {"Python shift_jis to ISO-2022-JP", {"/usr/bin/env", "python3", "-c", python_recode, "iso2022_jp"}},
};

// Code page 932 has no ISO-2022-JP form for kana cell 4 (U+FF5E), so iconv carries only
// the kanji types there.
const Converter iconv_iso_2022_jp = {"iconv CP932 to ISO-2022-JP", {"/usr/bin/iconv", "-f", "CP932", "-t", "ISO-2022-JP"}};

TEST(ReencodedMail, EveryTypeThroughEveryConverter) {
    struct Size { std::size_t bytes; unsigned seed; };
    for (const Converter& c : converters) {
        for (Size s : {Size{0, 1}, Size{1, 2}, Size{100, 3}, Size{5000, 4}, Size{70001, 5}}) {
            ScratchDir dir;
            Mail mail = make_mail(c, dir, {"4649", "86~", "24~"}, s.bytes, s.seed, "\r\n");
            expect_decoded(c, mail, dir, std::to_string(s.bytes) + " bytes");
        }
    }
    for (Size s : {Size{1, 6}, Size{3000, 7}}) {
        ScratchDir dir;
        Mail mail = make_mail(iconv_iso_2022_jp, dir, {"4649", "86~"}, s.bytes, s.seed, "\r\n");
        expect_decoded(iconv_iso_2022_jp, mail, dir, std::to_string(s.bytes) + " bytes");
    }
}

TEST(ReencodedMail, LineFeedsOnly) {
    for (const Converter& c : converters) {
        ScratchDir dir;
        Mail mail = make_mail(c, dir, {"24~", "86~"}, 2000, 8, "\n");
        expect_decoded(c, mail, dir, "LF only");
    }
}

// The trailer, the part markers and the header are ASCII in every one of these
// encodings: a file cut into sections by END and BEGIN lines joins up as in Shift-JIS.
TEST(ReencodedMail, SectionsJoinAcrossMarkers) {
    ScratchDir dir;
    std::string bytes = random_bytes(200, 9);
    write_file(dir / "s.bin", bytes);
    RunOptions in_dir;
    in_dir.cwd = dir.path();
    std::vector<std::string> lines = lines_of(run({enzarn_path, "-24~", "s.bin"}, in_dir).out);
    // Header, twelve body lines, then the trailer: a marker pair after the first body line.
    std::string sjis = lines[0] + lines[1] + "END\r\n\x8E\x9F\x82\xCC\x83\x81\x81\x5B\x83\x8B\r\nBEGIN\r\n";
    for (std::size_t i = 2; i < lines.size(); ++i) sjis += lines[i];
    for (const Converter& c : converters) {
        std::string mail = convert(c, dir, sjis);
        write_file(dir / "mail", mail);
        ::mkdir((dir / "out").c_str(), 0777);
        RunOptions options;
        options.cwd = dir.path();
        options.stdout_path = dir / "rest";
        RunResult r = run({dezarnx_path, "-O", "out", "mail"}, options);
        EXPECT_EQ(r.err, "Decoding from mail ...\n[1] s.bin -> out/s.bin\n[3] END\n[5] BEGIN\n[17] ``\nsize 200 bytes\n")
            << c.name;
        EXPECT_EQ(read_file(dir / "out/s.bin"), bytes) << c.name;
        std::remove((dir / "out/s.bin").c_str());
    }
}

// A line is decoded in a re-encoding only when it is wholly cells there; otherwise it
// stays a bad line, reported as today.
TEST(ReencodedMail, LinesThatAreNotWhollyCellsStayBad) {
    ScratchDir dir;
    const std::string ayu = "\xE9\xAE\x8E";      // kanji cell 1 in UTF-8
    const std::string sakana = "\xE9\xAD\x9A";   // 魚, cell 6
    const std::string a_hiragana = "\xE3\x81\x82";  // あ: no cell
    std::string good = ayu + sakana + ayu + sakana;  // the bytes 0x46, 0x46
    std::string mail = "begin 4649 x\n" + good + "\n" + ayu + a_hiragana + "\n" + ayu + "\xB0\xBE" + "\n" +
                       good + "\nend\nsize 4\n";
    write_file(dir / "mail", mail);
    RunOptions options;
    options.cwd = dir.path();
    RunResult r = run({dezarnx_path, "mail"}, options);
    EXPECT_EQ(r.err, "Decoding from mail ...\n[1] x\n[3] " + ayu + a_hiragana + "\n[4] " + ayu +
                         "\xB0\xBE\nsize 4 bytes\n");
    EXPECT_EQ(read_file(dir / "x"), "FFFF");
}

}  // namespace
