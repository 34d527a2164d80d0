// dezarnx's command line and run: options, standard input and terminals, the ways out
// with their statuses, and the interrupt.
#include "child_process.hpp"
#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace testing_support;

const std::string me = dezarnx_path;

RunResult dezarnx(const ScratchDir& dir, std::vector<std::string> args, RunOptions options = {}) {
    args.insert(args.begin(), dezarnx_path);
    options.cwd = dir.path();
    return run(args, options);
}

// A small uuencoded file: abc, or only its header and body line.
const std::string abc_body = "begin 644 a\n#86)C\n";
std::string abc(const std::string& name) { return "begin 644 " + name + "\n#86)C\n`\nend\n"; }

TEST(RunControl, UsageAtATerminal) {
    struct Case { std::vector<std::string> args; std::string err; };
    for (const Case& c : {Case{{}, dezarnx_usage}, Case{{"-V"}, "dezarnx ver. 0.06\n" + dezarnx_usage}, Case{{"-k", "-n"}, dezarnx_usage}}) {
        std::vector<std::string> argv = {dezarnx_path};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildOptions options;
        options.stdin_terminal = true;
        Child child(argv, options);
        Child::Exit e = child.wait();
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.err, c.err);
    }
}

// Standard output at a terminal gets nothing, not even the text around the files.
TEST(RunControl, NothingReachesAStandardOutputTerminal) {
    ScratchDir dir;
    write_file(dir / "in", "text\n" + abc("a"));
    ChildOptions options;
    options.stdout_terminal = true;
    options.cwd = dir.path();
    Child child({dezarnx_path, "in"}, options);
    child.close_input();
    Child::Exit e = child.wait();
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.terminal, "");
    EXPECT_EQ(e.err, "Decoding from in ...\n[2] a\nsize 3 bytes\n");
    EXPECT_EQ(read_file(dir / "a"), "abc");
}

TEST(RunControl, StandardInput) {
    ScratchDir dir;
    write_file(dir / "one", abc("b"));
    RunOptions from_stdin;
    from_stdin.stdin_bytes = "text\n" + abc("a");
    struct Case { std::vector<std::string> args; std::string err, out; };
    for (const Case& c : {
             Case{{}, "Decoding from (stdin) ...\n[2] a\nsize 3 bytes\n", "text\nbegin 644 a\nend\n"},
             Case{{"-V"}, "dezarnx ver. 0.06\nDecoding from (stdin) ...\n[2] a\nsize 3 bytes\n", "text\nbegin 644 a\nend\n"},
             Case{{"one", "-", "-"},
                  "Decoding from one ...\n[1] b\nsize 3 bytes\nDecoding from (stdin) ...\n[2] a\nsize 3 bytes\n"
                  "Decoding from (stdin) ...\n",
                  "begin 644 b\nend\ntext\nbegin 644 a\nend\n"},
         }) {
        for (const char* name : {"a", "b"}) std::remove((dir / name).c_str());
        RunResult r = dezarnx(dir, c.args, from_stdin);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(read_file(dir / "a"), "abc");
    }
}

TEST(RunControl, IllegalOptions) {
    struct Case { std::vector<std::string> args; std::string err; };
    for (const Case& c : {
             Case{{"-x", "in"}, me + ": illegal option -- x\n" + dezarnx_usage},
             Case{{"-kz", "in"}, me + ": illegal option -- z\n" + dezarnx_usage},
             Case{{"-O"}, me + ": option requires an argument -- O\n" + dezarnx_usage},
             Case{{"-V", "-p"}, "dezarnx ver. 0.06\n" + me + ": option requires an argument -- p\n" + dezarnx_usage},
             // An empty directory ($OUT unset) is none: never the root.
             Case{{"-O", "", "in"}, dezarnx_usage},
             Case{{"-O", "", "-O", "out", "in"}, dezarnx_usage},
         }) {
        ScratchDir dir;
        write_file(dir / "in", abc("a"));
        RunResult r = dezarnx(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(file_exists(dir / "a"));
    }
}

// On this host a colon is part of a name: -O out: is a directory named "out:".
TEST(RunControl, AColonInTheOutputDirectoryIsPartOfItsName) {
    for (const char* argument : {"out:", "C:", "out:/"}) {
        ScratchDir dir;
        write_file(dir / "in", abc("a"));
        RunResult r = dezarnx(dir, {"-O", argument, "in"});
        const std::string made = std::string(argument).back() == '/' ? argument : argument + std::string("/");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "Decoding from in ...\n[1] a -> " + made + "a\nsize 3 bytes\n");
        EXPECT_EQ(read_file(dir / made + "a"), "abc");
        std::vector<std::string> names = {"in", made.substr(0, made.size() - 1)};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(list_dir(dir.path()), names);
    }
}

// --help and --version end the run at once wherever an option may stand, with their
// text on standard output; as an operand, or as the argument of an option, the word is a
// name. Every other long option is an illegal option.
TEST(RunControl, HelpAndVersion) {
    const std::string version = "dezarnx ver. 0.06\ndezarnx (zarn tools) " ZARN_PACKAGE_VERSION "\n";
    const std::string decoded = "Decoding from in ...\n[1] a";
    struct Case { std::vector<std::string> args; int status; std::string out, err; const char* made; };
    const Case cases[] = {
        {{"--version"}, 0, version, "", nullptr},
        {{"-k", "-V", "--version", "--bogus", "in"}, 0, version, "dezarnx ver. 0.06\n", nullptr},
        {{"-O", "--help", "in"}, 0, "begin 644 a\nend\n", decoded + " -> --help/a\nsize 3 bytes\n", "--help/a"},
        {{"in", "--version"}, 2, "begin 644 a\nend\n", decoded + "\nsize 3 bytes\n" + cant(me, "open", "--version", ENOENT), "a"},
        {{"--", "--help"}, 2, "", cant(me, "open", "--help", ENOENT), nullptr},
        {{"--bogus", "in"}, 1, "", me + ": illegal option -- -\n" + dezarnx_usage, nullptr},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file(dir / "in", abc("a"));
        RunResult r = dezarnx(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(list_dir(dir.path()).size(), c.made == nullptr ? 1u : 2u) << c.args[0];
        if (c.made != nullptr) {
            EXPECT_EQ(read_file(dir / c.made), "abc");
        }
    }

    ScratchDir dir;
    RunResult help = dezarnx(dir, {"-n", "--help", "--version"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(dezarnx_usage) && help.out.ends_with("See dezarnx(1).\n")) << help.out;
    EXPECT_NE(help.out.find("\n  --version "), std::string::npos);
    EXPECT_EQ(help.err, "");
    RunOptions full;
    full.stdout_path = "/dev/full";
    RunResult unwritten = dezarnx(dir, {"--help"}, full);
    EXPECT_EQ(unwritten.status, 3);
    EXPECT_EQ(unwritten.err, cant(me, "write", "stdout", ENOSPC));
}

// A later option overrides an earlier one; -/ brings back the defaults.
TEST(RunControl, OptionsInOrder) {
    struct Case { std::vector<std::string> args; std::string report, path; };
    for (const Case& c : {
             Case{{"-O", "d1", "-Od2"}, "[1] a -> d2/a\n", "d2/a"},
             Case{{"-O", "d1", "-/"}, "[1] a\n", "a"},
             Case{{"-n", "-/"}, "[1] a\n", "a"},
             Case{{"-k", "-/", "-n"}, "[1] a\n", ""},
         }) {
        ScratchDir dir;
        ::mkdir((dir / "d1").c_str(), 0777);
        ::mkdir((dir / "d2").c_str(), 0777);
        write_file(dir / "in", abc("a"));
        std::vector<std::string> args = c.args;
        args.push_back("in");
        RunResult r = dezarnx(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Decoding from in ...\n" + c.report + "size 3 bytes\n");
        for (const char* path : {"a", "d1/a", "d2/a"}) EXPECT_EQ(file_exists(dir / path), c.path == path) << path;
    }
}

// -/ brings back every default at once: no output directory, all directories stripped,
// names as given, an unfinished file deleted and files written.
TEST(RunControl, SlashForgetsEveryOptionBeforeIt) {
    ScratchDir dir;
    ::mkdir((dir / "d").c_str(), 0777);
    write_file(dir / "in", "begin 644 sub/Done.txt\n#86)C\n`\nend\nbegin 644 sub/part.txt\n#86)C\n");
    RunResult r = dezarnx(dir, {"-O", "d", "-p", "0", "-U", "-k", "-n", "-/", "in"});
    EXPECT_EQ(r.status, 4);  // the unfinished file had a byte
    EXPECT_EQ(r.err, "Decoding from in ...\n[1] sub/Done.txt -> Done.txt\nsize 3 bytes\n"
                     "[5] sub/part.txt -> part.txt\n" + output_deleted);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>({"Done.txt", "d", "in"}));
    EXPECT_EQ(read_file(dir / "Done.txt"), "abc");
    EXPECT_EQ(list_dir(dir / "d"), std::vector<std::string>());
}

// dezarnx run through a link in dir, beside a configuration file with that text, on the
// input dir/in after the arguments.
RunResult dezarnx_with_config(const ScratchDir& dir, const std::string& config, std::vector<std::string> args) {
    EXPECT_EQ(::symlink(dezarnx_path, (dir / "dezarnx").c_str()), 0);
    write_file(dir / "dezarnx.cfg", config);
    args.insert(args.begin(), dir / "dezarnx");
    args.push_back("in");
    RunOptions options;
    options.cwd = dir.path();
    return run(args, options);
}

// The configuration file beside the program gives defaults; the command line comes after
// it, so its options override them and -/ cancels them.
TEST(RunControl, ConfigurationFileBeforeTheCommandLine) {
    struct Case { std::string config; std::vector<std::string> args; std::string report, path; };
    for (const Case& c : {
             Case{"-O d1\n", {}, "[1] a -> d1/a\n", "d1/a"},
             Case{"-O d1\r\n-k\r\n", {"-O", "d2"}, "[1] a -> d2/a\n", "d2/a"},
             Case{"-O d1 -n\n", {"-/"}, "[1] a\n", "a"},
         }) {
        ScratchDir dir;
        ::mkdir((dir / "d1").c_str(), 0777);
        ::mkdir((dir / "d2").c_str(), 0777);
        write_file(dir / "in", abc("a"));
        RunResult r = dezarnx_with_config(dir, c.config, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Decoding from in ...\n" + c.report + "size 3 bytes\n") << c.config;
        for (const char* path : {"a", "d1/a", "d2/a"}) EXPECT_EQ(file_exists(dir / path), c.path == path) << path;
    }
}

// -l keeps long names, from the configuration file as from the command line; -/ forgets it.
TEST(RunControl, LongNamesAsAnyOtherOption) {
    struct Case { std::string config; std::vector<std::string> args; std::string written; };
    for (const Case& c : {
             Case{"", {}, "Quarterl.pdf"},
             Case{"-l\n", {}, "Quarterly Report 2026.pdf"},
             Case{"", {"-l"}, "Quarterly Report 2026.pdf"},
             Case{"-l\n", {"-/"}, "Quarterl.pdf"},
         }) {
        ScratchDir dir;
        write_file(dir / "in", abc("Quarterly Report 2026.pdf"));
        RunResult r = dezarnx_with_config(dir, c.config, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{c.written, "dezarnx", "dezarnx.cfg", "in"}));
    }
}

// The program's name in its messages: its path, lower-cased.
std::string lowered(std::string path) {
    for (char& c : path) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return path;
}

// dezarnx run through a link in dir/bin, with the site's file beside it and the user's
// file in dir/home/.config/zarn (each only when given), and HOME=dir/home.
struct Configured {
    std::optional<std::string> user, site;
    std::vector<std::string> env = {};
};
RunResult dezarnx_configured(const ScratchDir& dir, const Configured& c, std::vector<std::string> args) {
    ::mkdir((dir / "bin").c_str(), 0777);
    if (!file_exists(dir / "bin/dezarnx")) {
        EXPECT_EQ(::symlink(dezarnx_path, (dir / "bin/dezarnx").c_str()), 0);
    }
    if (c.site) write_file(dir / "bin/dezarnx.cfg", *c.site);
    for (const char* d : {"home", "home/.config", "home/.config/zarn"}) ::mkdir((dir / d).c_str(), 0777);
    if (c.user) write_file(dir / "home/.config/zarn/dezarnx.cfg", *c.user);
    args.insert(args.begin(), dir / "bin/dezarnx");
    RunOptions options;
    options.cwd = dir.path();
    options.env = {"HOME=" + dir / "home"};
    options.env.insert(options.env.end(), c.env.begin(), c.env.end());
    return run(args, options);
}

// The user's file comes first, the site's after it, the command line last: each later one
// overrides or forgets (-/) what came before. $XDG_CONFIG_HOME, when it is an absolute
// path, holds the user's file in place of ~/.config.
TEST(RunControl, UserFileThenSiteFileThenCommandLine) {
    struct Case { Configured config; std::vector<std::string> args; std::string path; };
    const Case cases[] = {
        {{"-O u\n", {}}, {}, "u/a"},
        {{"-O u\n", "-O s\n"}, {}, "s/a"},
        {{"-O u\n", "-O s\n"}, {"-O", "c"}, "c/a"},
        {{"-O u -n\n", "-/\n"}, {}, "a"},
        {{"-n\n", {}}, {"-/"}, "a"},
        {{"-O u\n", {}, {"XDG_CONFIG_HOME=/nonexistent"}}, {}, "a"},
        {{"-O u\n", {}, {"XDG_CONFIG_HOME=home/.config"}}, {}, "u/a"},  // relative: ignored
        {{"-O u\n", {}, {"HOME="}}, {}, "a"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file(dir / "in", abc("a"));
        std::vector<std::string> args = c.args;
        args.push_back("in");
        RunResult r = dezarnx_configured(dir, c.config, args);
        EXPECT_EQ(r.status, 0) << c.path << "\n" << r.err;
        EXPECT_EQ(read_file(dir / c.path), "abc") << c.path;
    }
    // The file in $XDG_CONFIG_HOME in place of the one in ~/.config.
    ScratchDir dir;
    write_file(dir / "in", abc("a"));
    ::mkdir((dir / "xdg").c_str(), 0777);
    ::mkdir((dir / "xdg/zarn").c_str(), 0777);
    write_file(dir / "xdg/zarn/dezarnx.cfg", "-O x\n");
    RunResult r = dezarnx_configured(dir, {"-O u\n", {}, {"XDG_CONFIG_HOME=" + dir / "xdg"}}, {"in"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "x/a"), "abc");
}

// Wildcards of the user's file expand like those of the site's, sorted unless XARGS
// says NO_SORT; a lone CR there drops all after it, the site's words and the command
// line's too.
TEST(RunControl, TheUserFileIsReadAsTheSiteFileIs) {
    ScratchDir dir;
    for (const char* name : {"c.zt", "a.zt", "b.zt"}) write_file(dir / name, abc(std::string(1, name[0]) + ".bin"));
    const std::string decoded = "Decoding from a.zt ...\n[1] a.bin\nsize 3 bytes\nDecoding from b.zt ...\n[1] b.bin\n"
                                "size 3 bytes\nDecoding from c.zt ...\n[1] c.bin\nsize 3 bytes\n";
    RunResult sorted = dezarnx_configured(dir, {"-n *.zt\n", {}}, {});
    EXPECT_EQ(sorted.status, 0);
    EXPECT_EQ(sorted.err, decoded);
    RunResult unsorted = dezarnx_configured(dir, {"-n *.zt\n", {}, {"XARGS=NO_SORT"}}, {});
    EXPECT_EQ(unsorted.status, 0);
    EXPECT_EQ(unsorted.err.size(), decoded.size());
    RunResult cut = dezarnx_configured(dir, {"-n\r-O\n", "-x\n"}, {"-q", "a.zt"});
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.err, "Decoding from (stdin) ...\nno encoded file found.\n");
}

// A word of either file that the options refuse is reported with the file's path; the
// command line's --help, -h and --version are answered whatever the files hold.
TEST(RunControl, AWordThatAFileGivesWrongIsReportedWithTheFile) {
    const std::string long_dir(300, 'd');
    struct Case {
        Configured config;
        std::vector<std::string> args;
        std::string message;  // the option's own message, after the program's name
        std::string word;     // the word named, and in which file: "user", "site" or none
        const char* file;
        int status = 1;
    };
    const Case cases[] = {
        {{"-m -x\n", {}}, {"in"}, ": illegal option -- x\n", "-x", "user"},
        {{"-m\n", "-kz\n"}, {"in"}, ": illegal option -- z\n", "-kz", "site"},
        {{{}, "-p\n"}, {}, ": option requires an argument -- p\n", "-p", "site"},
        {{"-O " + long_dir + "\n", {}}, {"in"}, ": can't make `" + long_dir + "'. (" + std::strerror(ENAMETOOLONG) + ")\n",
         "-O", "user", 3},
        // The command line's own mistakes are reported as ever, without a file.
        {{"-m\n", "-k\n"}, {"-y", "in"}, ": illegal option -- y\n", "", nullptr},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file(dir / "in", abc("a"));
        const std::string me_here = lowered(dir / "bin/dezarnx");
        std::string err = me_here + c.message;
        if (c.file != nullptr) {
            const std::string file = c.file == std::string("user") ? dir / "home/.config/zarn/dezarnx.cfg" : dir / "bin/dezarnx.cfg";
            err += me_here + ": `" + c.word + "' comes from `" + file + "'.\n";
        }
        if (c.status == 1) err += dezarnx_usage;
        RunResult r = dezarnx_configured(dir, c.config, c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(r.err, err);
        EXPECT_FALSE(file_exists(dir / "a"));
    }
    const std::string version = "dezarnx ver. 0.06\ndezarnx (zarn tools) " ZARN_PACKAGE_VERSION "\n";
    for (const Configured& config : {Configured{"-x\n", {}}, Configured{"in\n", "-x"}, Configured{{}, "-O\n"}}) {
        for (const char* word : {"--help", "-h", "-kh", "--version"}) {
            ScratchDir dir;
            RunResult r = dezarnx_configured(dir, config, {"-n", word, "in"});
            EXPECT_EQ(r.status, 0) << word;
            EXPECT_EQ(r.err, "") << word;
            if (word == std::string("--version")) {
                EXPECT_EQ(r.out, version);
            } else {
                EXPECT_TRUE(r.out.starts_with(dezarnx_usage) && r.out.ends_with("See dezarnx(1).\n")) << word << r.out;
            }
        }
    }
}

// An input that cannot be opened or read is reported, and the run goes on with the next:
// status 2 at the end. A file under way goes on in the next input as if the failed one
// were not there, and is given up only at the end of the run.
TEST(RunControl, InputsThatCannotBeOpenedOrRead) {
    const std::string one = "Decoding from one ...\n[1] a\nsize 3 bytes\n";
    const std::string again = "Decoding from one ...\n[1] a -> a.000\nsize 3 bytes\n" + me +
                              ": `a.000' and `a' are the same, `a.000' is deleted.\n";
    const std::string two = "Decoding from two ...\n[1] b\n";
    const std::string missing = cant(me, "open", "missing", ENOENT);
    const std::string unread = "Decoding from dir ...\n" + cant(me, "read", "dir", EISDIR);
    struct Case { std::vector<std::string> args; std::string err; const char* b; };
    for (const Case& c : {
             Case{{"missing", "one"}, missing + one, nullptr},
             Case{{"one", "missing", "one"}, one + missing + again, nullptr},
             Case{{"dir", "one", "dir"}, unread + one + unread, nullptr},
             Case{{"one", "two", "missing"}, one + two + missing + output_deleted, nullptr},
             Case{{"-k", "one", "two", "dir"}, one + two + unread + output_kept, "abc"},
             Case{{"two", "missing", "dir", "rest"}, two + missing + unread + "Decoding from rest ...\nsize 6 bytes\n", "abcabc"},
         }) {
        ScratchDir dir;
        ::mkdir((dir / "dir").c_str(), 0777);
        write_file(dir / "one", abc("a"));
        write_file(dir / "two", "begin 644 b\n#86)C\n");
        write_file(dir / "rest", "#86)C\n`\nend\n");
        RunResult r = dezarnx(dir, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(file_exists(dir / "a"), c.args[0] != "two");
        EXPECT_EQ(file_exists(dir / "b"), c.b != nullptr);
        if (c.b != nullptr) {
            EXPECT_EQ(read_file(dir / "b"), c.b);
        }
    }
}

// A run that goes through its inputs and finds no encoded file says so on standard error,
// status 0 as before; when an input is MIME mail and -m was not given, it says that -m
// reads it. The mark of MIME mail is in the first header block of an input.
TEST(RunControl, ARunThatFindsNothingSaysSo) {
    const std::string none = "no encoded file found.\n";
    const std::string hint = none + "some input holds MIME mail; -m reads it.\n";
    const std::string multipart = "From: a@example.org\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                                  "--b\nContent-Type: application/octet-stream; name=x.bin\n"
                                  "Content-Transfer-Encoding: base64\n\nYWJj\n--b--\n";
    struct Case { const char* what; std::string input; std::vector<std::string> args; std::string after; };
    const Case cases[] = {
        {"plain text", "hello\nworld\n", {}, none},
        {"an empty input", "", {}, none},
        {"MIME mail read without -m", multipart, {}, hint},
        {"the same read with -m: an attachment is found", multipart, {"-m"}, "[6] x.bin\nsize 3 bytes\n"},
        {"mail with -m and no attachment", "MIME-Version: 1.0\nSubject: hi\n\nhello\n", {"-m"}, none},
        {"a mailbox; a folded multipart type", "From a@b Sat Jan  1 00:00:00 2000\nSubject: x\nContent-Type:\n multipart/mixed;"
                                                " boundary=b\n\n--b\n\nhi\n--b--\n", {}, hint},
        {"a base64 body without MIME-Version", "Subject: x\nContent-Transfer-Encoding: base64\n\naGk=\n", {}, hint},
        {"a MIME field after the first header block", "Subject: x\n\nMIME-Version: 1.0\n", {}, none},
        {"text that is no header block", "Dear Bob: MIME-Version: 1.0\nMIME-Version: 1.0\n", {}, none},
        {"a file found", "text\n" + abc("a"), {}, "[2] a\nsize 3 bytes\n"},
        {"a header of prose is no file", "begin 10 minutes early\n", {}, "[1] minutes early -> minutes_\n" + output_deleted + none},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file(dir / "in", c.input);
        std::vector<std::string> args = c.args;
        args.push_back("in");
        RunResult r = dezarnx(dir, args);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "Decoding from in ...\n" + c.after) << c.what;
        // Nothing decoded: every byte passes through.
        if (c.after.find("size") == std::string::npos) {
            EXPECT_TRUE(r.out == c.input) << c.what;
        }
    }
    // Over several inputs: one file anywhere is a file found. An input that cannot be
    // opened is reported as ever; the line follows when some other input was read.
    ScratchDir dir;
    write_file(dir / "empty", "");
    write_file(dir / "one", abc("a"));
    EXPECT_EQ(dezarnx(dir, {"empty", "one", "empty"}).err,
              "Decoding from empty ...\nDecoding from one ...\n[1] a\nsize 3 bytes\nDecoding from empty ...\n");
    RunResult missing = dezarnx(dir, {"missing", "empty"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, cant(me, "open", "missing", ENOENT) + "Decoding from empty ...\n" + none);
    EXPECT_EQ(dezarnx(dir, {"missing"}).err, cant(me, "open", "missing", ENOENT));
}

TEST(RunControl, OutputsThatFail) {
    ScratchDir dir;
    const std::string big = "begin 644 big\n" + [] {
        std::string lines;
        for (int i = 0; i < 2000; ++i) lines += "M86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C\n";
        return lines;
    }() + "`\nend\n";
    write_file(dir / "in", abc("a"));
    write_file(dir / "large", big);

    RunResult open = dezarnx(dir, {"-O", "/proc/", "in"});
    EXPECT_EQ(open.status, 3);
    EXPECT_EQ(open.err, "Decoding from in ...\n[1] a -> /proc/a\n" + cant(me, "open", "/proc/a", ENOENT));

    // A write that fails deletes the unfinished file, in the body or at the end line.
    RunOptions limited;
    limited.file_size_limit = 20000;
    RunResult body = dezarnx(dir, {"large"}, limited);
    EXPECT_EQ(body.status, 3);
    EXPECT_EQ(body.err, "Decoding from large ...\n[1] big\n" + cant(me, "write", "big", EFBIG) + output_deleted);
    EXPECT_FALSE(file_exists(dir / "big"));
    limited.file_size_limit = 2;
    RunResult flush = dezarnx(dir, {"in"}, limited);
    EXPECT_EQ(flush.status, 3);
    EXPECT_EQ(flush.err, "Decoding from in ...\n[1] a\n" + cant(me, "write", "a", EFBIG) + output_deleted);
    EXPECT_FALSE(file_exists(dir / "a"));

    // Text that cannot be passed through ends the run, the file under way deleted.
    std::string noisy = abc_body;
    for (int i = 0; i < 30000; ++i) noisy += "text line\n";
    write_file(dir / "noisy", noisy);
    RunOptions full;
    full.stdout_path = "/dev/full";
    RunResult out = dezarnx(dir, {"noisy"}, full);
    EXPECT_EQ(out.status, 3);
    EXPECT_EQ(out.err, "Decoding from noisy ...\n[1] a\n[3] text line\n" + cant(me, "write", "stdout", ENOSPC) + output_deleted);
    EXPECT_FALSE(file_exists(dir / "a"));
}

// A failure while a header's report line is open ends that line first; one that comes
// after the line ended adds no empty line.
TEST(RunControl, TheReportLineEndsBeforeAFailure) {
    ScratchDir dir;
    write_file(dir / "in", abc("hello.txt"));
    const std::string deep(200, 'd');
    ::mkdir((dir / deep).c_str(), 0777);
    write_file(dir / "long", abc(std::string(100, 'x')));
    struct Case { std::vector<std::string> args; std::string err; };
    const Case cases[] = {
        {{"-O", "/proc/nope", "in"}, "Decoding from in ...\n[1] hello.txt\n" + cant(me, "make", "/proc/nope", ENOENT)},
        {{"-O", deep, "long"},
         "Decoding from long ...\n[1] " + std::string(100, 'x') + "\n" + cant(me, "make", deep + "/" + std::string(100, 'x'), ENAMETOOLONG)},
        {{"-O", "/proc/", "in"}, "Decoding from in ...\n[1] hello.txt -> /proc/hello.txt\n" + cant(me, "open", "/proc/hello.txt", ENOENT)},
    };
    for (const Case& c : cases) {
        RunResult r = dezarnx(dir, c.args);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, c.err);
    }
}

// Ctrl-C while dezarnx waits for more of a pipe: one message, status 1, the file under
// way deleted (or kept with -k, holding what was decoded).
TEST(RunControl, InterruptDuringARead) {
    for (bool keep : {false, true}) {
        ScratchDir dir;
        ChildOptions options;
        options.cwd = dir.path();
        std::vector<std::string> argv = {dezarnx_path};
        if (keep) argv.push_back("-k");
        Child child(argv, options);
        child.write_input("text\n" + abc_body + "#86)C\n");
        ASSERT_NE(child.wait_for_error("[2] a\n"), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        child.send(SIGINT);
        child.send(SIGINT);
        Child::Exit e = child.wait();
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.err, "Decoding from (stdin) ...\n[2] a\n\n\aInterrupted!!\n" + (keep ? output_kept : output_deleted));
        EXPECT_EQ(file_exists(dir / "a"), keep);
        if (keep) {
            EXPECT_EQ(read_file(dir / "a"), "abcabc");
        }
    }
}

// Names and lines from the input reach a terminal with their control bytes as '?', so
// that they cannot steer it; redirected, the reports keep every byte. The files made are
// the same either way.
TEST(RunControl, ControlBytesInReportsOnATerminal) {
    const std::string name = "\x1b[2Jc\rd\x7f\x83\x5c.txt";
    const std::string input = "in\x1b]0;title\x07";
    const std::string gone = "gone\x1b[1m";
    const std::string text = "begin 644 " + name + "\n#86)C\n\x1b[5mblink\n`\nend\nsize 4\n";
    struct Case { std::vector<std::string> args; std::string err, summary; };
    const Case cases[] = {
        {{input, gone},
         "Decoding from " + input + " ...\n[1] " + name + " -> __2Jc_d_.txt\n[3] \x1b[5mblink\nsize 3 bytes\n" + me +
             ": `__2Jc_d_.txt' should have been 4 bytes long but was 3 bytes.\n" + cant(me, "open", gone, ENOENT),
         "1 file written, 1 damaged, 0 identical copies removed, 1 input read.\n"},
        {{"-n", input},
         "Decoding from " + input + " ...\n[1] " + name + "\n[3] \x1b[5mblink\nsize 3 bytes\n" + me + ": `" + name +
             "' should have been 4 bytes long but was 3 bytes.\n",
         "1 file checked, 1 damaged, 0 identical copies removed, 1 input read.\n"},
    };
    for (const Case& c : cases) {
        // On a terminal the summary ends the run.
        std::string on_terminal = c.err;
        for (char& byte : on_terminal)
            if ((static_cast<unsigned char>(byte) < 0x20 && byte != '\n') || byte == 0x7F) byte = '?';
        on_terminal += c.summary;
        for (bool terminal : {false, true}) {
            ScratchDir dir;
            write_file(dir / input, text);
            RunOptions options;
            if (terminal) options.on_terminal = {2};
            RunResult r = dezarnx(dir, c.args, options);
            EXPECT_EQ(r.status, c.args[0] == "-n" ? 4 : 2);
            EXPECT_EQ(terminal ? r.terminal : r.err, terminal ? on_terminal : c.err);
            EXPECT_EQ(file_exists(dir / "__2Jc_d_.txt"), c.args[0] != "-n");
        }
    }
}

// The same for what -m shows of mail: a yEnc file's name and its checks, the id of a
// message sent in fragments.
TEST(RunControl, ControlBytesFromMailOnATerminal) {
    const std::string yenc = "=ybegin line=128 size=3 name=\x1b[2Jy.bin\n\x8b\x8c\x8d\n=yend size=3 crc32=00000000\n";
    const std::string fragment = "From: a@example.org\nMIME-Version: 1.0\n"
                                 "Content-Type: message/partial; id=\"\x1b]0;t\x07@example.org\"; number=1; total=2\n\n"
                                 "the first half\n";
    for (const std::string& mail : {yenc, fragment}) {
        for (bool terminal : {false, true}) {
            ScratchDir dir;
            write_file(dir / "mail", mail);
            RunOptions options;
            if (terminal) options.on_terminal = {2};
            RunResult r = dezarnx(dir, {"-m", "mail"}, options);
            EXPECT_EQ(r.status, 4);
            const std::string& shown = terminal ? r.terminal : r.err;
            EXPECT_EQ(shown.find('\x1b') == std::string::npos, terminal) << shown;
            if (terminal) {
                EXPECT_NE(shown.find(mail == yenc ? "?[2Jy.bin" : "?]0;t?@example.org"), std::string::npos) << shown;
            }
        }
    }
}

}  // namespace
