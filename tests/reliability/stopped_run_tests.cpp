// dezarnx stopped from outside in the middle of a run: by a signal, whatever its input is
// and wherever the run stands, by a standard output that no one reads any more, or by a
// file size limit. Each run must say why it stopped, end with its status, keep the files
// it finished and remove the one under way (or keep it with -k).
#include "child_process.hpp"
#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace testing_support;

const std::string interrupted = "\n\aInterrupted!!\n";

// Two files for the runs to decode: a small one that is always finished first, and a
// large one that can be cut between its two halves.
struct Mail {
    std::string a = random_bytes(1000, 11);
    std::string b = random_bytes(27 * 20000, 12);
    std::size_t half = 27 * 10000;

    std::string whole_a() const { return zarn_text(zarn::type_86, "a.bin", a); }
    std::string first_half_b() const { return header(zarn::type_86, "b.bin") + body_of(zarn::type_86, b.substr(0, half)); }
    std::string second_half_b() const { return body_of(zarn::type_86, b.substr(half)) + trailer(b.size()); }
    std::string whole_b() const { return first_half_b() + second_half_b(); }
};

// Lines of mail text, more than a pipe and the pass-through's buffer hold together, so
// that a run writing them to a pipe no one reads stops there and waits.
std::string mail_lines() {
    std::string text;
    while (text.size() < 300000) text += "a line of the mail around the files, passed through\r\n";
    return text;
}

// Where the run stands when the signal comes: which file is under way, if any.
enum class Moment { before_b, inside_b, after_b };

// The input of a run that stops at the moment: the mail lines stand just there, b's two
// halves made two sections around them when b is under way.
std::string input_stopping(const Mail& m, Moment moment) {
    switch (moment) {
    case Moment::before_b: return m.whole_a() + mail_lines() + m.whole_b();
    case Moment::inside_b: return m.whole_a() + m.first_half_b() + "END\r\n" + mail_lines() + "BEGIN\r\n" + m.second_half_b();
    case Moment::after_b: break;
    }
    return m.whole_a() + m.whole_b() + mail_lines();
}

// How the input reaches dezarnx.
enum class Input {
    regular_file,  // read as fast as it can, held up only by its standard output
    busy_pipe,     // written on and on by the test
    idle_pipe,     // nothing more comes
    terminal,      // typed, then nothing more
    fifo,          // a named pipe no one has opened for writing yet
};

struct Case {
    Input input;
    Moment moment;
    bool keep;
};

std::string describe(const Case& c, int signal) {
    static const char* const inputs[] = {"regular file", "busy pipe", "idle pipe", "terminal", "fifo"};
    static const char* const moments[] = {"before b.bin", "inside b.bin", "after b.bin"};
    return std::string(strsignal(signal)) + ", " + inputs[static_cast<int>(c.input)] + ", " +
           moments[static_cast<int>(c.moment)] + (c.keep ? ", -k" : "");
}

// Runs dezarnx on the case's input and sends the signal once the run stands at the moment.
Child::Exit run_stopped(const ScratchDir& dir, const Mail& m, const Case& c, int signal) {
    ChildOptions options;
    options.cwd = dir.path();
    std::vector<std::string> argv = {dezarnx_path};
    if (c.keep) argv.push_back("-k");
    switch (c.input) {
    case Input::regular_file: {
        write_file(dir / "in", input_stopping(m, c.moment));
        argv.push_back("in");
        options.stdout_pipe = true;
        Child child(argv, options);
        EXPECT_TRUE(child.wait_for_full_output());
        child.send(signal);
        return child.wait();
    }
    case Input::busy_pipe:
    case Input::idle_pipe: {
        Child child(argv, options);
        const std::string text = m.whole_a() + m.whole_b();
        const std::size_t cut = (m.whole_a() + m.first_half_b()).size();
        child.write_input(text.substr(0, cut));
        EXPECT_NE(child.wait_for_error("b.bin\n"), "");
        if (c.input == Input::idle_pipe) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        child.send(signal);
        // The rest keeps coming on a busy pipe, until dezarnx has gone.
        if (c.input == Input::busy_pipe && child.write_input(text.substr(cut))) child.close_input();
        return child.wait();
    }
    case Input::terminal: {
        options.stdin_terminal = true;
        argv.push_back("-");
        Child child(argv, options);
        child.type(lf_only(m.whole_a() + header(zarn::type_86, "b.bin") + body_of(zarn::type_86, m.b.substr(0, 270))));
        EXPECT_NE(child.wait_for_error("b.bin\n"), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (signal == SIGINT) {
            child.type("\x03");  // Ctrl-C itself
        } else {
            child.send(signal);
        }
        return child.wait();
    }
    case Input::fifo: break;
    }
    ::mkfifo((dir / "fifo").c_str(), 0666);
    argv.push_back("fifo");
    Child child(argv, options);
    EXPECT_NE(child.wait_for_error("Decoding from fifo ...\n"), "");
    child.send(signal);
    return child.wait();
}

// The files a run leaves when it stopped at the moment: a.bin, finished first, always; b.bin
// when it was finished, or kept with -k holding what was decoded of it: from a regular
// file the first section, from a pipe or a terminal as much as had come.
void expect_files(const ScratchDir& dir, const Mail& m, const Case& c, const std::string& where) {
    EXPECT_TRUE(read_file(dir / "a.bin") == m.a) << where;
    const bool b_stays = c.moment == Moment::after_b || (c.moment == Moment::inside_b && c.keep);
    ASSERT_EQ(file_exists(dir / "b.bin"), b_stays) << where;
    if (!b_stays) return;
    const std::string b = read_file(dir / "b.bin");
    if (c.moment == Moment::after_b) {
        EXPECT_TRUE(b == m.b) << where;
    } else if (c.input == Input::regular_file) {
        EXPECT_TRUE(b == m.b.substr(0, m.half)) << where;
    } else {
        EXPECT_TRUE(!b.empty() && m.b.compare(0, b.size(), b) == 0) << where << ": " << b.size() << " bytes";
    }
}

TEST(StoppedRun, AnInterruptStopsItWhateverTheInputAndWhereverItStands) {
    const Mail m;
    const Case cases[] = {
        {Input::regular_file, Moment::before_b, false}, {Input::regular_file, Moment::inside_b, false},
        {Input::regular_file, Moment::inside_b, true},  {Input::regular_file, Moment::after_b, false},
        {Input::busy_pipe, Moment::inside_b, false},    {Input::busy_pipe, Moment::inside_b, true},
        {Input::idle_pipe, Moment::inside_b, false},    {Input::terminal, Moment::inside_b, false},
        {Input::terminal, Moment::inside_b, true},      {Input::fifo, Moment::before_b, false},
    };
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const Case& c : cases) {
            const std::string where = describe(c, signal);
            ScratchDir dir;
            const Child::Exit e = run_stopped(dir, m, c, signal);
            EXPECT_EQ(e.signal, 0) << where;
            EXPECT_EQ(e.status, 1) << where;
            const bool b_under_way = c.moment == Moment::inside_b;
            const std::string tail = interrupted + (b_under_way ? c.keep ? output_kept : output_deleted : "");
            EXPECT_TRUE(e.err.ends_with(tail)) << where << "\n" << e.err;
            EXPECT_EQ(e.err.find("Interrupted!!"), e.err.rfind("Interrupted!!")) << where;
            if (c.input != Input::fifo) expect_files(dir, m, c, where);
        }
    }
}

// A closed pipe on standard output is a standard output that cannot be written.
TEST(StoppedRun, AStandardOutputClosedByItsReader) {
    const Mail m;
    const std::pair<Moment, bool> cases[] = {
        {Moment::before_b, false}, {Moment::inside_b, false}, {Moment::inside_b, true}, {Moment::after_b, false}};
    for (const auto& [moment, keep] : cases) {
        const std::string where = describe({Input::regular_file, moment, keep}, SIGPIPE);
        ScratchDir dir;
        write_file(dir / "in", input_stopping(m, moment));
        ChildOptions options;
        options.cwd = dir.path();
        options.stdout_pipe = true;
        std::vector<std::string> argv = {dezarnx_path, "in"};
        if (keep) argv.insert(argv.begin() + 1, "-k");
        Child child(argv, options);
        child.close_output();
        const Child::Exit e = child.wait();
        EXPECT_EQ(e.signal, 0) << where;
        EXPECT_EQ(e.status, 3) << where;
        const std::string failed = cant(dezarnx_path, "write", "stdout", EPIPE);
        const std::string abandoned = moment == Moment::inside_b ? keep ? output_kept : output_deleted : "";
        EXPECT_TRUE(e.err.ends_with(failed + abandoned)) << where << "\n" << e.err;
        expect_files(dir, m, {Input::regular_file, moment, keep}, where);
    }
}

// A signal ignored when the run began (a background job of a script, nohup) is no
// interrupt: the run goes on to its end.
TEST(StoppedRun, ASignalIgnoredFromTheStartStaysIgnored) {
    const Mail m;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ScratchDir dir;
        ChildOptions options;
        options.cwd = dir.path();
        options.ignored = {signal};
        Child child({dezarnx_path}, options);
        const std::string text = m.whole_a() + m.whole_b();
        const std::size_t cut = (m.whole_a() + m.first_half_b()).size();
        child.write_input(text.substr(0, cut));
        EXPECT_NE(child.wait_for_error("b.bin\n"), "");
        child.send(signal);
        child.write_input(text.substr(cut));
        child.close_input();
        const Child::Exit e = child.wait();
        EXPECT_EQ(e.status, 0) << strsignal(signal);
        EXPECT_TRUE(e.err.ends_with("size 540000 bytes\n")) << e.err;
        expect_files(dir, m, {Input::idle_pipe, Moment::after_b, false}, strsignal(signal));
    }
}

// A file size limit, with SIGXFSZ at its default, makes a write fail like a full disk.
TEST(StoppedRun, AFileSizeLimit) {
    const Mail m;
    struct Limit {
        long bytes;
        Moment moment;   // the input: the mail lines before b.bin, or after it
        bool keep;
        std::string failed;  // what could not be written
        bool b_kept;
    };
    const Limit limits[] = {
        {200000, Moment::before_b, false, "stdout", false},  // the text passed through
        {200000, Moment::after_b, false, "b.bin", false},    // a block of b.bin's body
        {200000, Moment::after_b, true, "b.bin", true},
        // The last block, written at the end line, is as much a part of the file.
        {530000, Moment::after_b, false, "b.bin", false},
        {530000, Moment::after_b, true, "b.bin", true},
    };
    for (const Limit& l : limits) {
        const std::string where = "limit " + std::to_string(l.bytes) + ", " + l.failed + (l.keep ? ", -k" : "");
        ScratchDir dir;
        write_file(dir / "in", input_stopping(m, l.moment));
        RunOptions options;
        options.cwd = dir.path();
        options.stdout_path = dir / "rest";
        options.file_size_limit = l.bytes;
        options.file_size_signal_ignored = false;
        std::vector<std::string> argv = {dezarnx_path, "in"};
        if (l.keep) argv.insert(argv.begin() + 1, "-k");
        const RunResult e = run(argv, options);
        EXPECT_EQ(e.signal, 0) << where;
        EXPECT_EQ(e.status, 3) << where;
        const std::string abandoned = l.failed == "stdout" ? "" : l.keep ? output_kept : output_deleted;
        EXPECT_TRUE(e.err.ends_with(cant(dezarnx_path, "write", l.failed, EFBIG) + abandoned))
            << where << "\n" << e.err;
        EXPECT_TRUE(read_file(dir / "a.bin") == m.a) << where;
        ASSERT_EQ(file_exists(dir / "b.bin"), l.b_kept) << where;
        if (l.b_kept) {
            EXPECT_TRUE(read_file(dir / "b.bin") == m.b.substr(0, static_cast<std::size_t>(l.bytes))) << where;
        }
    }
}

}  // namespace
