// Names that would read otherwise than they are: a format character (U+202E turns
// "invoice" U+202E "fdp.exe" into what shows as "invoiceexe.pdf") becomes '_' in the
// file made and '?' on a terminal; a C1 control shows as '?' on a terminal as a C0 one
// does. Redirected, the reports keep every byte of the names they show. In zarn text,
// yEnc and for dezarn, in the C locale and in a UTF-8 one.
#include "programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace testing_support;

const std::string rlo = "\xe2\x80\xae", lri = "\xe2\x81\xa6", zwsp = "\xe2\x80\x8b", csi = "\xc2\x9b";

// What a terminal gets of a report: each of those characters as '?'.
std::string on_a_terminal(const std::string& text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        bool unseen = false;
        for (const std::string& each : {rlo, lri, zwsp, csi}) {
            if (text.compare(at, each.size(), each) == 0) {
                shown += '?';
                at += each.size();
                unseen = true;
                break;
            }
        }
        if (!unseen) shown += text[at++];
    }
    return shown;
}

std::string zarn_text(const std::string& name) { return "begin 86~ " + name + "\r\n\xe9\xba\x96\x8e\r\n``\r\nend\r\nsize 1\r\n"; }
std::string yenc_text(const std::string& name) {
    return "=ybegin line=128 size=3 name=" + name + "\r\n\x8b\x8c\x8d\r\n=yend size=3\r\n";
}

RunOptions in(const std::string& cwd, bool utf8, bool terminal) {
    RunOptions options;
    options.cwd = cwd;
    options.env = {utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C"};
    if (terminal) options.on_terminal = {1, 2};
    return options;
}

TEST(UnseenCharacters, DezarnxNamesNoFileSoAndShowsThemAsQuestionMarks) {
    struct Case {
        const char* what;
        bool yenc, utf8;
        std::vector<std::string> options;
        std::string name;   // in the header line
        std::string shown;  // in the report, redirected
        std::string file;
    };
    const std::string invoice = "invoice" + rlo + "fdp.exe", emoji = "😀" + rlo + "fdp.exe";
    // In a UTF-8 locale E2 80 AE reads as Shift-JIS 窶ｮ, the format's own, and is no mark.
    const std::string invoice_sjis = "invoice窶ｮfdp.exe";
    const std::string csi_name = "a" + csi + "[2Jb" + lri + ".bin";
    const Case cases[] = {
        {"zarn, C", false, false, {}, invoice, invoice, "invoice_.exe"},
        {"zarn, C, -l", false, false, {"-l"}, invoice, invoice, "invoice_fdp.exe"},
        // A zero-width space: in Shift-JIS its last byte 8B takes the 'f' after it.
        {"zarn, C, -l, U+200B", false, false, {"-l"}, "invoice" + zwsp + "fdp.exe", "invoice" + zwsp + "fdp.exe",
         "invoice_fdp.exe"},
        {"zarn, UTF-8", false, true, {}, invoice, invoice_sjis, "invoice_.exe"},
        {"zarn, UTF-8, -l", false, true, {"-l"}, invoice, invoice_sjis, "invoice_fdp.exe"},
        {"zarn, UTF-8, no Shift-JIS", false, true, {"-l"}, emoji, emoji, "😀_fdp.exe"},
        {"zarn, UTF-8, no Shift-JIS, 8.3", false, true, {}, emoji, emoji, "😀_fdp.exe"},
        {"yEnc, C", true, false, {"-m"}, csi_name, csi_name, "a" + csi + "[2Jb_.bin"},
        {"yEnc, UTF-8", true, true, {"-m"}, csi_name, "aﾂ媼2Jb\xe7\xab\x85ｦ.bin", "aﾂ媼2Jb_.bin"},
    };
    for (const Case& c : cases) {
        for (bool terminal : {false, true}) {
            const std::string what = std::string(c.what) + (terminal ? ", on a terminal" : "");
            ScratchDir dir;
            write_file(dir / "in", c.yenc ? yenc_text(c.name) : zarn_text(c.name));
            ::mkdir((dir / "to").c_str(), 0777);
            std::vector<std::string> argv = {dezarnx_path};
            argv.insert(argv.end(), c.options.begin(), c.options.end());
            argv.push_back(dir / "in");
            const RunResult r = run(argv, in(dir / "to", c.utf8, terminal));
            const std::string report = "Decoding from " + dir / "in" + " ...\n[1] " + c.shown +
                                       (c.shown == c.file ? "" : " -> " + c.file) +
                                       (c.yenc ? "\nsize 3 bytes\n" : "\n[3] ``\nsize 1 byte\n");
            EXPECT_EQ(r.status, 0) << what;
            if (terminal) {
                // Standard output is the terminal too: nothing passes through. The run's
                // summary line follows the reports.
                const std::string shown = on_a_terminal(report);
                EXPECT_EQ(r.terminal.substr(0, shown.size()), shown) << what;
                EXPECT_EQ(std::count(r.terminal.begin() + static_cast<std::ptrdiff_t>(std::min(shown.size(), r.terminal.size())),
                                     r.terminal.end(), '\n'),
                          1)
                    << what;
            } else {
                EXPECT_EQ(r.err, report) << what;
            }
            EXPECT_EQ(list_dir(dir / "to"), std::vector<std::string>{c.file}) << what;
        }
    }
}

// dezarn writes a header's name as it is, but a format character in it becomes '_'; on a
// terminal a C1 control shows as '?'.
TEST(UnseenCharacters, DezarnToo) {
    struct Case {
        bool utf8;
        std::string name, file;
    };
    const Case cases[] = {
        {false, "invoice" + rlo + "fdp.exe", "invoice_fdp.exe"},
        {true, "invoice" + rlo + "fdp.exe", "invoice窶ｮfdp.exe"},
        {true, "😀" + rlo + "fdp.exe", "😀_fdp.exe"},
        {false, "c1" + csi + "[2J.txt", "c1" + csi + "[2J.txt"},
    };
    for (const Case& c : cases) {
        for (bool terminal : {false, true}) {
            ScratchDir dir;
            write_file(dir / "in", zarn_text(c.name));
            ::mkdir((dir / "to").c_str(), 0777);
            const RunResult r = run({dezarn_path, dir / "in"}, in(dir / "to", c.utf8, terminal));
            EXPECT_EQ(r.status, 0) << c.file;
            EXPECT_EQ(terminal ? r.terminal.substr(0, r.terminal.find('\n') + 1) : r.out,
                      (terminal ? on_a_terminal(c.file) : c.file) + "\n");
            EXPECT_EQ(list_dir(dir / "to"), std::vector<std::string>{c.file});
        }
    }
}

}  // namespace
