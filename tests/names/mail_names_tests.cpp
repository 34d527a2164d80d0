// Names of attachments end to end, in a UTF-8 locale and in the C locale: a name read
// from the charset the mail gives keeps that spelling (half-width katakana whose bytes
// would read as UTF-8 too stay katakana), a raw ISO-2022-JP name is read as one, with -l
// a name is cut only where a file system would, and no name made reads otherwise than it
// is.
#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace testing_support;

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned group = 0;
        for (std::size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[group >> (18 - 6 * k) & 63] : '=';
    }
    return out;
}

// One attachment; its part header begins on line 5, which its report gives.
std::string mail_with(const std::string& disposition, const std::string& bytes) {
    return "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
           "Content-Type: application/octet-stream\nContent-Disposition: attachment; " +
           disposition + "\nContent-Transfer-Encoding: base64\n\n" + base64(bytes) + "\n--b--\n";
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::vector<std::string> utf8_locale = {"LC_ALL=C.UTF-8"};
const std::vector<std::string> c_locale = {"LC_ALL=C"};

struct MailName {
    const char* what;
    std::string disposition;
    std::vector<std::string> options;
    std::string in_utf8, in_c;              // the file made in each locale
    std::string shown_utf8 = "", shown_c = "";  // the name the report shows, when not the file's
};

TEST(MailNames, EachLocaleTheFileTheReportTheStatus) {
    const std::string kanji_utf8 = repeated("漢", 100), kanji_sjis = repeated("\x8a\xbf", 100);
    const std::string tesuto_sjis = "\xc3\xbd\xc4\x95\\.txt";  // ﾃｽﾄ表.txt in Shift-JIS
    const MailName cases[] = {
        {"half-width katakana in a Shift_JIS word", "filename=\"=?Shift_JIS?B?" + base64(tesuto_sjis) + "?=\"", {},
         "ﾃｽﾄ表.txt", tesuto_sjis},
        {"the same bytes in UTF-8 are ý", "filename*=UTF-8''%C3%BD.txt", {}, "ý.txt", "\xc3\xbd.txt"},
        {"raw ISO-2022-JP", "filename=\"\x1b$B8+@Q=q\x1b(B.pdf\"", {}, "見積書.pdf", "\x8c\xa9\x90\xcf\x8f\x91.pdf"},
        // Without -l a name from mail is cut at 128 bytes of its Shift-JIS form, as it was.
        {"100 kanji, 8.3", "filename=\"=?UTF-8?B?" + base64(kanji_utf8 + ".pdf") + "?=\"", {}, "漢漢漢漢.pdf",
         kanji_sjis.substr(0, 8) + ".pdf", repeated("漢", 62) + ".pdf", kanji_sjis.substr(0, 124) + ".pdf"},
        // 300 bytes of UTF-8 are cut to 255 before the extension; in the C locale the name's
        // 204 bytes of Shift-JIS fit whole.
        {"100 kanji, -l", "filename=\"=?UTF-8?B?" + base64(kanji_utf8 + ".pdf") + "?=\"", {"-l"},
         repeated("漢", 83) + ".pdf", kanji_sjis + ".pdf", kanji_utf8 + ".pdf", kanji_sjis + ".pdf"},
        {"300 bytes, -l", "filename=\"" + std::string(300, 'a') + ".pdf\"", {"-l"}, std::string(251, 'a') + ".pdf",
         std::string(251, 'a') + ".pdf"},
        {"marks and dots, -l", "filename=\"Invoice #123, final.tar.gz\"", {"-l"}, "Invoice #123, final.tar.gz",
         "Invoice #123, final.tar.gz"},
        {"a format character", "filename=\"=?UTF-8?B?" + base64("invoice\u202efdp.exe") + "?=\"", {"-l"},
         "invoice_fdp.exe", "invoice_fdp.exe"},
        {"a format character, 8.3", "filename=\"=?UTF-8?B?" + base64("invoice\u202efdp.exe") + "?=\"", {},
         "invoice_.exe", "invoice_.exe", "invoice_fdp.exe", "invoice_fdp.exe"},
    };
    for (const MailName& c : cases) {
        for (bool utf8 : {true, false}) {
            const std::string what = std::string(c.what) + (utf8 ? ", C.UTF-8" : ", C");
            ScratchDir dir;
            write_file(dir / "mail", mail_with(c.disposition, "abc"));
            ::mkdir((dir / "to").c_str(), 0777);
            std::vector<std::string> argv = {dezarnx_path, "-m"};
            argv.insert(argv.end(), c.options.begin(), c.options.end());
            argv.push_back(dir / "mail");
            RunOptions options;
            options.cwd = dir / "to";
            options.env = utf8 ? utf8_locale : c_locale;
            const RunResult r = run(argv, options);
            const std::string& file = utf8 ? c.in_utf8 : c.in_c;
            const std::string& given = utf8 ? c.shown_utf8 : c.shown_c;
            const std::string shown = given.empty() ? file : given;
            EXPECT_EQ(r.status, 0) << what;
            EXPECT_EQ(r.err, "Decoding from " + dir / "mail" + " ...\n[5] " + shown + (shown == file ? "" : " -> " + file) +
                                 "\nsize 3 bytes\n")
                << what;
            EXPECT_EQ(list_dir(dir / "to"), std::vector<std::string>{file}) << what;
            if (file_exists(dir / ("to/" + file))) {
                EXPECT_EQ(read_file(dir / ("to/" + file)), "abc") << what;
            }
        }
    }
}

// A long name taken already gets its number before the extension, and the cut makes room
// for it; a copy of the same bytes is found and removed again. Paths are held in 255
// bytes, so below an output directory a name has that much less room.
TEST(MailNames, ALongNameTakenAlready) {
    const std::string name = std::string(300, 'a') + ".pdf";
    ScratchDir dir;
    ::mkdir((dir / "to").c_str(), 0777);
    write_file(dir / "one", mail_with("filename=\"" + name + "\"", "one"));
    write_file(dir / "two", mail_with("filename=\"" + name + "\"", "two"));
    RunOptions options;
    options.cwd = dir / "to";
    const RunResult r = run({dezarnx_path, "-m", "-l", "-O", "out", dir / "one", dir / "two", dir / "two"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string first = std::string(247, 'a') + ".pdf", second = std::string(243, 'a') + ".000.pdf";
    EXPECT_EQ(list_dir(dir / "to/out"), (std::vector<std::string>{second, first}));
    EXPECT_EQ(read_file(dir / ("to/out/" + first)), "one");
    EXPECT_EQ(read_file(dir / ("to/out/" + second)), "two");
    EXPECT_NE(r.err.find("`out/" + std::string(243, 'a') + ".001.pdf' and `out/" + second + "' are the same"),
              std::string::npos)
        << r.err;
}

// A file posted in parts whose first part never came is named by its Subject, and the
// report spells that name as every other report does: in UTF-8 in a UTF-8 locale, as its
// Shift-JIS form elsewhere, whether the Subject gave it in an encoded word or raw.
TEST(MailNames, ANameFromTheSubjectOfPartsIsSpelledForTheLocale) {
    const std::string jis = "\x1b$B<L??\x1b(B.bin";  // 写真.bin in ISO-2022-JP
    const std::string subjects[] = {"=?ISO-2022-JP?B?" + base64(jis) + "?= (2/2)", jis + " (2/2)"};
    for (const std::string& subject : subjects) {
        for (bool utf8 : {true, false}) {
            ScratchDir dir;
            write_file(dir / "mail", "From: a@example.com\nSubject: " + subject + "\n\n" + uu_body("second part") + "`\nend\n");
            RunOptions options;
            options.cwd = dir.path();
            options.env = utf8 ? utf8_locale : c_locale;
            const RunResult r = run({dezarnx_path, "-m", "-n", dir / "mail"}, options);
            const std::string name = utf8 ? "写真.bin" : "\x8e\xca\x90^.bin";
            EXPECT_EQ(r.status, 4) << subject;
            EXPECT_NE(r.err.find("`" + name + "': part 1 of 2 never came.\n"), std::string::npos) << subject << "\n" << r.err;
        }
    }
}

}  // namespace
