// dezarnx's command line and run: options, standard input and terminals, the ways out
// with their statuses, and the interrupt.
#include "child_process.hpp"
#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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
        {{"in", "--version"}, 2, "begin 644 a\nend\n", decoded + "\nsize 3 bytes\n" + me + ": can't open `--version'.\n", "a"},
        {{"--", "--help"}, 2, "", me + ": can't open `--help'.\n", nullptr},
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
    EXPECT_EQ(unwritten.err, me + ": can't write `stdout'.\n");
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

// The inputs before the one that cannot be opened are complete; a file still under way
// from them is abandoned.
TEST(RunControl, InputThatCannotBeOpened) {
    struct Case { std::vector<std::string> args; std::string err; bool b_kept; };
    for (const Case& c : {
             Case{{"one", "missing", "one"}, me + ": can't open `missing'.\n", false},
             Case{{"one", "two", "missing"}, "Decoding from two ...\n[1] b\n" + me + ": can't open `missing'.\n" + output_deleted, false},
             Case{{"-k", "one", "two", "missing"}, "Decoding from two ...\n[1] b\n" + me + ": can't open `missing'.\n" + output_kept, true},
         }) {
        ScratchDir dir;
        write_file(dir / "one", abc("a"));
        write_file(dir / "two", "begin 644 b\n#86)C\n");
        RunResult r = dezarnx(dir, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "Decoding from one ...\n[1] a\nsize 3 bytes\n" + c.err);
        EXPECT_EQ(read_file(dir / "a"), "abc");
        EXPECT_EQ(file_exists(dir / "b"), c.b_kept);
        if (c.b_kept) {
            EXPECT_EQ(read_file(dir / "b"), "abc");
        }
    }
}

TEST(RunControl, InputThatCannotBeRead) {
    ScratchDir dir;
    ::mkdir((dir / "dir").c_str(), 0777);
    write_file(dir / "two", abc_body);
    RunResult r = dezarnx(dir, {"two", "dir"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Decoding from two ...\n[1] a\nDecoding from dir ...\n" + me + ": can't read `dir'.\n" + output_deleted);
    EXPECT_FALSE(file_exists(dir / "a"));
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
    EXPECT_EQ(open.err, "Decoding from in ...\n[1] a -> /proc/a\n" + me + ": can't open `/proc/a'.\n");

    // A write that fails deletes the unfinished file, in the body or at the end line.
    RunOptions limited;
    limited.file_size_limit = 20000;
    RunResult body = dezarnx(dir, {"large"}, limited);
    EXPECT_EQ(body.status, 3);
    EXPECT_EQ(body.err, "Decoding from large ...\n[1] big\n" + me + ": can't write `big'.\n" + output_deleted);
    EXPECT_FALSE(file_exists(dir / "big"));
    limited.file_size_limit = 2;
    RunResult flush = dezarnx(dir, {"in"}, limited);
    EXPECT_EQ(flush.status, 3);
    EXPECT_EQ(flush.err, "Decoding from in ...\n[1] a\n" + me + ": can't write `a'.\n" + output_deleted);
    EXPECT_FALSE(file_exists(dir / "a"));

    // Text that cannot be passed through ends the run, the file under way deleted.
    std::string noisy = abc_body;
    for (int i = 0; i < 30000; ++i) noisy += "text line\n";
    write_file(dir / "noisy", noisy);
    RunOptions full;
    full.stdout_path = "/dev/full";
    RunResult out = dezarnx(dir, {"noisy"}, full);
    EXPECT_EQ(out.status, 3);
    EXPECT_EQ(out.err, "Decoding from noisy ...\n[1] a\n[3] text line\n" + me + ": can't write `stdout'.\n" + output_deleted);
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
        {{"-O", "/proc/nope", "in"}, "Decoding from in ...\n[1] hello.txt\n" + me + ": can't make `/proc/nope'.\n"},
        {{"-O", deep, "long"},
         "Decoding from long ...\n[1] " + std::string(100, 'x') + "\n" + me + ": can't make `" + deep + "/" + std::string(100, 'x') + "'.\n"},
        {{"-O", "/proc/", "in"}, "Decoding from in ...\n[1] hello.txt -> /proc/hello.txt\n" + me + ": can't open `/proc/hello.txt'.\n"},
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
    struct Case { std::vector<std::string> args; std::string err; };
    const Case cases[] = {
        {{input, gone},
         "Decoding from " + input + " ...\n[1] " + name + " -> __2Jc_d_.txt\n[3] \x1b[5mblink\nsize 3 bytes\n" + me +
             ": `__2Jc_d_.txt' should have been 4 bytes long but was 3 bytes.\n" + me + ": can't open `" + gone + "'.\n"},
        {{"-n", input},
         "Decoding from " + input + " ...\n[1] " + name + "\n[3] \x1b[5mblink\nsize 3 bytes\n" + me + ": `" + name +
             "' should have been 4 bytes long but was 3 bytes.\n"},
    };
    for (const Case& c : cases) {
        std::string on_terminal = c.err;
        for (char& byte : on_terminal)
            if ((static_cast<unsigned char>(byte) < 0x20 && byte != '\n') || byte == 0x7F) byte = '?';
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
