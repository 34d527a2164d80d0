// A file under its final name is always whole: dezarnx killed (SIGKILL) at random moments
// while it writes zarn text, uuencode, attachments, yEnc and messages sent in fragments
// leaves under a final name only whole files and the reservations of names; a rerun
// removes what the killed run left, says so, and leaves no temporary file. Each kind
// runs 20 times; ZARN_KILL_RUNS=N runs it N times.
#include "programs.hpp"
#include "reliability_support.hpp"
#include "texts.hpp"
#include "yenc_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace testing_support;

// Each group of up to three bytes becomes 24 bits, missing bytes counting as zero, and gives n + 1
// characters filled up to four with '='. The single byte 0x41 makes v 0x410000, whose first two
// sextets are 16 and 16, so the result is "QQ==".
std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned v = 0;
        // The cast to unsigned char matters where char is signed: a byte from 0x80 up would
        // otherwise be sign-extended and overwrite the bits of the bytes before it.
        for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? alphabet[v >> (18 - 6 * k) & 63] : '=';
        // The group that starts at offset 54 of a line completes 57 bytes, which is 76 characters.
        if (i % 57 == 54) out += '\n';
    }
    return out + "\n";
}

// The "From " line opens a mail of a mailbox and the empty line at the end separates it from the
// next, so several results can be joined into one input.
std::string attachment_mail(const std::string& name, const std::string& bytes) {
    return "From a@example.org Sat Jan  3 01:05:34 1996\nFrom: a@example.org\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
           "Content-Type: application/octet-stream; name=" + name +
           "\nContent-Transfer-Encoding: base64\n\n" + base64(bytes) + "--b--\n\n";
}

// A message with one attachment, sent in three fragments, as three mails of a mailbox.
std::string fragments(const std::string& name, const std::string& bytes) {
    const std::string inner = "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: application/octet-stream; name=" +
                              name + "\nContent-Transfer-Encoding: base64\n\n" + base64(bytes) + "--b--\n";
    std::string mailbox;
    // The cuts go by byte count and take no notice of line ends. A piece cut inside a line gets a
    // line feed added, so that the empty line and the next "From " line still stand on their own.
    const std::size_t third = inner.size() / 3;
    for (int n = 1; n <= 3; ++n) {
        const std::size_t from = static_cast<std::size_t>(n - 1) * third;
        // The last piece runs to the end and so takes the one or two bytes the division by three
        // may leave over.
        const std::string piece = n < 3 ? inner.substr(from, third) : inner.substr(from);
        // The id joins the name and the size. Two of the test's files share the name k0.bin, and
        // their sizes, 400000 and 402000, are what keeps their fragments apart.
        mailbox += "From a@example.org Sat Jan  3 01:05:34 1996\nMIME-Version: 1.0\nContent-Type: message/partial; id=\"" + name + std::to_string(bytes.size()) +
                   "@example.org\"; number=" + std::to_string(n) + "; total=3\n\n" + piece + (piece.ends_with("\n") ? "" : "\n") + "\n";
    }
    return mailbox;
}

// One form of input: encode turns a name and its bytes into text that can be joined with more of
// its kind, and options go before the input's name on the command line.
struct Kind {
    const char* what;
    std::vector<std::string> options;
    std::function<std::string(const std::string& name, const std::string& bytes)> encode;
};

// A reservation is told from a finished file by all three marks together: a regular file, the
// sticky bit and no bytes. A sticky file with bytes in it is therefore still checked as output.
bool looks_reserved(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_size == 0; }

// What the directory holds after a run was killed: every file under a name is whole or
// a reservation; the hidden ones are the run's temporary files.
void expect_only_whole_files(const std::string& dir, const std::set<std::string>& payloads, const std::string& what) {
    // Contents are compared with the payloads and names are not, since the second file of a name
    // may end up under a numbered one. A file cut short equals no payload and fails.
    for (const std::string& name : list_dir(dir)) {
        if (name == "in" || name.starts_with(".zarn-tmp.")) continue;
        struct stat st;
        ASSERT_EQ(::lstat((dir + "/" + name).c_str(), &st), 0);
        if (looks_reserved(st)) continue;
        EXPECT_TRUE(payloads.count(read_file(dir + "/" + name)) == 1)
            << what << ": " << name << " is not whole (" << st.st_size << " bytes)";
    }
}

// Starts the program without waiting, its three standard streams on /dev/null. The caller must
// reap the returned pid. The child changes directory before execv, which searches no PATH, so a
// relative argv[0] would be looked up from dir. Status 127 means that chdir or execv failed.
pid_t start_in(const std::string& dir, const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // The pointers lead into argv's own strings, which the child has as its copy of the
        // memory, and the list must end with a null pointer for execv.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// An unset variable, zero, a negative number or text that is no number all give 20.
int kill_runs() {
    const char* runs = std::getenv("ZARN_KILL_RUNS");
    return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 20;
}

// For each kind, one undisturbed run is timed, then fresh directories with the same input see a
// run killed at some point of that time and a second run to the end. The first must leave no
// partial file under a final name, the second exactly the payloads.
TEST(WholeOutputs, KilledAtRandomMomentsThenRunAgain) {
    const Kind kinds[] = {
        {"zarn text", {}, [](const std::string& n, const std::string& b) { return zarn_text(86, n, b); }},
        {"uuencode", {}, [](const std::string& n, const std::string& b) { return "begin 644 " + n + "\n" + uu_body(b) + "`\nend\n"; }},
        {"attachments", {"-m"}, attachment_mail},
        {"yEnc", {"-m"}, [](const std::string& n, const std::string& b) { return yenc_testing::one_part(n, b); }},
        {"fragments", {"-m"}, fragments},
    };
    // The fixed seed repeats the sequence of draws, but the delays made from them also depend on
    // the measured time, so the moments of the kills differ between runs.
    std::mt19937 random(25);
    for (const Kind& kind : kinds) {
        std::set<std::string> payloads;
        std::string input;
        for (int i = 0; i < 3; ++i) {
            const std::string bytes = random_bytes(400000 + 1000 * static_cast<std::size_t>(i), static_cast<unsigned>(i + 1));
            payloads.insert(bytes);
            // Twice the same name: the second is numbered, then found a copy.
            std::string name = "k0.bin";
            // The names come out as k0.bin, k1.bin and k0.bin, with three different contents.
            name[1] = static_cast<char>('0' + i % 2);
            input += kind.encode(name, bytes);
        }
        ScratchDir timing;
        write_file(timing / "in", input);
        std::vector<std::string> argv = {dezarnx_path};
        argv.insert(argv.end(), kind.options.begin(), kind.options.end());
        argv.push_back("in");
        // The time taken includes fork and exec, just as the delay before a kill does, so a kill
        // can also fall before the program has begun its work.
        const auto begun = std::chrono::steady_clock::now();
        int status = 0;
        ::waitpid(start_in(timing.path(), argv), &status, 0);
        const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun);
        ASSERT_EQ(WEXITSTATUS(status), 0) << kind.what;

        for (int run = 0; run < kill_runs(); ++run) {
            ScratchDir dir;
            write_file(dir / "in", input);
            const pid_t pid = start_in(dir.path(), argv);
            // The delay lies between 0 and the whole run's time, both included; the + 1 also keeps
            // the divisor from being zero. If the run has ended by then, the signal does no harm:
            // the pid stays taken until waitpid reaps it.
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(whole_run.count() + 1))));
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The killed process has been reaped by now, so nothing in the directory changes while
            // it is looked at.
            expect_only_whole_files(dir.path(), payloads, kind.what);

            // The second run gets the same arguments in the same directory, with everything the
            // killed one left still there.
            const reliability::Measured again = reliability::measure(argv, [&] {
                RunOptions options;
                options.cwd = dir.path();
                return options;
            }());
            EXPECT_EQ(again.status, 0) << kind.what << "\n" << again.err;
            // As a set it holds equal contents once, so a payload found under two names is no
            // failure, while a missing or a foreign content is.
            std::set<std::string> found;
            for (const std::string& name : list_dir(dir.path())) {
                EXPECT_FALSE(name.starts_with(".zarn-tmp.")) << kind.what << ": " << name << " left";
                struct stat st;
                ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
                EXPECT_FALSE(looks_reserved(st)) << kind.what << ": the reservation " << name << " left";
                if (name != "in") found.insert(read_file(dir / name));
            }
            std::string names;
            for (const std::string& name : list_dir(dir.path())) names += " " + name + "(" + std::to_string(read_file(dir / name).size()) + ")";
            EXPECT_TRUE(found == payloads) << kind.what << " after run " << run << ":" << names << "\n" << again.err;
            // This also catches a failed ASSERT in expect_only_whole_files, which returns from
            // that function but not from the test.
            if (testing::Test::HasFailure()) return;
        }
    }
}

// The leftovers of a run killed in the middle of a file: its temporary file, and the
// reservation of the name it was writing, which the next run takes.
TEST(WholeOutputs, WhatAKilledRunLeftIsRemovedAndSaid) {
    // The child reads from a pipe that stays open with half the text written. It can neither
    // finish k.bin nor meet the end of its input, so the kill finds the file under way.
    ScratchDir dir;
    const std::string bytes = random_bytes(300000, 5);
    const std::string text = zarn_text(86, "k.bin", bytes);
    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(feed[0], 0);
        ::close(feed[1]);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(dezarnx_path, dezarnx_path, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(feed[0]);
    // A write to a blocking pipe returns when all its bytes are in the pipe. For a half larger
    // than the pipe holds, the child must already have read a part.
    const std::string half = text.substr(0, text.size() / 2);
    ASSERT_EQ(::write(feed[1], half.data(), half.size()), static_cast<ssize_t>(half.size()));
    // Until its bytes are in its temporary file.
    for (int wait = 0; wait < 1000; ++wait) {
        // The wait gives up after 1000 rounds of 5 ms, about five seconds; the checks on the
        // directory below then fail.
        bool writing = false;
        for (const std::string& name : list_dir(dir.path()))
            if (name.find(".output.") != std::string::npos) writing = true;
        if (writing) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(feed[1]);
    std::vector<std::string> left = list_dir(dir.path());
    ASSERT_EQ(left.size(), 3u);  // k.bin reserved, the lock file and the temporary file
    EXPECT_EQ(left.back(), "k.bin");
    EXPECT_EQ(read_file(dir / "k.bin"), "");

    write_file(dir / "in", text);
    const RunResult r = reliability::run_in(dir.path(), dezarnx_path, {"in"});
    EXPECT_EQ(r.status, 0) << r.err;
    // k.bin was found last, so the temporary file is one of the first two entries. The other is
    // the lock file, which the expected messages do not mention.
    const std::string temporary = left[0].find(".output.") != std::string::npos ? left[0] : left[1];
    const std::string me = dezarnx_path;
    const auto end_line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find("``")), '\n') + 1;
    EXPECT_EQ(r.err, "Decoding from in ...\n[1] k.bin\n" + me + ": `k.bin' is left over from a run that was cut off, it is deleted.\n" +
                         me + ": `" + temporary + "' is left over from a run that was cut off, it is deleted.\n[" +
                         std::to_string(end_line) + "] ``\nsize 300000 bytes\n");
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"in", "k.bin"}));
    // Comparing inside EXPECT_TRUE keeps a failure from printing 300000 bytes.
    EXPECT_TRUE(read_file(dir / "k.bin") == bytes);
}

// The output directory removed while the run goes on is made again by its path.
TEST(WholeOutputs, AnOutputDirectoryRemovedMeanwhileIsMadeAgain) {
    // One run decodes two files, and its output directory is taken away between them. The pipe
    // stays open meanwhile, so the run waits for the second instead of ending.
    ScratchDir dir;
    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(feed[0], 0);
        ::close(feed[1]);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(dezarnx_path, dezarnx_path, "-O", "out", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(feed[0]);
    // The body line stands for three bytes, as '#' is 35 - 32 = 3, and "86)C" has the values 24,
    // 22, 9 and 35, which make "abc".
    const std::string first = "begin 644 a\n#86)C\n`\nend\n";
    ASSERT_EQ(::write(feed[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    for (int wait = 0; wait < 1000 && !file_exists(dir / "out/a"); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The name's appearance does not show that the run is done with the file, so it gets a little
    // longer to come back to its pipe.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::unlink((dir / "out/a").c_str()), 0);
    // rmdir refuses a directory that still has entries, so whatever else the run keeps there goes
    // first. The results of unlink are not looked at, because a leftover makes the rmdir below
    // fail.
    for (const std::string& name : list_every_entry(dir / "out")) ::unlink((dir / "out/" + name).c_str());
    ASSERT_EQ(::rmdir((dir / "out").c_str()), 0);
    // This is written after the directory has gone, so b can be made only if the path out is made
    // anew.
    const std::string second = "begin 644 b\n#86)C\n`\nend\n";
    ASSERT_EQ(::write(feed[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
    ::close(feed[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The file a, removed with the old directory, does not come back.
    EXPECT_EQ(list_dir(dir / "out"), std::vector<std::string>{"b"});
}

}  // namespace
