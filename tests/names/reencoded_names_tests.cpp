// Header names in text that mail re-encoded: what tells their encoding (the header line
// itself, or the file's first body line), and what tells nothing, end to end.
#include "programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace testing_support;

// 写真.jpg, and the 86~ body of "abc", as Shift-JIS, EUC-JP, UTF-8 and ISO-2022-JP give them.
const std::string name_sjis = "\x8e\xca\x90^.jpg", name_euc = "\xbc\xcc\xbf\xbf.jpg", name_utf8 = "写真.jpg";
const std::string name_iso = "\x1b$B<L??\x1b(B.jpg";
const std::string cells_sjis = "\xe9\xba\xe9\xb8\x8d\xf8\xe9\xc5", cells_euc = "\xf2\xbc\xf2\xba\xba\xfa\xf2\xc7";
const std::string cells_utf8 = "\xe9\xae\x97\xe9\xae\x91\xe9\xae\xad\xe9\xaf\x92";

std::string zarn_text(const std::string& token, const std::string& name, const std::string& body) {
    return "begin " + token + " " + name + "\r\n" + body + "``\r\nend\r\nsize " + (body.size() > 2 ? "3" : "0") + "\r\n";
}

TEST(ReencodedNames, WhatTellsTheEncodingOfAName) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> options;
        std::string report;  // after "Decoding from ...", in a UTF-8 locale
        std::string file;    // in a UTF-8 locale
        std::string file_in_c;
    };
    const std::string mail = "MIME-Version: 1.0\nContent-Type: text/plain; charset=euc-jp\n"
                             "Content-Transfer-Encoding: 8bit\n\n";
    const Case cases[] = {
        {"Shift-JIS text", zarn_text("86~", name_sjis, cells_sjis + "\r\n"), {}, "[1] 写真.jpg\n[3] ``\nsize 3 bytes\n",
         name_utf8, name_sjis},
        {"EUC-JP, told by its first body line", zarn_text("86~", name_euc, cells_euc + "\r\n"), {},
         "[1] 写真.jpg\n[3] ``\nsize 3 bytes\n", name_utf8, name_sjis},
        {"UTF-8 from glibc's SHIFT_JIS, told by its token", zarn_text("86\xe2\x80\xbe", name_utf8, cells_utf8 + "\r\n"),
         {}, "[1] 写真.jpg\n[3] ``\nsize 3 bytes\n", name_utf8, name_sjis},
        {"uuencode in ISO-2022-JP, told by its name", "begin 644 " + name_iso + "\n#86)C\n`\nend\nsize 3\n", {},
         "[1] 写真.jpg\nsize 3 bytes\n", name_utf8, name_sjis},
        {"an EUC-JP text part of a mail", mail + zarn_text("86~", name_euc, cells_euc + "\n"), {"-m"},
         "[5] 写真.jpg\n[7] ``\nsize 3 bytes\n", name_utf8, name_sjis},
        // Nothing tells: the name is read as it stands, and its report comes first.
        {"an empty file", zarn_text("86~", name_euc, "\r\n"), {}, "[1] ｼﾌｿｿ.jpg\n[3] ``\nsize 0 byte\n", "ｼﾌｿｿ.jpg",
         name_euc},
        {"a bad line first", zarn_text("86~", name_euc, "> quoted\r\n" + cells_euc + "\r\n"), {},
         "[1] ｼﾌｿｿ.jpg\n[2] > quoted\n[4] ``\nsize 3 bytes\n", "ｼﾌｿｿ.jpg", name_euc},
    };
    for (const Case& c : cases) {
        for (bool utf8 : {true, false}) {
            const std::string what = std::string(c.what) + (utf8 ? ", C.UTF-8" : ", C");
            ScratchDir dir;
            ::mkdir((dir / "to").c_str(), 0777);
            write_file(dir / "to/text", c.text);
            std::vector<std::string> argv = {dezarnx_path};
            argv.insert(argv.end(), c.options.begin(), c.options.end());
            argv.push_back("text");
            RunOptions options;
            options.cwd = dir / "to";
            options.env = {utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C"};
            const RunResult r = run(argv, options);
            EXPECT_EQ(r.status, 0) << what;
            const std::string& file = utf8 ? c.file : c.file_in_c;
            if (utf8) {
                EXPECT_EQ(r.err, "Decoding from text ...\n" + c.report) << what;
            }
            std::vector<std::string> files = {file, "text"};
            std::sort(files.begin(), files.end());
            EXPECT_EQ(list_dir(dir / "to"), files) << what;
            if (file_exists(dir / ("to/" + file))) {
                EXPECT_EQ(read_file(dir / ("to/" + file)), c.report.find("size 3") != std::string::npos ? "abc" : "") << what;
            }
        }
    }
}

// A name that waits for its first body line still reports at its header's place: before
// the next input, and before an attachment that follows it in a mail.
TEST(ReencodedNames, AWaitingNameIsReportedInItsPlace) {
    ScratchDir dir;
    write_file(dir / "first", "begin 86~ " + name_euc + "\r\n");
    write_file(dir / "second", cells_euc + "\r\n``\r\nend\r\n");
    const std::string mail = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                             "Content-Type: text/plain\n\nbegin 86~ " + name_euc + "\n--b\n"
                             "Content-Type: application/octet-stream; name=a.bin\nContent-Transfer-Encoding: base64\n\n"
                             "YWJj\n--b--\n";
    write_file(dir / "mail", mail);
    RunOptions options;
    options.cwd = dir.path();
    options.env = {"LC_ALL=C.UTF-8"};
    RunResult r = run({dezarnx_path, "-n", "first", "second"}, options);
    EXPECT_EQ(r.err, "Decoding from first ...\n[1] ｼﾌｿｿ.jpg\nDecoding from second ...\n[2] ``\nsize 3 bytes\n");
    r = run({dezarnx_path, "-n", "-m", "mail"}, options);
    EXPECT_EQ(r.err, "Decoding from mail ...\n[7] ｼﾌｿｿ.jpg\n[9] Content-Type: application/octet-stream; name=a.bin\n"
                     "[9] a.bin\nsize 3 bytes\n");
}

}  // namespace
