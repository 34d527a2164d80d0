// Text-mode reading against a plain model of it: the whole input turned as DOS text mode
// turns it (CR LF to LF, nothing from a 1A on), then cut into lines as fgets cuts them.
#include "programs.hpp"
#include "text_mode_input.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using host::TextModeInput;
using testing_support::ScratchDir;

// The limit counts the closing zero, as it does for fgets, so a line holds at most limit - 1 bytes
// and a longer one comes in several pieces: with limit 3, "ab\r\n" gives "ab" and then "\n". The
// limit must be at least 2, since with 1 no byte would be taken and the cutting loop would not
// advance.
std::vector<std::string> model_lines(const std::string& file, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < file.size() && file[i] != '\x1A'; ++i) {
        // A CR goes only when the very next byte is an LF, which the next round then adds. So
        // "b\r\r\n" keeps its first CR, and a CR before a 1A or at the end of the file stays.
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
        text += file[i];
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = 0;
        while (n < limit - 1 && at + n < text.size() && (n == 0 || text[at + n - 1] != '\n')) ++n;
        lines.push_back(text.substr(at, n));
        at += n;
    }
    return lines;
}

// Text dense in what text mode treats specially, with runs of ordinary bytes between.
std::string tricky_text(std::size_t n, unsigned seed, bool with_ctrl_z) {
    std::mt19937 gen(seed);
    // Without the 1A a further CR takes its place, so the text is read to its full length. With
    // it, the model ends at the first 1A, however much follows.
    const std::string specials = with_ctrl_z ? "\r\n\r\n\x1A\t" : "\r\n\r\n\r\t";
    std::string s;
    while (s.size() < n) {
        unsigned pick = gen() % 16;
        if (pick < 3) s += specials[gen() % specials.size()];
        else if (pick < 5) s += "\r\n";
        else s.append(gen() % 90, static_cast<char>(0x40 + gen() % 0xBC));
    }
    // The last run can go past n, and this cut may part a CR from its LF, which leaves a lone CR
    // as the last byte.
    s.resize(n);
    return s;
}

// The descriptor stays the caller's to close. A failed read is reported by the EXPECT_EQ below and
// the lines so far are returned; an ASSERT would not compile here, as the function returns a
// value.
std::vector<std::string> read_all(int fd, std::size_t limit) {
    TextModeInput in(fd);
    std::vector<std::string> lines;
    std::vector<char> line(limit + 1);
    std::size_t length = 0;
    for (;;) {
        TextModeInput::Result r = in.read_line(line.data(), limit, length);
        if (r != TextModeInput::Result::line) {
            EXPECT_EQ(r, TextModeInput::Result::end);
            return lines;
        }
        // The data may hold zero bytes itself, so the length tells where the line ends, and the
        // closing zero is checked apart from it.
        EXPECT_EQ(line[length], '\0');
        lines.emplace_back(line.data(), length);
    }
}

int file_with(const ScratchDir& dir, const std::string& bytes) {
    testing_support::write_file(dir / "in", bytes);
    return ::open((dir / "in").c_str(), O_RDONLY);
}

TEST(TextModeInput, LinesAreThoseOfTheModel) {
    ScratchDir dir;
    struct Case { std::string text; const char* what; };
    // With limit 4096 a line has at most 4095 bytes. The 5000 x come as 4095, then 905 and the LF;
    // the 4095 y fill a line and leave their LF alone on the next; the 4094 z and their LF just
    // fit.
    const std::vector<Case> cases = {
        {"", "empty"},
        {"a\r\nb\nc", "CR LF, LF, no last line end"},
        {"a\rb\r\r\n\r", "lone CRs stay, a CR before CR LF too"},
        {"ab\x1A" "cd\r\n", "1A ends the input"},
        {"ab\r\x1A\n", "a CR before the 1A stays"},
        {std::string("a\0b\n\0", 5), "zero bytes are ordinary"},
        {std::string(5000, 'x') + "\r\n" + std::string(4095, 'y') + "\r\n" + std::string(4094, 'z') + "\r\n",
         "lines at and over the limit"},
    };
    for (const Case& c : cases) {
        for (std::size_t limit : {2u, 3u, 4096u}) {
            int fd = file_with(dir, c.text);
            EXPECT_EQ(read_all(fd, limit), model_lines(c.text, limit)) << c.what << ", limit " << limit;
            ::close(fd);
        }
    }
}

TEST(TextModeInput, LargeInputsAcrossItsBuffer) {
    ScratchDir dir;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // Seeds 5 and 6 put 1A bytes in; 1 to 4 do not, so those are read through to the last
        // byte.
        std::string text = tricky_text(300000, seed, seed > 4);
        for (std::size_t limit : {2u, 7u, 80u, 4096u}) {
            int fd = file_with(dir, text);
            EXPECT_EQ(read_all(fd, limit), model_lines(text, limit)) << seed << ", limit " << limit;
            ::close(fd);
        }
    }
}

// Through a pipe every read returns what has arrived, so a CR LF is often split.
TEST(TextModeInput, InputArrivingInPieces) {
    std::string text = tricky_text(200000, 9, false);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The writer needs its own thread: once a pipe is full a write waits for a reader. For the
    // same reason the lines are read before the join, and closing the write end is what lets
    // read_all see the end.
    std::thread writer([&] {
        std::mt19937 gen(3);
        for (std::size_t at = 0; at < text.size();) {
            std::size_t n = std::min<std::size_t>(1 + gen() % 3000, text.size() - at);
            ASSERT_EQ(::write(pipe_fds[1], text.data() + at, n), static_cast<ssize_t>(n));
            at += n;
        }
        ::close(pipe_fds[1]);
    });
    std::vector<std::string> lines = read_all(pipe_fds[0], 4096);
    writer.join();
    ::close(pipe_fds[0]);
    EXPECT_EQ(lines, model_lines(text, 4096));
}

// A CR that ends what has arrived waits for the next byte, whatever the buffer held before.
TEST(TextModeInput, ACrAtTheEndOfWhatHasArrived) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    TextModeInput in(pipe_fds[0]);
    char line[64];
    std::size_t length = 0;
    ASSERT_EQ(::write(pipe_fds[1], "ab\r\n", 4), 4);
    ASSERT_EQ(in.read_line(line, sizeof line, length), TextModeInput::Result::line);
    EXPECT_EQ(std::string(line, length), "ab\n");
    // The CR lands at offset 2 of what arrives, where the first write had its CR too, with an LF
    // at offset 3. A reader that refills its buffer from the start and looks past the bytes
    // received would find that old LF and drop the CR.
    ASSERT_EQ(::write(pipe_fds[1], "cd\r", 3), 3);
    std::thread later([&] {
        // The pause makes it likely that read_line has already met the CR with nothing behind it.
        // Should the bytes come sooner, the expected line is the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(pipe_fds[1], "e\n", 2), 2);
        ::close(pipe_fds[1]);
    });
    ASSERT_EQ(in.read_line(line, sizeof line, length), TextModeInput::Result::line);
    EXPECT_EQ(std::string(line, length), "cd\re\n");
    later.join();
    EXPECT_EQ(in.read_line(line, sizeof line, length), TextModeInput::Result::end);
    ::close(pipe_fds[0]);
}

// A reader that takes plain bytes ahead and reads only the rest of the line gets the
// lines of the model all the same.
TEST(TextModeInput, PlainBytesTakenAheadStartTheLine) {
    ScratchDir dir;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::string text = tricky_text(200000, seed, seed > 2);
        for (std::size_t limit : {3u, 80u, 4096u}) {
            int fd = file_with(dir, text);
            TextModeInput in(fd);
            std::mt19937 gen(seed);
            std::vector<std::string> lines;
            std::vector<char> line(limit + 1);
            for (;;) {
                std::span<const unsigned char> ahead = in.plain_ahead();
                std::size_t n = 0;
                // At most limit - 2 bytes are taken, so limit - n is at least 2, room for one byte
                // and the closing zero. With limit 3, n is 0 or 1 and read_line gets 3 or 2.
                std::size_t most = std::min<std::size_t>(ahead.size(), gen() % (limit - 1));
                while (n < most && ahead[n] != '\r' && ahead[n] != '\n' && ahead[n] != 0x1A) ++n;
                // Copied before the reader is called again, since a span owns none of the bytes it
                // shows.
                std::string start(reinterpret_cast<const char*>(ahead.data()), n);
                in.take_plain(n);
                std::size_t length = 0;
                TextModeInput::Result r = in.read_line(line.data(), limit - n, length);
                ASSERT_NE(r, TextModeInput::Result::error);
                // An end after bytes were taken is a last line without a line end: those bytes are
                // still pushed, and the next round, with nothing ahead, leaves the loop.
                if (r == TextModeInput::Result::end && n == 0) break;
                lines.push_back(start + std::string(line.data(), length));
            }
            EXPECT_EQ(lines, model_lines(text, limit)) << seed << ", limit " << limit;
            ::close(fd);
        }
    }
}

TEST(TextModeInput, AFailedReadIsAnError) {
    ScratchDir dir;
    // A directory can be opened for reading, but read() on it fails, which gives an error without
    // any special setup.
    int fd = ::open(dir.path().c_str(), O_RDONLY);
    TextModeInput in(fd);
    char line[16];
    std::size_t length = 0;
    EXPECT_EQ(in.read_line(line, sizeof line, length), TextModeInput::Result::error);
    EXPECT_TRUE(in.plain_ahead().empty());
    ::close(fd);
}

}  // namespace
