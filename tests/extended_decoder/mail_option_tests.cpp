// -m on input that holds no MIME structure, yEnc or xxencode: the cases the scanner's own
// tests are built of, each run with and without -m, give the same standard output,
// standard error, status and files, byte for byte.
#include "child_process.hpp"
#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace testing_support;

// The zarn text enzarn writes for the bytes under the name.
std::string zarn(const char* type, const std::string& name, const std::string& bytes) {
    ScratchDir src;
    write_file(src / name, bytes);
    RunOptions options;
    // enzarn runs in the directory of its source file, so it is given the bare name and not a
    // scratch path.
    options.cwd = src.path();
    const RunResult r = run({enzarn_path, type, name}, options);
    EXPECT_EQ(r.status, 0);
    return r.out;
}

// The lone grave accent is the closing line of length 0: (0x60 - 0x20) & 63 is 0, so it asks for
// no groups.
std::string uu_file(const std::string& name, const std::string& bytes) {
    return "begin 644 " + name + "\n" + uu_body(bytes) + "`\nend\n";
}

// Lines of every length around the piece limit, lone CRs, NUL bytes, the words the
// scanner looks for, mail header lines and mailbox separators; no line end at the end.
std::string awkward_text(unsigned seed, std::size_t size) {
    // The standard fixes what mt19937 yields for a seed, so a text that fails can be made again
    // from its seed and size.
    std::mt19937 gen(seed);
    // No line starts a file: inside one, a stray line may be a good xxencode line.
    const char* words[] = {"begin here", "begin 644",      "size 12",           "end", "BEGIN", "END", "``",
                           "From: x",    "Subject: begin", "From a@b Sat 10:22", "",    "--b",   "=yend"};
    // A piece holds a line of at most 255 bytes, hence the lengths just below and above it; 510 is
    // two full pieces.
    const std::size_t lengths[] = {0, 1, 253, 254, 255, 256, 257, 510};
    std::string s;
    // The size is a lower bound: lines are added whole, so the text overshoots by up to one line
    // and then gets its unended last one.
    while (s.size() < size) {
        if (gen() % 6 == 0) {
            s += words[gen() % std::size(words)];
        } else {
            const std::size_t n = gen() % 4 == 0 ? lengths[gen() % std::size(lengths)] : gen() % 100;
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned c = static_cast<unsigned>(gen() % 40);
                // The last choice gives 0x20 to 0x7E (32 + 94 = 126). No LF is among the choices,
                // so a line keeps the length picked for it. The byte 0x82 is a Shift-JIS lead
                // byte, here with any byte after it.
                s += c == 0 ? '\0' : c == 1 ? '\r' : c == 2 ? '\x82' : static_cast<char>(' ' + gen() % 95);
            }
        }
        s += gen() % 3 == 0 ? "\r\n" : "\n";
    }
    return s + "the last line has no line end";
}

// The operands in args are keys of files, as the program runs in the directory they are written
// to; the operand - takes the standard input that run_case supplies.
struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // the inputs, by name
    std::vector<std::string> args;             // options and operands
};

std::vector<Case> cases() {
    const std::string a = random_bytes(1000, 1), b = random_bytes(70000, 2);
    const std::string head = "From: someone@example.org\r\nSubject: two files\r\nContent-Type: text/plain; charset=Shift_JIS\r\n\r\n";
    const std::string two_files = head + "Here:\r\n" + zarn("-86~", "a.bin", a) + "and\n" + zarn("-24~", "b.txt", "abc") + "-- \r\n";
    const std::string all_types = zarn("-4649", "p.bin", b) + "\n" + zarn("-86~", "g.bin", b) + zarn("-24~", "k.bin", a);
    const std::string utf8 = iconv_convert(all_types, "CP932", "UTF-8").value_or("");
    const std::string mailbox = "From a@example.org Sat Jan  3 01:05:34 1996\nFrom: a\n\n" + uu_file("one", a) +
                                "\nFrom b@example.org Sat Jan  3 01:06:34 1996\nFrom: b\n\n" + uu_file("two", b) + "\n";
    // The section marks come out of step here, with a second BEGIN while a part is already open,
    // and the size line fits no count of the data: abc and def make 6 bytes, xyz makes 9, and the
    // line says 7.
    const std::string sections = "begin 644 s\n" + uu_line("abc") + "\nEND part 1\nFrom: someone\n\nBEGIN part 2\n" +
                                 uu_line("def") + "\nBEGIN part 2\n" + uu_line("xyz") + "\n`\nend\nsize 7\n";
    // The first file has no end line, so the second begin line arrives while a is still open.
    const std::string second_header = "begin 644 a\n" + uu_line("abc") + "\n" + uu_file("b", "def");
    // substr(13) takes off a header line such as "begin 86~ y" with its CR LF (11 + 2 bytes), so
    // that good cells follow the bad lines under the header of x. The line of 300 z is longer than
    // a piece.
    const std::string bad_lines = "begin 86~ x\r\nbad1\r\nbad2\r\n" + std::string(300, 'z') + "\r\n\r\n" +
                                  zarn("-86~", "y", "abc").substr(13) + "end";
    // In the file l the first line ends in a sequence letter, which settles the trailing mark for
    // the file; the line for def carries no letter and so breaks that rule.
    const std::string marks = "begin 644 c\n" + uu_line("abc") + "D\n" + uu_line("def") + "E\n`\nend\n" +
                              "begin 644 l\n" + uu_line("abc") + "a\n" + uu_line("def") + "\n`\nend\n";
    // Where a file follows awkward_text, a line end is put between them, because that text ends in
    // the middle of a line and a begin line has to start its own.
    return {
        {"a mail with two zarn files", {{"mail", two_files}}, {"mail"}},
        {"every type, Shift-JIS and UTF-8", {{"sjis", all_types}, {"utf8", utf8}}, {"sjis", "utf8"}},
        {"awkward text", {{"text", awkward_text(5, 200000)}}, {"text"}},
        {"awkward text with a file in it", {{"t", awkward_text(6, 50000) + "\n" + uu_file("f", b) + awkward_text(7, 3000)}}, {"t"}},
        {"a mailbox of uuencoded files", {{"mbox", mailbox}}, {"-O", "out", "mbox"}},
        {"part markers", {{"in", sections}}, {"in"}},
        {"a second header, deleted", {{"in", second_header}}, {"in"}},
        {"a second header, kept", {{"in", second_header}}, {"-k", "in"}},
        {"a second header, checked only", {{"in", second_header}}, {"-n", "in"}},
        {"a file that goes on in the next input", {{"one", "begin 644 c\n" + uu_line("abc") + "\n"}, {"two", "x\n" + uu_line("def") + "\n`\nend\nsize 9\n"}}, {"one", "two"}},
        {"a file that never ends", {{"in", "begin 644 c\n" + uu_line("abc") + "\nend"}}, {"in", "-"}},
        {"bad lines and long lines", {{"in", bad_lines}}, {"in"}},
        {"check characters and sequence letters", {{"in", marks}}, {"in"}},
        {"prose that looks like a header", {{"in", "begin 10 minutes early\nthe meeting\nend\n"}}, {"in"}},
        {"names that leave the directory", {{"in", uu_file("../x", "abc") + uu_file("/abs/y", "def") + uu_file("d/z.text", "g")}},
         {"-p", "0", "-U", "-O", "o", "in"}},
    };
}

struct Outcome {
    RunResult result;
    // The inputs are in here too, so an input that one run altered or removed would show as a
    // difference.
    std::map<std::string, std::string> files;  // everything in the directory afterwards
};

void collect(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& files) {
    for (const std::string& name : list_dir(dir)) {
        const std::string path = dir + "/" + name;
        struct stat st;
        // lstat does not follow links, so a symbolic link to a directory is not descended into,
        // and a link that points back up cannot make the recursion endless.
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // A directory gets an entry of its own, its name with a slash and no contents, so that
            // an empty directory left by one run counts as a difference.
            files[prefix + name + "/"] = "";
            collect(path, prefix + name + "/", files);
        } else {
            files[prefix + name] = read_file(path);
        }
    }
}

// Each run starts in a fresh directory with the same inputs, so nothing the first run wrote can
// change what the second one does.
Outcome run_case(const Case& c, bool read_mail) {
    ScratchDir dir;
    for (const auto& [name, bytes] : c.files) write_file(dir / name, bytes);
    std::vector<std::string> args = {dezarnx_path};
    if (read_mail) args.push_back("-m");
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOptions options;
    options.cwd = dir.path();
    options.stdin_bytes = "begin 644 i\n" + uu_line("stdin") + "\n`\nend\n";
    Outcome o{run(args, options), {}};
    // The files have to be gathered here, while dir is still in scope.
    collect(dir.path(), "", o.files);
    return o;
}

TEST(MailOption, ChangesNothingWithoutMailStructure) {
    for (const Case& c : cases()) {
        const Outcome without = run_case(c, false);
        const Outcome with = run_case(c, true);
        EXPECT_EQ(with.result.status, without.result.status) << c.what;
        EXPECT_EQ(with.result.err, without.result.err) << c.what;
        // The comparison stands inside EXPECT_TRUE, so a failure names the case and does not print
        // texts of 200000 bytes and more; the same goes for the files.
        EXPECT_TRUE(with.result.out == without.result.out) << c.what << ": the pass-through differs";
        EXPECT_TRUE(with.files == without.files) << c.what << ": the files differ";
    }
}

// -m may stand in the configuration file, and -/ clears it like the others.
TEST(MailOption, InTheConfigurationFileAndClearedBySlash) {
    ScratchDir dir;
    ASSERT_EQ(::symlink(dezarnx_path, (dir / "dezarnx").c_str()), 0);
    write_file(dir / "dezarnx.cfg", "-m\n");
    const std::string mail = "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\nYWJj\n";
    write_file(dir / "mail", mail);
    RunOptions options;
    options.cwd = dir.path();
    const RunResult with = run({dir / "dezarnx", "mail"}, options);
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.err, "Decoding from mail ...\n[1] part0001.bin\nsize 3 bytes\n");
    EXPECT_EQ(read_file(dir / "part0001.bin"), "abc");
    const RunResult cleared = run({dir / "dezarnx", "-/", "mail"}, options);
    EXPECT_EQ(cleared.err, "Decoding from mail ...\nno encoded file found.\nsome input holds MIME mail; -m reads it.\n");
    EXPECT_TRUE(cleared.out == mail);
}

// Ctrl-C while a fragment waits and an attachment is under way: the attachment is deleted
// (or kept with -k) and no fragment is left behind.
TEST(MailOption, AnInterruptLeavesNoFragment) {
    const std::string fragment = "From a@example.org Sat Jan  3 01:05:34 1996\nContent-Type: message/partial; id=\"i\"; number=1; total=2\n\n"
                                 "Content-Type: text/plain\n\nfirst half\n\n";
    const std::string attachment = "From a@example.org Sat Jan  3 01:06:34 1996\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                                   "Content-Type: application/octet-stream; name=a.bin\nContent-Transfer-Encoding: base64\n\nYWJj\n";
    for (bool keep : {false, true}) {
        ScratchDir dir;
        ChildOptions options;
        options.cwd = dir.path();
        std::vector<std::string> argv = {dezarnx_path, "-m", "-O", "out"};
        if (keep) argv.push_back("-k");
        Child child(argv, options);
        child.write_input(fragment + attachment);
        ASSERT_NE(child.wait_for_error("[12] a.bin -> out/a.bin\n"), "");
        const std::vector<std::string> waiting = list_dir(dir / "out");
        EXPECT_TRUE(std::any_of(waiting.begin(), waiting.end(), [](const std::string& n) { return n.starts_with(".zarn-tmp.") && n.find(".fragment.") != std::string::npos; }))
            << "the fragment waits in the output directory";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        child.send(SIGINT);
        const Child::Exit e = child.wait();
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.err, "Decoding from (stdin) ...\n[12] a.bin -> out/a.bin\n\n\aInterrupted!!\n" + (keep ? output_kept : output_deleted));
        EXPECT_EQ(list_dir(dir / "out"), keep ? std::vector<std::string>{"a.bin"} : std::vector<std::string>{});
    }
}

}  // namespace

namespace {

// A mailbox goes on past a file that cannot be made (here its path would be longer than
// a path may be): it is reported, the files after it are written, and the run ends with
// status 3.
TEST(MailOption, AFileThatCannotBeMadeIsPassedOver) {
    auto mail = [](const std::string& name) {
        return "From a@example.org Sat Jan  3 01:05:34 1996\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
               "Content-Type: application/octet-stream; name=" + name + "\nContent-Transfer-Encoding: base64\n\nYWJj\n--b--\n\n";
    };
    const std::string long_name = std::string(40, 'n') + ".bin";
    ScratchDir dir;
    // A path longer than 255 bytes cannot be made (with -l the name would be cut to fit).
    const std::string out(244, 'o');
    write_file(dir / "in", mail("a.bin") + mail(long_name) + mail("c.bin"));
    RunOptions options;
    options.cwd = dir.path();
    const RunResult r = run({dezarnx_path, "-m", "-O", out, "in"}, options);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Decoding from in ...\n[5] a.bin -> " + out + "/a.bin\nsize 3 bytes\n[15] " + long_name + "\n" +
                         cant(dezarnx_path, "make", out + "/" + long_name, ENAMETOOLONG) + "[25] c.bin -> " + out +
                         "/c.bin\nsize 3 bytes\n");
    EXPECT_EQ(list_dir(dir / out), (std::vector<std::string>{"a.bin", "c.bin"}));
}

}  // namespace
