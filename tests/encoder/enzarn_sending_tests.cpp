// enzarn for the sending side, as a user runs it: parts under a size limit, output
// files, ready-to-send mail through a mailer into a mailbox, standard input, base names,
// checksums and UTF-8 text; every text back through dezarn and dezarnx.
#include "encoder_messages.hpp"
#include "decoder_messages.hpp"
#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <random>
#include <regex>
#include <sys/stat.h>

namespace {

using namespace testing_support;

RunResult enzarn(const std::string& cwd, std::vector<std::string> args, RunOptions options = {}) {
    args.insert(args.begin(), enzarn_path);
    options.cwd = cwd;
    return run(args, options);
}

template <typename... Args>
std::string message(const host::FixedText& text, Args... args) {
    char buffer[8192];
    const int n = std::snprintf(buffer, sizeof buffer, text.shift_jis, args...);
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// The files of a directory, by name, their bytes in order.
std::string joined(const std::string& dir, const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& name : names) all += read_file(dir + "/" + name);
    return all;
}

// What a text becomes back in a decoder, run in a new directory: the file's bytes, or
// "(none)", and the status.
struct Back {
    std::string bytes;
    int status;
    std::string err;
    std::vector<std::string> files;  // all that the directory holds after
};

Back through(const char* decoder, const std::vector<std::string>& inputs, const std::string& name,
             const std::vector<std::string>& options = {}) {
    ScratchDir out;
    std::vector<std::string> argv = {decoder};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    RunOptions in_out;
    in_out.cwd = out.path();
    const RunResult r = run(argv, in_out);
    return {file_exists(out / name) ? read_file(out / name) : "(none)", r.status, r.err, list_dir(out.path())};
}

// Parts as they reach a reader out of their order: all of them shuffled, one lost on the
// way, one delivered twice (a copy of the part that came first, after all the others).
// Part numbers from 1.
struct Arrangement {
    std::string what;
    std::vector<std::size_t> order;
    std::size_t missing = 0;  // the part that never came
    std::size_t twice = 0;    // the part that came again
};

std::vector<Arrangement> out_of_order(std::size_t n) {
    std::vector<std::size_t> shuffled(n);
    for (std::size_t i = 0; i < n; ++i) shuffled[i] = i + 1;
    std::mt19937 random(static_cast<unsigned>(n));
    while (std::is_sorted(shuffled.begin(), shuffled.end())) std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<std::size_t> lost = shuffled;
    const std::size_t middle = n / 2 + 1;
    lost.erase(std::find(lost.begin(), lost.end(), middle));
    std::vector<std::size_t> again = shuffled;
    again.push_back(shuffled.front());
    return {{"shuffled", shuffled}, {"part " + std::to_string(middle) + " lost", lost, middle},
            {"part " + std::to_string(shuffled.front()) + " twice", again, 0, shuffled.front()}};
}

// What dezarnx -m makes of the parts of f.bin so arranged: the file whole, the copy
// dropped; or, with a part lost, that part named, status 4 and nothing made.
void expect_back(const Back& back, const Arrangement& a, std::size_t n, const std::string& bytes, const std::string& where) {
    const std::string of = std::to_string(a.missing > 0 ? a.missing : a.twice) + " of " + std::to_string(n);
    if (a.missing > 0) {
        EXPECT_EQ(back.status, 4) << where << back.err;
        EXPECT_NE(back.err.find(std::string(dezarnx_path) + ": `f.bin': part " + of + " never came.\n"), std::string::npos)
            << where << back.err;
        EXPECT_EQ(back.files, std::vector<std::string>{}) << where;
        return;
    }
    EXPECT_EQ(back.status, 0) << where << back.err;
    EXPECT_TRUE(back.bytes == bytes) << where << back.err;
    EXPECT_EQ(back.files, std::vector<std::string>{"f.bin"}) << where;
    if (a.twice > 0) {
        EXPECT_NE(back.err.find("] part " + of + " of `f.bin' again: dropped\n"), std::string::npos) << where << back.err;
    }
}

// Date, Message-ID and the mailbox's From lines hold the time and the process: shown
// here as words.
std::string normalized(const std::string& text) {
    static const std::regex date("Date: [^\r]*\r\n"), id("Message-ID: <[^>]*>\r\n"), from_line("(^|\n)From [^\r]*\r\n");
    std::string s = std::regex_replace(text, date, "Date: DATE\r\n");
    s = std::regex_replace(s, id, "Message-ID: ID\r\n");
    return std::regex_replace(s, from_line, "$1From LINE\r\n");
}

// The switches every round trip is made with: the parts alone, and with each of the
// other switches that change what a part holds.
const std::vector<std::vector<std::string>> part_switches = {
    {"--parts=2k"},
    {"--parts=2k", "--checksum"},
    {"--parts=3k", "--utf8"},
    {"--parts=4k", "--mail"},
    {"--parts=4k", "--mail=shift_jis", "--checksum"},
    {"--parts=4k", "--mail", "--utf8", "--checksum"},
};

std::string where_of(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += w + " ";
    return s;
}

// The parts of every type and switch come back whole through both decoders, in order:
// from standard output as one text, and from the files of --output, each no larger than
// the size asked for.
TEST(Sending, PartsComeBackThroughBothDecodersInOrder) {
    const std::string bytes = random_bytes(7000, 1);
    for (const char* type : {"-4649", "-86~", "-24~"}) {
        for (const std::vector<std::string>& switches : part_switches) {
            const std::string where = std::string(type) + " " + where_of(switches);
            ScratchDir dir;
            write_file(dir / "f.bin", bytes);
            const RunResult text = enzarn(dir.path(), with({type}, with(switches, {"f.bin"})));
            ASSERT_EQ(text.status, 0) << where << text.err;
            write_file(dir / "all.txt", text.out);
            for (const char* decoder : {dezarn_path, dezarnx_path}) {
                const Back back = through(decoder, {dir / "all.txt"}, "f.bin");
                EXPECT_EQ(back.status, 0) << where << decoder << back.err;
                EXPECT_TRUE(back.bytes == bytes) << where << decoder;
            }
            ::mkdir((dir / "out").c_str(), 0777);
            ASSERT_EQ(enzarn(dir.path(), with({type, "--output=out"}, with(switches, {"f.bin"}))).status, 0) << where;
            const std::vector<std::string> parts = list_dir(dir / "out");
            const std::uint64_t size = std::stoull(switches[0].substr(8)) * 1024;
            ASSERT_GT(parts.size(), 2u) << where;
            std::vector<std::string> paths;
            for (const std::string& part : parts) {
                struct stat st;
                ::stat((dir / ("out/" + part)).c_str(), &st);
                EXPECT_LE(static_cast<std::uint64_t>(st.st_size), size) << where << part;
                paths.push_back(dir / ("out/" + part));
            }
            // Standard output holds the same parts (in a mailbox when they are mail).
            const bool mail = switches.size() > 1 && switches[1].starts_with("--mail");
            if (!mail) {
                EXPECT_TRUE(joined(dir / "out", parts) == text.out) << where;
            }
            for (const char* decoder : {dezarnx_path}) {
                const Back back = through(decoder, paths, "f.bin");
                EXPECT_EQ(back.status, 0) << where << back.err;
                EXPECT_TRUE(back.bytes == bytes) << where;
            }
            write_file(dir / "joined.txt", joined(dir / "out", parts));
            EXPECT_TRUE(through(dezarn_path, {dir / "joined.txt"}, "f.bin").bytes == bytes) << where;
        }
    }
}

// The part files of --output, of every type and switch, given to dezarnx -m in any
// order: shuffled, one lost, one twice.
TEST(Sending, PartFilesComeBackShuffledThroughDezarnxM) {
    const std::string bytes = random_bytes(7000, 1);
    for (const char* type : {"-4649", "-86~", "-24~"}) {
        for (const std::vector<std::string>& switches : part_switches) {
            const std::string where = std::string(type) + " " + where_of(switches);
            ScratchDir dir;
            write_file(dir / "f.bin", bytes);
            ::mkdir((dir / "out").c_str(), 0777);
            ASSERT_EQ(enzarn(dir.path(), with({type, "--output=out"}, with(switches, {"f.bin"}))).status, 0) << where;
            const std::vector<std::string> parts = list_dir(dir / "out");
            ASSERT_GE(parts.size(), 3u) << where;
            for (const Arrangement& a : out_of_order(parts.size())) {
                std::vector<std::string> paths;
                for (const std::size_t k : a.order) paths.push_back(dir / ("out/" + parts[k - 1]));
                expect_back(through(dezarnx_path, paths, "f.bin", {"-m"}), a, parts.size(), bytes, where + a.what);
            }
        }
    }
}

// Parts in the shape dezarnx's readers take: the first holds the header line, the last
// the trailer, and the markers between name the file and the part.
TEST(Sending, PartsAndTheirMarkers) {
    ScratchDir dir;
    write_file(dir / "f", random_bytes(100, 2));
    // 100 bytes of 4649: six body lines; parts of 200 bytes hold two of them.
    const RunResult r = enzarn(dir.path(), {"-4649", "--parts=200", "f"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string whole = enzarn(dir.path(), {"-4649", "f"}).out;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < whole.size();) {
        const std::size_t end = whole.find("\r\n", at) + 2;
        lines.push_back(whole.substr(at, end - at));
        at = end;
    }
    ASSERT_EQ(lines.size(), 11u);
    const std::string expected = lines[0] + lines[1] + lines[2] + "END --- f part 1/3 ---\r\n" +
                                 "BEGIN --- f part 2/3 ---\r\n" + lines[3] + lines[4] + "END --- f part 2/3 ---\r\n" +
                                 "BEGIN --- f part 3/3 ---\r\n" + lines[5] + lines[6] + lines[7] + lines[8] + lines[9] +
                                 lines[10];
    EXPECT_EQ(r.out, expected);
    // A text that fits in one part is written as it is, without markers.
    EXPECT_EQ(enzarn(dir.path(), {"-4649", "--parts=1k", "f"}).out, whole);
    EXPECT_EQ(enzarn(dir.path(), {"-4649", "--parts=" + std::to_string(whole.size()), "f"}).out, whole);
    // A part that cannot hold a body line with what stands around it is no part.
    const RunResult small = enzarn(dir.path(), {"-4649", "f", "--parts=90", "f"});
    EXPECT_EQ(small.status, 1);
    EXPECT_EQ(small.out, whole);
    EXPECT_EQ(small.err, message(enzarn::parts_too_small, "f", "90"));
}

// The files of --output: NAME.zt for a whole text, NAME.001 on for parts (more digits
// when the count needs them), .eml after either for mail.
TEST(Sending, OutputFileNames) {
    ScratchDir dir;
    ::mkdir((dir / "out").c_str(), 0777);
    ::mkdir((dir / "sub").c_str(), 0777);
    write_file(dir / "sub/a.txt", "abc");
    write_file(dir / "big", random_bytes(18 * 1005, 3));
    ASSERT_EQ(enzarn(dir.path(), {"--output=out", "sub/a.txt", "--mail", "sub/a.txt"}).status, 0);
    // One body line a part: 1005 parts, of four digits.
    ASSERT_EQ(enzarn(dir.path(), {"-4649", "--parts=160", "--output=out", "big"}).status, 0);
    std::vector<std::string> names = list_dir(dir / "out");
    ASSERT_EQ(names.size(), 1007u);
    EXPECT_EQ(names[0], "a.txt.zt");
    EXPECT_EQ(names[1], "a.txt.zt.eml");
    EXPECT_EQ(names[2], "big.0001");
    EXPECT_EQ(names.back(), "big.1005");
    EXPECT_EQ(read_file(dir / "out/a.txt.zt"), zarn_text(86, "sub/a.txt", "abc"));
    ASSERT_EQ(enzarn(dir.path(), {"--output=out", "--parts=1k", "--mail", "big"}).status, 0);
    EXPECT_TRUE(file_exists(dir / "out/big.001.eml"));
}

// Nothing is overwritten: a name that is taken is said so, the text is not written (not
// a part of it), and the run goes on with the next file.
TEST(Sending, OutputFilesAreNeverOverwritten) {
    ScratchDir dir;
    ::mkdir((dir / "out").c_str(), 0777);
    write_file(dir / "a", "abc");
    write_file(dir / "b", random_bytes(5000, 4));
    write_file(dir / "c", "xyz");
    write_file(dir / "out/a.zt", "mine");
    write_file(dir / "out/b.003", "mine too");
    const RunResult r = enzarn(dir.path(), {"--output=out", "a", "--parts=2k", "b", "--parts=1m", "c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message(enzarn::cannot_create, "out/a.zt", std::strerror(EEXIST)) +
                         message(enzarn::cannot_create, "out/b.003", std::strerror(EEXIST)));
    EXPECT_EQ(list_dir(dir / "out"), (std::vector<std::string>{"a.zt", "b.003", "c.zt"}));
    EXPECT_EQ(read_file(dir / "out/a.zt"), "mine");
    EXPECT_EQ(read_file(dir / "out/b.003"), "mine too");
    // A directory that is not there, or is a file.
    for (const char* out : {"missing", "a"}) {
        const RunResult none = enzarn(dir.path(), {std::string("--output=") + out, "c", "--output=out", "c"});
        EXPECT_EQ(none.status, 1);
        EXPECT_EQ(none.err, message(enzarn::cannot_create, (std::string(out) + "/c.zt").c_str(),
                                    std::strerror(std::string(out) == "a" ? ENOTDIR : ENOENT)) +
                                message(enzarn::cannot_create, "out/c.zt", std::strerror(EEXIST)));
    }
}

// A message of each charset, as a mail client reads it: Python's email package finds
// the subject, the charset and a body that is the zarn text in that set.
TEST(Sending, MailThatAMailClientReads) {
    ScratchDir dir;
    write_file(dir / "f.bin", random_bytes(3000, 5));
    const std::string plain = enzarn(dir.path(), {"f.bin"}).out;
    const RunResult r = enzarn(dir.path(), {"--mail", "--from=Taro <taro@example.jp>", "--to=hanako@example.jp", "f.bin"});
    ASSERT_EQ(r.status, 0);
    const std::string header = "From: Taro <taro@example.jp>\r\nTo: hanako@example.jp\r\nSubject: f.bin\r\n"
                               "Date: DATE\r\nMessage-ID: ID\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
    EXPECT_EQ(normalized(r.out), header + *iconv_convert(plain, "CP932", "ISO-2022-JP"));
    // Without --from and --to the message has neither field.
    EXPECT_EQ(normalized(enzarn(dir.path(), {"--mail", "f.bin"}).out).substr(0, 24), "Subject: f.bin\r\nDate: DA");
    struct Case { const char* type; std::vector<std::string> switches; const char* charset; const char* encoding; };
    const Case cases[] = {
        {"-86~", {"--mail"}, "iso-2022-jp", "7bit"},
        {"-86~", {"--mail=shift_jis"}, "shift_jis", "8bit"},
        {"-4649", {"--mail", "--utf8"}, "utf-8", "8bit"},
        {"-24~", {"--mail"}, "iso-2022-jp", "7bit"},
        {"-24~", {"--mail", "--utf8"}, "utf-8", "8bit"},
    };
    // Back to Shift-JIS, by the JIS mapping for ISO-2022-JP (its tilde is WAVE DASH), by
    // code page 932 for the rest.
    write_file(dir / "read.py",
               "import email, sys\n"
               "from email import policy\n"
               "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=policy.default)\n"
               "charset = m.get_content_charset()\n"
               "body = m.get_payload(decode=True).decode(charset)\n"
               "open(sys.argv[2], 'wb').write(body.encode('shift_jis' if charset == 'iso-2022-jp' else 'cp932'))\n"
               "print(m['subject'], charset, m['content-transfer-encoding'], sep='|')\n");
    for (const Case& c : cases) {
        ScratchDir messages;
        RunResult message_run = enzarn(dir.path(), with({c.type}, with(c.switches, {"--output=" + messages.path(), "f.bin"})));
        ASSERT_EQ(message_run.status, 0);
        const RunResult read = run({"/usr/bin/python3", dir / "read.py", messages / "f.bin.zt.eml", dir / "body"});
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, std::string("f.bin|") + c.charset + "|" + c.encoding + "\n");
        EXPECT_TRUE(read_file(dir / "body") == enzarn(dir.path(), {c.type, "f.bin"}).out) << c.type << c.charset;
    }
}

// On standard output one message stands alone, for sendmail -t; several (parts, or
// several files) are a mailbox, each after a From line and followed by an empty line.
TEST(Sending, SeveralMessagesOnStandardOutputAreAMailbox) {
    ScratchDir dir;
    write_file(dir / "a", "abc");
    write_file(dir / "b", random_bytes(3000, 6));
    const std::string one = normalized(enzarn(dir.path(), {"--mail", "a"}).out);
    EXPECT_TRUE(one.starts_with("Subject: a\r\n"));
    const std::string two = normalized(enzarn(dir.path(), {"--mail", "a", "a"}).out);
    EXPECT_EQ(two, "From LINE\r\n" + one + "\r\nFrom LINE\r\n" + one + "\r\n");
    const std::string parts = normalized(enzarn(dir.path(), {"--mail", "--parts=2k", "b"}).out);
    EXPECT_TRUE(parts.starts_with("From LINE\r\nSubject: b (1/"));
    EXPECT_EQ(parts.find("\r\n\r\nFrom LINE\r\nSubject: b (2/"), parts.find("END --- b part 1/") + 22);
    // A text that is no mail around one that is: only the messages count.
    EXPECT_EQ(normalized(enzarn(dir.path(), {"a", "--mail", "a"}).out), zarn_text(86, "a", "abc") + one);
}

// Parts as mail through a sendmail-style pipe into a mailbox, as a mail system delivers
// them (line ends made LF on the way), and back from the mailbox through both decoders.
TEST(Sending, PartsAsMailThroughAMailerIntoAMailbox) {
    ScratchDir dir;
    // What stands for the mailer: "sendmail -t" takes one message on standard input,
    // finds its recipient in the To field, and delivers it to the mailbox.
    write_file(dir / "sendmail",
               "#!/bin/sh\n"
               "[ \"$1\" = -t ] || exit 64\n"
               "message=$(cat; echo x) || exit 74\n"
               "printf '%s' \"${message%x}\" | sed -n '1,/^\\r*$/p' | grep -q '^To: ' || exit 65\n"
               "{ printf 'From MAILER-DAEMON Thu Jan  1 09:00:00 2026\\n'; printf '%s' \"${message%x}\" | sed 's/\\r$//';"
               " printf '\\n'; } >> \"$MBOX\"\n");
    ::chmod((dir / "sendmail").c_str(), 0755);
    const std::string bytes = random_bytes(30000, 7);
    write_file(dir / "f.bin", bytes);
    for (const char* charset : {"--mail", "--mail=shift_jis"}) {
        ScratchDir out;
        ASSERT_EQ(enzarn(dir.path(), {"--parts=8k", charset, "--to=you@example.org", "--checksum", "--output=" + out.path(),
                                      "f.bin"}).status, 0);
        const std::vector<std::string> messages = list_dir(out.path());
        ASSERT_GE(messages.size(), 3u);
        // The messages of the parts numbered in order, each sent on its own.
        auto deliver = [&](const std::vector<std::size_t>& order) {
            ::unlink((dir / "mbox").c_str());
            for (const std::size_t k : order) {
                RunOptions send;
                send.stdin_path = out / messages[k - 1];
                send.env = {"MBOX=" + (dir / "mbox")};
                ASSERT_EQ(run({"/bin/sh", dir / "sendmail", "-t"}, send).status, 0) << messages[k - 1];
            }
        };
        std::vector<std::size_t> in_order(messages.size());
        for (std::size_t i = 0; i < in_order.size(); ++i) in_order[i] = i + 1;
        deliver(in_order);
        for (const auto& [decoder, options] :
             {std::pair{dezarn_path, std::vector<std::string>{}}, std::pair{dezarnx_path, std::vector<std::string>{}},
              std::pair{dezarnx_path, std::vector<std::string>{"-m"}}}) {
            const Back back = through(decoder, {dir / "mbox"}, "f.bin", options);
            EXPECT_EQ(back.status, 0) << charset << decoder << back.err;
            EXPECT_TRUE(back.bytes == bytes) << charset << decoder << (options.empty() ? "" : " -m");
        }
        // Delivered out of their order, they come back through dezarnx -m.
        for (const Arrangement& a : out_of_order(messages.size())) {
            deliver(a.order);
            expect_back(through(dezarnx_path, {dir / "mbox"}, "f.bin", {"-m"}), a, messages.size(), bytes,
                        std::string(charset) + " " + a.what);
        }
        ::unlink((dir / "mbox").c_str());
    }
}

// Standard input as "-": under the name of --name, or "stdin"; cut into parts too, where
// its size is known only once it is read.
TEST(Sending, StandardInputWithAName) {
    ScratchDir dir;
    const std::string bytes = random_bytes(9000, 8);
    RunOptions piped;
    piped.stdin_bytes = bytes;
    EXPECT_TRUE(enzarn(dir.path(), {"-"}, piped).out == zarn_text(86, "stdin", bytes));
    EXPECT_TRUE(enzarn(dir.path(), {"--name=backup/x.tar", "-24~", "-"}, piped).out == zarn_text(24, "backup/x.tar", bytes));
    EXPECT_TRUE(enzarn(dir.path(), {"--name=backup/x.tar", "--base-names", "-"}, piped).out == zarn_text(86, "x.tar", bytes));
    // A pipe, cut into parts: a cat in between, so that the input is no file.
    write_file(dir / "in", bytes);
    ::mkdir((dir / "out").c_str(), 0777);
    const RunResult parts = run({"/bin/sh", "-c", std::string("cat in | '") + enzarn_path + "' --parts=4k --name=x.tar --output=out -"},
                                [&] {
                                    RunOptions o;
                                    o.cwd = dir.path();
                                    return o;
                                }());
    ASSERT_EQ(parts.status, 0) << parts.err;
    const std::vector<std::string> names = list_dir(dir / "out");
    ASSERT_GT(names.size(), 5u);
    EXPECT_EQ(names[0], "x.tar.001");
    write_file(dir / "joined", joined(dir / "out", names));
    for (const char* decoder : {dezarn_path, dezarnx_path}) {
        const Back back = through(decoder, {dir / "joined"}, "x.tar");
        EXPECT_EQ(back.status, 0) << decoder << back.err;
        EXPECT_TRUE(back.bytes == bytes) << decoder;
    }
}

// --base-names stores the last component of each path, as uuenview and mpack do; without
// it the name is the path as typed. In a UTF-8 locale both go in Shift-JIS.
TEST(Sending, BaseNames) {
    ScratchDir dir;
    ::mkdir((dir / "送る").c_str(), 0777);
    write_file(dir / "送る/写真.jpg", "photo");
    RunOptions utf8;
    utf8.env = {"LC_ALL=C.UTF-8"};
    const RunResult base = enzarn(dir.path(), {"--base-names", "送る/写真.jpg"}, utf8);
    EXPECT_EQ(base.out, zarn_text(86, "\x8e\xca\x90^.jpg", "photo"));
    const RunResult typed = enzarn(dir.path(), {"送る/写真.jpg"}, utf8);
    EXPECT_EQ(typed.out, zarn_text(86, "\x91\x97\x82\xe9/\x8e\xca\x90^.jpg", "photo"));
    write_file(dir / "base.txt", base.out);
    for (const char* decoder : {dezarn_path, dezarnx_path}) {
        ScratchDir out;
        RunOptions here = utf8;
        here.cwd = out.path();
        EXPECT_EQ(run({decoder, dir / "base.txt"}, here).status, 0) << decoder;
        EXPECT_EQ(list_dir(out.path()), std::vector<std::string>{"写真.jpg"}) << decoder;
        EXPECT_EQ(read_file(out / "写真.jpg"), "photo") << decoder;
    }
}

// Two cells swapped in a body line give another file of the same size: the size line
// cannot tell, its checksum can, in both decoders (dezarnx -n too). Without a checksum
// the same text passes.
TEST(Sending, AChecksumCatchesASwappedCell) {
    ScratchDir dir;
    const std::string bytes = random_bytes(1000, 9);
    write_file(dir / "f.bin", bytes);
    const RunResult r = enzarn(dir.path(), {"--checksum", "f.bin"});
    ASSERT_EQ(r.status, 0);
    const RunResult crc = run({"/usr/bin/python3", "-c",
                               "import zlib,sys; print('%08x' % zlib.crc32(open(sys.argv[1], 'rb').read()))", dir / "f.bin"});
    const std::string checksum = crc.out.substr(0, 8);
    EXPECT_NE(r.out.find("\r\nsize 1000 crc32 " + checksum + "\r\n"), std::string::npos);
    write_file(dir / "good.txt", r.out);
    for (const char* decoder : {dezarn_path, dezarnx_path}) {
        const Back back = through(decoder, {dir / "good.txt"}, "f.bin");
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_TRUE(back.bytes == bytes);
    }
    // Cells 1 and 2 of the second body line, which differ, change places.
    auto swapped = [](std::string text) {
        const std::size_t line = text.find("\r\n", text.find("\r\n") + 2) + 2;
        std::swap_ranges(text.begin() + static_cast<long>(line) + 2, text.begin() + static_cast<long>(line) + 4,
                         text.begin() + static_cast<long>(line) + 4);
        return text;
    };
    ASSERT_NE(swapped(r.out), r.out);
    write_file(dir / "swapped.txt", swapped(r.out));
    write_file(dir / "swapped_plain.txt", swapped(enzarn(dir.path(), {"f.bin"}).out));
    const Back plain = through(dezarn_path, {dir / "swapped_plain.txt"}, "f.bin");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(through(dezarnx_path, {dir / "swapped_plain.txt"}, "f.bin").status, 0);
    const Back caught = through(dezarn_path, {dir / "swapped.txt"}, "f.bin");
    EXPECT_EQ(caught.status, 1);
    char found[16];
    std::snprintf(found, sizeof found, "%08x", static_cast<unsigned>(std::stoul(
        run({"/usr/bin/python3", "-c", "import zlib,sys; print('%08x' % zlib.crc32(sys.stdin.buffer.read()))"},
            [&] {
                RunOptions o;
                o.stdin_bytes = plain.bytes;
                return o;
            }()).out, nullptr, 16)));
    EXPECT_EQ(caught.err, message(dezarn::checksum_differs, "f.bin", checksum.c_str(), found));
    EXPECT_TRUE(caught.bytes == plain.bytes);  // the file stays, as after a size that differs
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-n"}}) {
        const Back x = through(dezarnx_path, {dir / "swapped.txt"}, "f.bin", options);
        EXPECT_EQ(x.status, 4);
        EXPECT_TRUE(x.err.ends_with(std::string(dezarnx_path) + ": `f.bin' should have had the checksum crc32 " + checksum +
                                    " but had " + found + ".\n"))
            << x.err;
    }
}

// --utf8 writes what iconv makes of the Shift-JIS text, for a UTF-8 mailer or terminal;
// both decoders read it back.
TEST(Sending, Utf8Text) {
    ScratchDir dir;
    const std::string bytes = random_bytes(5000, 10);
    write_file(dir / "f.bin", bytes);
    for (const char* type : {"-4649", "-86~", "-24~"}) {
        const RunResult utf8 = enzarn(dir.path(), {type, "--utf8", "f.bin"});
        EXPECT_EQ(utf8.out, iconv_convert(enzarn(dir.path(), {type, "f.bin"}).out, "CP932", "UTF-8")) << type;
        write_file(dir / "utf8.txt", utf8.out);
        for (const char* decoder : {dezarn_path, dezarnx_path}) {
            const Back back = through(decoder, {dir / "utf8.txt"}, "f.bin");
            EXPECT_EQ(back.status, 0) << type << decoder << back.err;
            EXPECT_TRUE(back.bytes == bytes) << type << decoder;
        }
    }
}

// Like the type switches, each switch applies to the files after it, and a value given
// again replaces the one before.
TEST(Sending, SwitchesApplyToTheFilesAfterThem) {
    ScratchDir dir;
    const std::string big = random_bytes(3000, 11);
    write_file(dir / "a", big);
    write_file(dir / "b", "abc");
    const RunResult r = enzarn(dir.path(), {"--parts=2k", "a", "--parts=1m", "a", "--checksum", "b", "--utf8", "-24~", "b"});
    ASSERT_EQ(r.status, 0);
    const std::string cut = enzarn(dir.path(), {"--parts=2k", "a"}).out;
    EXPECT_NE(cut.find("END --- a part 1/"), std::string::npos);
    // The CRC-32 of "abc" is 352441c2.
    const std::string b_text = zarn_text(86, "b", "abc");
    const std::string b_checked = b_text.substr(0, b_text.find("size 3")) + "size 3 crc32 352441c2\r\nEND--cut here--cut here\r\n";
    EXPECT_EQ(enzarn(dir.path(), {"--checksum", "b"}).out, b_checked);
    EXPECT_EQ(r.out, cut + zarn_text(86, "a", big) + b_checked +
                         *iconv_convert(enzarn(dir.path(), {"-24~", "--checksum", "b"}).out, "CP932", "UTF-8"));
}

// A long switch that cannot take its value ends the run before anything is written.
TEST(Sending, AWrongSwitchEndsTheRunBeforeItBegins) {
    ScratchDir dir;
    write_file(dir / "a", "abc");
    for (const char* wrong : {"--parts=0", "--parts", "--parts=64x", "--output=", "--mail=utf-8", "--to=a\r\nBcc: b",
                              "--from=", "--name="}) {
        const RunResult r = enzarn(dir.path(), {"a", wrong, "a"});
        EXPECT_EQ(r.status, 1) << wrong;
        EXPECT_EQ(r.out, "") << wrong;
        EXPECT_EQ(r.err, message(enzarn::bad_switch, wrong)) << wrong;
    }
}

// The type switches as an input method types them: with a full-width tilde, U+FF5E or
// U+301C in UTF-8, or their Shift-JIS form.
TEST(Sending, TypeSwitchesWithAFullWidthTilde) {
    ScratchDir dir;
    write_file(dir / "a", "abc");
    for (const char* tilde : {"\xEF\xBD\x9E", "\xE3\x80\x9C", "\x81\x60"}) {
        EXPECT_EQ(enzarn(dir.path(), {std::string("-24") + tilde, "a"}).out, zarn_text(24, "a", "abc"));
        EXPECT_EQ(enzarn(dir.path(), {"-4649", std::string("-86") + tilde, "a"}).out, zarn_text(86, "a", "abc"));
    }
}

// -h alone is --help, as for the other programs; beside other arguments it is a file.
TEST(Sending, HAloneIsHelp) {
    ScratchDir dir;
    const RunResult help = enzarn(dir.path(), {"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, enzarn::help_text);
    const RunResult file = enzarn(dir.path(), {"-h", "-h"});
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, message(enzarn::cannot_open, "-h", std::strerror(ENOENT)) +
                            message(enzarn::cannot_open, "-h", std::strerror(ENOENT)));
}

// A large file in parts of 64 KB, back through dezarnx from the part files in order:
// run only when ZARN_LARGE_TESTS is set (it writes about 4 GB).
TEST(Sending, AGigabyteInPartsOf64K) {
    if (std::getenv("ZARN_LARGE_TESTS") == nullptr) GTEST_SKIP() << "set ZARN_LARGE_TESTS=1 to run";
    ScratchDir dir;
    {
        // Random bytes, quickly.
        std::FILE* f = std::fopen((dir / "big").c_str(), "wb");
        std::uint64_t x = 88172645463325252u;
        std::vector<std::uint64_t> block(1 << 17);
        for (int i = 0; i < 1024; ++i) {
            for (auto& w : block) w = (x ^= x << 13, x ^= x >> 7, x ^= x << 17);
            std::fwrite(block.data(), 8, block.size(), f);
        }
        std::fclose(f);
    }
    ::mkdir((dir / "out").c_str(), 0777);
    ASSERT_EQ(enzarn(dir.path(), {"--parts=64k", "--checksum", "--output=out", "big"}).status, 0);
    const std::vector<std::string> names = list_dir(dir / "out");
    EXPECT_GT(names.size(), 40000u);
    std::vector<std::string> paths;
    for (const std::string& n : names) paths.push_back(dir / ("out/" + n));
    ::mkdir((dir / "back").c_str(), 0777);
    RunOptions in_back;
    in_back.cwd = dir / "back";
    in_back.stdout_path = "/dev/null";
    in_back.stderr_path = dir / "err";
    const RunResult r = run(with({dezarnx_path}, paths), in_back);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(run({"/usr/bin/cmp", dir / "big", dir / "back/big"}).status, 0);
}

}  // namespace
