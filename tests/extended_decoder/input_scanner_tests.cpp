// The scanner's parts: pieces cut out of the input's blocks, header lines, one line
// classified by itself, and the -p number.
#include "encoded_files.hpp"
#include "input_scanner.hpp"
#include "piece_reader.hpp"
#include "programs.hpp"
#include "run_control.hpp"
#include "settings.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using namespace dezarnx;

// What the scanner must see: at most 255 bytes a piece, up to and including the LF.
std::vector<std::string> expected_pieces(const std::string& input) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < input.size();) {
        std::size_t lf = input.find('\n', at);
        // The piece runs through the next LF, or to the end of the input when none is left. A line
        // of 300 x gives 301 bytes, cut to 255; the next round finds the same LF again and takes
        // the remaining 46.
        std::size_t n = lf == std::string::npos ? input.size() - at : lf - at + 1;
        n = std::min<std::size_t>(n, max_piece);
        pieces.push_back(input.substr(at, n));
        at += n;
    }
    return pieces;
}

// Lines of every length around the piece limit and the block size, with CRs and NULs.
std::string awkward_text(unsigned seed, std::size_t size) {
    // A fixed seed gives the same text on every run, so a failing seed can be repeated.
    std::mt19937 gen(seed);
    std::string s;
    // The lengths leave out the line end. 254 characters and an LF fill a piece exactly, while 254
    // with CR LF make 256 bytes, so the cut falls between the two and the LF becomes a piece of
    // its own.
    const std::size_t lengths[] = {0, 1, 72, 253, 254, 255, 256, 257, 509, 510, 511, 1024};
    while (s.size() < size) {
        // About one line in four takes a length from the table; the others have 0 to 119
        // characters.
        std::size_t n = gen() % 4 == 0 ? lengths[gen() % std::size(lengths)] : gen() % 120;
        for (std::size_t i = 0; i < n; ++i) {
            unsigned r = static_cast<unsigned>(gen() % 40);
            // One draw in 40 is a NUL and one a CR, the rest printable ASCII from space to tilde.
            // No LF is made here, so lines end only where the next statement ends them.
            s += r == 0 ? '\0' : r == 1 ? '\r' : static_cast<char>(' ' + gen() % 95);
        }
        s += gen() % 3 == 0 ? "\r\n" : "\n";
    }
    // Odd seeds leave the last line open, so the last piece is ended by the input and not by an
    // LF.
    if (seed % 2) s += "no line end";
    return s;
}

// Reading stops at the first result that is not a piece, an error included; such an early stop
// shows as missing pieces when the caller compares. The callers close fd.
std::vector<std::string> read_pieces(int fd, std::size_t capacity) {
    // The reader works in this block, so it has to outlive the reader; the pieces are kept as
    // strings of their own, which outlast both.
    std::vector<char> block(capacity);
    PieceReader reader(fd, block.data(), block.size());
    std::vector<std::string> pieces;
    text::Piece piece;
    while (reader.next(piece) == PieceReader::Result::piece) pieces.emplace_back(piece.bytes);
    return pieces;
}

TEST(PieceReader, PiecesFromAFileWithEveryBlockSize) {
    testing_support::ScratchDir dir;
    for (unsigned seed = 0; seed < 4; ++seed) {
        const std::string text = awkward_text(seed, 40000);
        testing_support::write_file(dir / "in", text);
        // 256 is just one byte more than the longest piece. The odd sizes move the block ends to
        // ever different places within lines, and even the largest block needs several reads for a
        // text of at least 40000 bytes.
        for (std::size_t capacity : {256u, 257u, 300u, 511u, 4096u, 16384u}) {
            // Opened anew for each block size, since the reader before has moved the file offset
            // to the end.
            int fd = ::open((dir / "in").c_str(), O_RDONLY);
            EXPECT_EQ(read_pieces(fd, capacity), expected_pieces(text)) << seed << " " << capacity;
            ::close(fd);
        }
    }
}

// A pipe hands the input over in whatever parts its writer made.
TEST(PieceReader, PiecesFromAPipeInSmallWrites) {
    const std::string text = awkward_text(7, 60000);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The writer has its own thread because a pipe holds only so much: a full one makes the writer
    // wait until the reader below has taken some.
    std::thread writer([&] {
        std::mt19937 gen(3);
        for (std::size_t at = 0; at < text.size();) {
            std::size_t n = std::min<std::size_t>(1 + gen() % 700, text.size() - at);
            ASSERT_EQ(::write(fds[1], text.data() + at, n), static_cast<ssize_t>(n));
            at += n;
        }
        ::close(fds[1]);
    });
    // Read before joining, as a writer waiting on a full pipe would never finish. The end of the
    // input comes only when the writer closes its end.
    EXPECT_EQ(read_pieces(fds[0], 16384), expected_pieces(text));
    writer.join();
    ::close(fds[0]);
}

// What the line rules read of a piece, and whether the next piece starts a line.
TEST(PieceOf, TextAndLineEnd) {
    struct Case { std::string bytes, text; bool ends_line; };
    // CRs are dropped from both ends of the text, while blanks and NULs stay. The cases with a NUL
    // give their length, since a string made from the bare literal would stop at the NUL.
    const Case cases[] = {
        {"abc\r\n", "abc", true},
        {"abc\n", "abc", true},
        {"\r\rabc\r\r\n", "abc", true},
        {std::string("a\0b\r\n", 5), std::string("a\0b", 3), true},
        {"\r\n", "", true},
        {"abc", "abc", false},      // the input's last line without its line end
        {"abc\r", "abc", false},   // cut after a CR: its LF starts the next piece
        {" a b \n", " a b ", true},
        {std::string(255, 'x'), std::string(255, 'x'), false},
        // Nothing but CRs reads as an empty line, and what follows as the next.
        {"\r\r", "", true},
        {std::string(255, '\r'), "", true},
    };
    for (const Case& c : cases) {
        // The piece is numbered 7 and said to start a line. For such a piece, being complete comes
        // down to ending the line; the last check below says it does not, and then no case is
        // complete.
        const text::Piece piece = text::piece_of(c.bytes, 7, true);
        EXPECT_EQ(piece.bytes, c.bytes);
        EXPECT_EQ(piece.text, c.text) << testing::PrintToString(c.bytes);
        EXPECT_EQ(piece.ends_line, c.ends_line) << testing::PrintToString(c.bytes);
        EXPECT_EQ(piece.complete(), c.ends_line) << testing::PrintToString(c.bytes);
        // This goes by the raw bytes and can differ from ends_line: two CRs alone end a line
        // without an LF.
        EXPECT_EQ(piece.has_line_feed(), c.bytes.ends_with('\n')) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(text::piece_of(c.bytes, 7, false).complete()) << testing::PrintToString(c.bytes);
    }
}

// Each piece is numbered by its input line, a long line's pieces alike.
TEST(PieceReader, LineNumbersAndLineStarts) {
    testing_support::ScratchDir dir;
    testing_support::write_file(dir / "in", "one\n" + std::string(300, 'x') + "\n" + std::string(255, '\r') + "x\nlast");
    const int fd = ::open((dir / "in").c_str(), O_RDONLY);
    // The input has 566 bytes and fits the block whole, so the cuts come from the piece limit and
    // not from a block's end.
    char block[1024];
    PieceReader reader(fd, block, sizeof block);
    struct Seen {
        std::size_t length;
        std::int64_t line;
        bool at_line_start;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    text::Piece piece;
    while (reader.next(piece) == PieceReader::Result::piece) seen.push_back({piece.bytes.size(), piece.line_number, piece.at_line_start});
    ::close(fd);
    const std::vector<Seen> expected = {{4, 1, true}, {255, 2, true}, {46, 2, false}, {255, 3, true}, {2, 4, true}, {4, 5, true}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(reader.at_line_start());
}

TEST(PieceReader, ReadErrorAndInterrupt) {
    testing_support::ScratchDir dir;
    char block[512];
    text::Piece piece;
    int fd = ::open(dir.path().c_str(), O_RDONLY);  // a directory opens but cannot be read
    // The failed read must come back as an error, not as the end of an empty input.
    PieceReader from_directory(fd, block, sizeof block);
    EXPECT_EQ(from_directory.next(piece), PieceReader::Result::error);
    ::close(fd);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The pipe is empty and its write end stays open, so a read would wait forever. The flag is
    // set before the call, and next has to notice it without any input.
    PieceReader from_pipe(fds[0], block, sizeof block);
    interrupted = 1;
    EXPECT_EQ(from_pipe.next(piece), PieceReader::Result::interrupt);
    // The flag is shared with the tests that follow, which would otherwise be interrupted too.
    interrupted = 0;
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ParseHeader, Lines) {
    // Type 0 stands for a line that is no header; its mode and name are then not compared.
    struct Case { std::string line; int type; int mode; const char* name; std::optional<Reencoding> reencoded = {}; };
    // Blanks before a name are skipped, and blanks and control characters after it are cut; a name
    // of nothing else makes no header. DEL is not cut, so it also keeps the control characters
    // before it. 0777777 is 0x3FFFF, whose low 16 bits are all ones: -1.
    const std::vector<Case> cases = {
        {"begin 644 a.bin", 1, 0644, "a.bin"},
        {"begin   0755   a b  ", 1, 0755, "a b"},
        {"begin 7 x\t\x01 \x7F", 1, 7, "x\t\x01 \x7F"},
        {"begin 0777777 x", 1, -1, "x"},                // the mode is kept in 16 bits
        {"begin 4649 x", 2, 0644, "x"},
        {"begin 24~ x", 2, 0644, "x"},
        {"begin  86~   dir/sub/f.txt \t\r\x01", 3, 0644, "dir/sub/f.txt"},
        {"begin 86~ 86~ x", 3, 0644, "86~ x"},
        {"begin 24~ \x83\x41\xFF", 2, 0644, "\x83\x41\xFF"},
        // The tilde as an overline, where a re-encoding made one of it.
        {"begin 86\xE2\x80\xBE x", 3, 0644, "x", Reencoding::utf8},
        {"begin 24\xE2\x80\xBE x", 2, 0644, "x", Reencoding::utf8},
        {"begin 86\x1B(J~\x1B(B \x1B$B<L\x1B(B", 3, 0644, "\x1B$B<L\x1B(B", Reencoding::iso_2022_jp},
        {"begin 24\x1B(J~\x1B(B x", 2, 0644, "x", Reencoding::iso_2022_jp},
        {"begin 86\xE2\x80\xBEx", 0, 0, nullptr},
        {"begin 86\x1B(J~ x", 0, 0, nullptr},
        {"begin 4649\xE2\x80\xBE x", 0, 0, nullptr},
        {"begin 86~x", 0, 0, nullptr},
        {"begin 4649x", 0, 0, nullptr},
        {"begin 8 x", 0, 0, nullptr},
        {"begin 644", 0, 0, nullptr},
        {"begin 644 ", 0, 0, nullptr},
        {"begin 644  \t\x01", 0, 0, nullptr},
        {"begin 644\tx", 0, 0, nullptr},
        {"begin x", 0, 0, nullptr},
        {"begin", 0, 0, nullptr},
        {"begin\t644 x", 0, 0, nullptr},
        {"Begin 644 x", 0, 0, nullptr},
        {" begin 644 x", 0, 0, nullptr},
        {std::string("begin 644 a\0b", 13), 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<FileHeader> header = parse_header(c.line);
        EXPECT_EQ(header ? static_cast<int>(header->type) : 0, c.type) << testing::PrintToString(c.line);
        // The null name of a type 0 case cannot be compared, and a header missing against
        // expectation has already been reported above.
        if (c.type == 0 || !header) continue;
        EXPECT_EQ(header->mode, static_cast<std::int16_t>(c.mode)) << c.line;
        EXPECT_EQ(header->name, c.name) << c.line;
        EXPECT_EQ(header->reencoded, c.reencoded) << c.line;
    }
}

// Another reader of input drives the classification itself, line by line, with a file
// under way of its own: the verdicts tell which lines pass through.
TEST(Classify, DrivenLineByLine) {
    testing_support::ScratchDir dir;
    char home[4096];
    ASSERT_NE(::getcwd(home, sizeof home), nullptr);
    // The header names a.txt without a directory, so the file is made in the current one. That
    // belongs to the whole process and is set back at the end.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    settings = Settings{};
    FileUnderWay file;
    struct Step { std::string line; int decoded; };  // -1: passed through
    // The # asks for 3 bytes. The values 24, 22, 9 and 35 of its four characters join to 97, 98
    // and 99, which is abc. The grave accent asks for 0 bytes and still counts as decoded, hence 0
    // and not -1.
    const Step steps[] = {{"text", -1}, {"begin 644 a.txt", -1}, {"#86)C", 3}, {"`", 0}, {"bad", -1},
                          {"end", -1}, {"size 3", -1}};
    testing::internal::CaptureStderr();
    std::int64_t number = 0;
    for (const Step& s : steps) {
        const std::string bytes = s.line + "\r\n";
        const Verdict verdict = classify(file, text::piece_of(bytes, ++number, true));
        EXPECT_EQ(verdict.passes_through() ? -1 : static_cast<int>(verdict.bytes), s.decoded) << s.line;
        EXPECT_EQ(verdict.kind, s.decoded < 0 ? Verdict::Kind::passed : Verdict::Kind::decoded) << s.line;
    }
    // The numbers are those handed to piece_of: the header is the second step and the bad line the
    // fifth. The text before the header passes without a message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[2] a.txt\n[5] bad\nsize 3 bytes\n");
    EXPECT_FALSE(file.in_file);
    EXPECT_EQ(testing_support::read_file(dir / "a.txt"), "abc");
    ASSERT_EQ(::chdir(home), 0);
}

TEST(StripLevelArgument, Numbers) {
    struct Case { const char* text; int level; };
    // Blanks and one sign may come before the digits, and reading stops at the first other
    // character, so 0x10 gives 0. The result wraps to 16 bits: 40000 - 65536 = -25536, and 65537
    // gives 1, as does 4294967297, which is 2 to the 32nd plus 1.
    for (const Case& c : {Case{"abc", 0}, Case{"", 0}, Case{"-", 0}, Case{"-2", -2}, Case{"3x", 3},
                          Case{" \t+7", 7}, Case{"1024", 1024}, Case{"40000", -25536}, Case{"65537", 1},
                          Case{"4294967297", 1}, Case{"- 5", 0}, Case{"0x10", 0}}) {
        EXPECT_EQ(strip_level_argument(c.text), c.level) << c.text;
    }
}

}  // namespace
