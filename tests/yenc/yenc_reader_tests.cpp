// The yEnc reader as the scanner drives it: files of one part and of many, encoded here
// from the rules and by a peer, every check and its report line, and bad input.
#include "yenc_support.hpp"

#include "programs.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>

namespace {

using namespace yenc_testing;
using testing_support::random_bytes;

// Plain mail lines put around the encoded text. None of them starts with a keyword, so the reader
// has to hand both strings back byte for byte, and the comparison with r.passed below relies on
// that.
const std::string mail_head = "From: someone\r\nSubject: a file\r\n\r\nHere it comes:\r\n";
const std::string mail_tail = "-- \r\nbye\r\n";

TEST(YencOnePart, RoundTripsOfEdgeSizesAndLineLengths) {
    // The sizes sit around the line length and the piece length. With lines of 128 and nothing
    // escaped, 127 bytes leave the line short, 128 fill it and 129 start a second one. Size 0
    // gives no data line at all: the trailer follows the header directly.
    for (std::size_t size : {0u, 1u, 127u, 128u, 129u, 254u, 255u, 256u, 20000u}) {
        // With nothing escaped or doubled, 254 characters and an LF fill a piece of 255 bytes
        // exactly, while with CR LF the line is 256 bytes and its LF arrives as a piece of its
        // own. A line of 300 with CR LF comes as 255 and 47 bytes.
        for (std::size_t line : {128u, 254u, 300u}) {  // 300: lines longer than a piece
            for (const char* eol : {"\r\n", "\n"}) {
                const std::string bytes = random_bytes(size, static_cast<unsigned>(size + line));
                const std::string text = one_part("x.bin", bytes, {line, eol, true});
                const Reading r = read_inputs({mail_head + text + mail_tail});
                const std::string where = std::to_string(size) + " bytes, line " + std::to_string(line);
                // One-part files carry part number 0, for which the Recorder writes no " part N";
                // hence the bare start line.
                EXPECT_EQ(r.log, "start x.bin\ncomplete x.bin\n") << where;
                ASSERT_EQ(r.files.size(), 1u) << where;
                EXPECT_EQ(r.files[0].bytes, bytes) << where;
                // The keyword lines and the text around pass through, the data lines do not.
                const std::string header = text.substr(0, text.find('\n') + 1);
                // The search from the end cannot stop inside the data. The encoder follows '='
                // with the escaped character plus 64, and 'y' would need '9' to be escaped, which
                // it is not.
                const std::string trailer = text.substr(text.rfind("=yend"));
                EXPECT_EQ(r.passed, mail_head + header + trailer + mail_tail) << where;
            }
        }
    }
}

TEST(YencOnePart, EveryEscapeAndDotStuffingAtTheLineEnds) {
    // Bytes that give NUL, LF, CR, '=', TAB, blank, '.' and 'a' in a random order, so that
    // each stands at the start, in the middle and at the end of lines of eight characters.
    std::string bytes;
    // The fixed seed gives the same sequence on every run and platform, so the check below that
    // each pattern occurs does not depend on luck.
    std::mt19937 random(8);
    // The length 8 has to be given, because the literal starts with a NUL and would otherwise make
    // an empty view. Taking 42 off here cancels the 42 the encoder adds: 'a' (97) is stored as 55
    // and written as 'a' again, and NUL is stored as 214 and wraps back to 0.
    for (int i = 0; i < 2000; ++i) bytes += static_cast<char>(std::string_view("\0\n\r=\t .a", 8)[random() % 8] - 42);
    for (const Style& style : {Style{8, "\r\n", true}, Style{8, "\r\n", false}, Style{8, "\n", true}, Style{8, "\n", false}}) {
        const std::string text = one_part("e.bin", bytes, style);
        const std::string nl = style.eol;
        // This proves that the input holds the hard cases before the round trip is judged. Each
        // letter is the character plus 64: NUL gives '@', LF 'J', CR 'M', '=' '}', TAB 'I', blank
        // '`' and the dot 'n'. TAB and blank are looked for at both ends of a line, the dot at the
        // start, doubled or escaped by style.
        for (const std::string& seen : std::vector<std::string>{"=@", "=J", "=M", "=}", "\n=I", "=I" + nl, "\n=`", "=`" + nl, style.stuff_dots ? "\n.." : "\n=n"})
            EXPECT_NE(text.find(seen), std::string::npos) << "the encoder writes " << seen;
        const Reading r = read_inputs({text});
        const std::string what = (style.stuff_dots ? "dots doubled, " : "dots escaped, ") + std::string(nl.size() == 2 ? "CR LF" : "LF");
        EXPECT_EQ(r.log, "start e.bin\ncomplete e.bin\n") << what;
        // at() throws when no file was opened, so the test fails there instead of reading outside
        // the vector.
        EXPECT_EQ(r.files.at(0).bytes, bytes) << what;
    }
}

TEST(YencOnePart, DataAcrossPiecesAndOddLineEnds) {
    const std::string head = "=ybegin line=128 size=";
    // 254 characters and the '=' that follows them in the cases make exactly 255 bytes, so the
    // piece ends right after the escape character and the reader has to remember it until the next
    // piece.
    const std::string a254(254, 'a');
    const std::string da(254, static_cast<char>('a' - 42));
    // The byte that "=}" stands for: '}' is 125, and 125 less 106 is 19, the same as '=' (61) less
    // 42.
    const char esc = static_cast<char>('=' - 42);
    struct Case {
        const char* what;
        std::string data;
        // What the data decodes to, worked out by hand: 'a' (97) less 42 is 0x37, '.' (46) less 42
        // is 0x04, NUL less 42 wraps to 0xD6, and after an escape 'a' less 106 wraps to 0xF7.
        std::string bytes;
    } cases[] = {
        {"an escape at a piece's end escapes the next piece's first byte", a254 + "=}\r\n", da + esc},
        {"the same with LF alone", a254 + "=}\n", da + esc},
        {"an escape right before the line end escapes nothing", "ab=\r\ncd\r\n", "\x37\x38\x39\x3A"},
        {"a CR inside a line is no data", "ab\rcd\n", "\x37\x38\x39\x3A"},
        {"two dots at a line's start stand for one", "..a\r\n", "\x04\x37"},
        {"one dot at a line's start is data", ".a\r\n", "\x04\x37"},
        {"dots elsewhere are data", "a..\r\n", "\x37\x04\x04"},
        {"a raw NUL is a byte like any other", std::string("a\0b\r\n", 5), "\x37\xD6\x38"},
        {"any escaped byte is taken", "=a=\xFF\r\n", "\xF7\x95"},
    };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.bytes.size());
        // Header and trailer both give the size of the expected bytes, so a byte too many or too
        // few also shows up in the log as a size problem. No crc32 is sent; the bytes are compared
        // directly below.
        const Reading r = read_inputs({head + size + " name=d\r\n" + c.data + "=yend size=" + size + "\r\n"});
        EXPECT_EQ(r.log, "start d\ncomplete d\n") << c.what;
        EXPECT_EQ(r.files.at(0).bytes, c.bytes) << c.what;
    }
}

// A file of three parts of 1000 bytes (the last 800) and the parts' texts.
struct ThreeParts {
    explicit ThreeParts(const Style& how = {}) : style(how) {}
    // Members are initialised in the order they are declared, and the part texts are built from
    // style and bytes. Both must therefore stay above p1, p2 and p3.
    Style style;
    std::string bytes = random_bytes(2800, 28);
    // Part 3 covers bytes 2001 to 2800 and, being the last, is the one whose trailer also carries
    // the crc32 of the whole file.
    std::string p1 = part_of("m.bin", bytes, 1000, 1, style), p2 = part_of("m.bin", bytes, 1000, 2, style), p3 = part_of("m.bin", bytes, 1000, 3, style);
};

std::string with_flipped_data_byte(std::string part) {
    // The search starts at the =ypart line, so the position lies past both header lines: ten on
    // from that line's LF is the tenth character of the first data line.
    const std::size_t data = part.find("\n", part.find("=ypart")) + 10;
    // Writing 'x', or 'y' where an 'x' stands already, makes sure that the character really
    // changes. Neither starts an escape or ends a line.
    part[data] = part[data] == 'x' ? 'y' : 'x';
    return part;
}

// Removes a field with its value, as in " pcrc32=0123abcd". The field is passed with its leading
// blank, which keeps " crc32" from matching inside " pcrc32". It must occur in the text, since
// erase throws on a position of npos, and the lines must end in CR LF for the value's end to be
// found.
std::string without(std::string text, const std::string& field) {
    const std::size_t at = text.find(field);
    // The search for the end starts one further on, because the field itself begins with a blank
    // and would otherwise be found as its own end, erasing nothing.
    return text.erase(at, text.find_first_of(" \r", at + 1) - at);
}

TEST(YencManyParts, TheBookkeepingOfParts) {
    const ThreeParts f;
    const std::string p2_bad = with_flipped_data_byte(f.p2);
    const std::string start_all = "start m.bin part 1\nstart m.bin part 2, under way\nstart m.bin part 3, under way\n";
    // The message stops before the computed value, which depends on what the changed character
    // decodes to. The expected value is that of bytes 1001 to 2000.
    const std::string pcrc_failed = "`m.bin' part 2: pcrc32 should have been " + hex(plain_crc32(f.bytes.substr(1000, 1000))) + " but was ";
    // Part 2 with other bytes and its own right checks, as a poster that re-encoded it sends it.
    std::string other = f.bytes;
    // Offset 1500 lies within part 2, which holds offsets 1000 to 1999. part_of then computes a
    // matching pcrc32, so the part passes its own check and differs only from the copy that came
    // first.
    other[1500] = static_cast<char>(other[1500] ^ 1);
    const std::string p2_other = part_of("m.bin", other, 1000, 2);
    const std::string conflict = "`m.bin' part 2: sent again with other bytes (crc32 " + hex(plain_crc32(other.substr(1000, 1000))) + ", first " +
                                 hex(plain_crc32(f.bytes.substr(1000, 1000))) + "), the first copy is kept.\n";
    struct Case {
        const char* what;
        // All inputs of a case go to one Reader, which is finished after the last. In the case
        // that cuts part 2 after 500 bytes, the cut falls inside a data line, and the second input
        // still begins as a line start.
        std::vector<std::string> inputs;
        std::string log;         // up to the first byte that differs with each run
        std::string outcome;
    } cases[] = {
        {"in order", {f.p1 + f.p2 + f.p3}, start_all + "complete m.bin\n", "complete"},
        {"out of order", {f.p3 + f.p1 + f.p2}, "start m.bin part 3\nstart m.bin part 1, under way\nstart m.bin part 2, under way\ncomplete m.bin\n", "complete"},
        {"across two inputs, one part cut between them",
         {f.p1 + f.p2.substr(0, 500), f.p2.substr(500) + f.p3}, start_all + "complete m.bin\n", "complete"},
        {"one missing", {f.p1 + f.p3}, "start m.bin part 1\nstart m.bin part 3, under way\n`m.bin': 1000 bytes never came, in 1 gap from byte 1001.\ndamaged m.bin\n", "damaged"},
        {"one sent twice", {f.p1 + f.p2 + f.p2 + f.p3},
         "start m.bin part 1\nstart m.bin part 2, under way\nstart m.bin part 2, under way\nstart m.bin part 3, under way\ncomplete m.bin\n", "complete"},
        {"a bad part sent again", {f.p1 + p2_bad + f.p3 + f.p2},
         "start m.bin part 1\nstart m.bin part 2, under way\n" + pcrc_failed, "complete"},
        {"a flipped byte fails pcrc32, and the part never came", {f.p1 + p2_bad + f.p3},
         "start m.bin part 1\nstart m.bin part 2, under way\n" + pcrc_failed, "damaged"},
        {"without pcrc32, a flipped byte fails crc32",
         {without(f.p1, " pcrc32") + without(p2_bad, " pcrc32") + without(f.p3, " pcrc32")},
         start_all + "`m.bin': crc32 should have been " + hex(plain_crc32(f.bytes)) + " but was ", "damaged"},
        {"a part sent again with other bytes: the first copy is kept, the conflict told", {f.p1 + f.p2 + p2_other + f.p3},
         "start m.bin part 1\nstart m.bin part 2, under way\nstart m.bin part 2, under way\n" + conflict +
             "start m.bin part 3, under way\ncomplete m.bin\n",
         "complete"},
        {"the same after the file completed", {f.p1 + f.p2 + f.p3 + p2_other},
         start_all + "complete m.bin\nstart m.bin part 2, complete already\n" + conflict, "complete"},
        {"a part sent again after the file completed", {f.p1 + f.p2 + f.p3 + f.p2},
         start_all + "complete m.bin\nstart m.bin part 2, complete already\n", "complete"},
        {"an empty last part with the whole crc32, as uuenview writes one",
         {f.p1 + f.p2 + without(f.p3, " crc32") + "=ybegin part=4 line=128 size=2800 name=m.bin\r\n=ypart begin=2801 end=2800\r\n"
          "=yend size=0 part=4 pcrc32=00000000 crc32=" + hex(plain_crc32(f.bytes)) + "\r\n"},
         start_all + "complete m.bin\nstart m.bin part 4, complete already\n", "complete"},
        {"the =ypart on the header line",
         {f.p1 + [&] { std::string p = f.p2; p.replace(p.find("\r\n=ypart"), 2, " "); return p; }() + f.p3}, start_all + "complete m.bin\n", "complete"},
    };
    for (const Case& c : cases) {
        const Reading r = read_inputs(c.inputs);
        // Only as much of the log is compared as the case spells out, which lets a case stop
        // before a computed crc32. The outcome is checked separately for that reason.
        EXPECT_EQ(r.log.substr(0, c.log.size()), c.log) << c.what << "\n" << r.log;
        // Parts sent again, even after completion, must not open a second file. ASSERT ends the
        // test here, so files[0] below exists.
        ASSERT_EQ(r.files.size(), 1u) << c.what;
        EXPECT_EQ(r.files[0].outcome, c.outcome) << c.what << "\n" << r.log;
        if (c.outcome == "complete") {
            EXPECT_EQ(r.files[0].bytes, f.bytes) << c.what;
        }
    }
}

TEST(YencManyParts, OverlapsAndSizesThatDisagree) {
    const ThreeParts f;
    const std::string bytes = f.bytes;
    // Part 2 again as bytes 501 to 1500, with its own right checks.
    std::string shifted = part_of("m.bin", bytes, 1000, 2);
    {
        // Offset 500 is byte 501 of the =ypart line, which counts from 1. The first 500 of these
        // bytes came with part 1 and the other 500 are new, yet the whole part is to be refused.
        const std::string moved = bytes.substr(500, 1000);
        shifted = "=ybegin part=2 total=3 line=128 size=2800 name=m.bin\r\n=ypart begin=501 end=1500\r\n" + data_lines(moved) +
                  "=yend size=1000 part=2 pcrc32=" + hex(plain_crc32(moved)) + "\r\n";
    }
    std::string short_trailer = f.p2;
    // 15 is the length of "=yend size=1000". The data and its pcrc32 stay right, so the trailer's
    // size is the one thing that disagrees.
    short_trailer.replace(short_trailer.find("=yend size=1000"), 15, "=yend size=999");
    std::string lost_line = f.p2;
    const std::size_t data = lost_line.find('\n', lost_line.find("=ypart")) + 1;
    // Erases the first data line with its LF. A line without escapes takes 128 bytes along,
    // leaving 872, and each escape in it leaves one more; so the expected report gives just the
    // first digit.
    lost_line.erase(data, lost_line.find('\n', data) + 1 - data);
    struct Case {
        const char* what;
        std::string text;
        std::string report;
    } cases[] = {
        {"an overlap is damage, its bytes not written", f.p1 + shifted + f.p2 + f.p3,
         "`m.bin' part 2: bytes 501 to 1500 overlap bytes that came before, not written.\n"},
        {"the trailer's size", f.p1 + short_trailer + f.p3, "`m.bin' part 2: its `=yend' line says 999 bytes, its header 1000.\n"},
        {"a lost data line", f.p1 + lost_line + f.p3, "`m.bin' part 2 should have been 1000 bytes long but was 8"},
    };
    for (const Case& c : cases) {
        const Reading r = read_inputs({c.text});
        EXPECT_NE(r.log.find(c.report), std::string::npos) << c.what << "\n" << r.log;
        ASSERT_EQ(r.files.size(), 1u);
        // This holds for the overlap case too, although all three proper parts came: a refused
        // part marks the file as damaged even when no byte is missing.
        EXPECT_EQ(r.files[0].outcome, "damaged") << c.what;
    }
    // The overlap wrote nothing: what came in order is whole.
    EXPECT_EQ(read_inputs({f.p1 + shifted + f.p2 + f.p3}).files[0].bytes, bytes);
}

TEST(YencManyParts, FilesInterleavedUpToTheBound) {
    // max_files + 1 files of two parts: all first parts, then all second parts.
    auto name = [](std::size_t i) { return std::string("f").append(std::to_string(i)); };
    std::string first, second;
    std::vector<std::string> bytes;
    // The bound is included on purpose, to make one file more than may be under way. Each has 300
    // bytes in parts of 200, so none can complete before the second parts arrive.
    for (std::size_t i = 0; i <= yenc::max_files; ++i) {
        bytes.push_back(random_bytes(300, static_cast<unsigned>(i)));
        first += part_of(name(i), bytes.back(), 200, 1);
        second += part_of(name(i), bytes.back(), 200, 2);
    }
    const Reading r = read_inputs({first + second});
    const std::string last = name(yenc::max_files);
    EXPECT_NE(r.log.find("start " + last + " part 1, not written\n`" + last + "' part 1: not written, 64 files are under way already.\ndamaged " + last + "\n"),
              std::string::npos) << r.log;
    // The refused first part opened nothing in the Recorder. The last entry comes from that file's
    // second part, which arrives after the others have completed and made room.
    ASSERT_EQ(r.files.size(), yenc::max_files + 1);
    for (std::size_t i = 0; i < yenc::max_files; ++i) {
        // Files are kept in the order they were opened, which is the order of the first parts, so
        // index i is the file named with i.
        EXPECT_EQ(r.files[i].outcome, "complete") << i;
        EXPECT_EQ(r.files[i].bytes, bytes[i]) << i;
    }
    // The second part of the last file found room: a file whose first part never came.
    EXPECT_EQ(r.files.back().outcome, "damaged");
}

TEST(YencBadInput, AbsurdHeadersAreNoHeaders) {
    // Some of these numbers are just past a limit: 9223372036854775808 is 2^63, one more than a
    // signed 64-bit number holds, and 4294967296 is 2^32. The twenty nines do not fit in 64 bits
    // at all.
    for (const char* header : {"=ybegin line=128 size=9223372036854775808 name=x", "=ybegin size=99999999999999999999 name=x",
                               "=ybegin size=-1 name=x", "=ybegin size=1x name=x", "=ybegin size=10 part=0 name=x",
                               "=ybegin size=10 part=1 total=0 name=x", "=ybegin size=10 part=4 total=3 name=x",
                               "=ybegin size=10 part=4294967296 name=x", "=ybegin size=10 name=", "=ybegin size=10 name=   ",
                               "=ybegin size=10", "=ybegin line=128 name=x", "=ybeginsize=10 name=x", "=ybegin size=10 filename=x"}) {
        const Reading r = read_inputs({std::string(header) + "\r\nabc\r\n=yend size=3\r\n"});
        EXPECT_EQ(r.log, "") << header;
        // All three lines count as other text. With no part begun, neither the data line nor the
        // =yend line means anything to the reader.
        EXPECT_EQ(r.kinds, "ooo") << header;
    }
    // The 20 characters before the name and its 256 make the header longer than 255 bytes, so it
    // arrives in two pieces and no piece holds all of it.
    const Reading long_name = read_inputs({"=ybegin size=3 name=" + std::string(256, 'n') + "\r\nabc\r\n=yend size=3\r\n"});
    EXPECT_EQ(long_name.log, "");
    // The explicit length of 30 keeps the text after the NUL, where a plain literal would end at
    // the name's first letter.
    const Reading nul = read_inputs({std::string("=ybegin size=3 name=a\0b\r\nabc\r\n", 30)});
    EXPECT_EQ(nul.log, "");
}

TEST(YencBadInput, RangesAndTrailersThatCannotBeUsed) {
    // The large total still fits in 32 bits, so the header is accepted and each case gets as far
    // as its range or trailer.
    const std::string head = "=ybegin part=2 total=4000000000 line=128 size=100 name=r\r\n";
    const std::string tail = "abc\r\n=yend size=3 part=2\r\n";
    // The part does not count, so its file still lacks every byte at the end of the run.
    const std::string never_came = "`r': 100 bytes never came, in 1 gap from byte 1.\ndamaged r\n";
    struct Case {
        const char* what;
        std::string text;
        std::string log;
    } cases[] = {
        {"begin after end", head + "=ypart begin=50 end=10\r\n" + tail,
         "start r part 2\n`r' part 2: bytes 50 to 10 are no range of a file of 100 bytes, not written.\n" + never_came},
        {"begin 0", head + "=ypart begin=0 end=3\r\n" + tail, "start r part 2\n`r' part 2: bytes 0 to 3 are no range of a file of 100 bytes, not written.\n" + never_came},
        {"past the end", head + "=ypart begin=98 end=101\r\n" + tail,
         "start r part 2\n`r' part 2: bytes 98 to 101 are no range of a file of 100 bytes, not written.\n" + never_came},
        {"unreadable", head + "=ypart begin=x end=3\r\n" + tail, "start r part 2\n`r' part 2: its `=ypart' line cannot be read, not written.\n" + never_came},
        {"none", head + tail, "start r part 2\n`r' part 2: no `=ypart' line, not written.\n" + never_came},
        {"another after the data", head + "=ypart begin=1 end=3\r\nabc\r\n=ypart begin=4 end=6\r\n=yend size=3 part=2\r\n",
         "start r part 2\n`r' part 2: a second `=ypart' line gives another range.\n" + never_came},
        {"a trailer of another part", head + "=ypart begin=1 end=3\r\nabc\r\n=yend size=3 part=3\r\n",
         "start r part 2\n`r' part 2: its `=yend' line is of part 3.\n" + never_came},
        {"an unreadable trailer", head + "=ypart begin=1 end=3\r\nabc\r\n=yend size=3 part=2 pcrc32=xyz\r\n",
         "start r part 2\n`r' part 2: its `=yend' line cannot be read.\n" + never_came},
        {"cut off by the input's end, with an escape at the very end", head + "=ypart begin=1 end=3\r\nab=",
         "start r part 2\n`r' part 2: no `=yend' line.\n`r' part 2 should have been 3 bytes long but was 2 bytes.\n" + never_came},
    };
    // The whole log is compared, so a refused range must bring one report and no more. Bytes 98 to
    // 101 are four, the trailer says 3, and that difference is not to be told as well.
    for (const Case& c : cases) EXPECT_EQ(read_inputs({c.text}).log, c.log) << c.what;
}

TEST(YencBadInput, TextAfterALostTrailerStaysText) {
    // The part announces 10 bytes; a line of 8 came, then the next mail's lines.
    const std::string text = "=ybegin line=128 size=10 name=t\r\nabcdefgh\r\nFrom: next\r\nSubject: x\r\n\r\nhello\r\n";
    // The first line brings 8 bytes, short of the 10 announced, so "From: next" is still taken as
    // data and brings the count to 18. From then on a line that is no keyword is text again.
    const Reading r = read_inputs({text});
    EXPECT_EQ(r.kinds, "kddooo");  // the first line after the data makes up the 10 bytes
    EXPECT_EQ(r.passed, "=ybegin line=128 size=10 name=t\r\nSubject: x\r\n\r\nhello\r\n");
    EXPECT_EQ(r.log, "start t\n`t': no `=yend' line.\n`t' should have been 10 bytes long but was 18 bytes.\ndamaged t\n");
}

TEST(YencBadInput, LongLinesAndNulBytes) {
    // A data line of 4 MB without a line end, and keyword lines too long for a piece.
    const std::string big(4 << 20, '\0');
    // There is no trailer either. The data comes in 16448 pieces of 255 bytes and one of 64, of
    // which only the first is at a line start.
    const Reading r = read_inputs({"=ybegin line=128 size=" + std::to_string(big.size()) + " name=n\r\n" + big});
    EXPECT_EQ(r.files.at(0).bytes, std::string(big.size(), static_cast<char>(-42)));
    // 29 characters, the name's 300 and CR LF come as pieces of 255 and 76 bytes. A letter is
    // noted for a line's first piece only, so the header and "abc" give two.
    const std::string long_header = "=ybegin line=128 size=3 name=" + std::string(300, 'a') + "\r\nabc\r\n";
    EXPECT_EQ(read_inputs({long_header}).kinds, "oo");
}

// The peer's own yEnc is read end to end, in tests/yenc/yenc_dezarnx_tests.cpp.
TEST(YencPeer, UudeviewReadsOurs) {
    // The peer is an optional program, so a machine without it skips the test instead of failing
    // it.
    if (::access("/usr/bin/uudeview", X_OK) != 0) GTEST_SKIP() << "uudeview is not installed";
    testing_support::ScratchDir dir;
    const std::string bytes = random_bytes(100000, 7);
    testing_support::RunOptions in_dir;
    in_dir.cwd = dir.path();
    // One part and many. The peer reads a file, not a news server's text, so it takes two
    // dots at a line's start for two: here the encoder escapes those dots.
    const Style escaped_dots{128, "\r\n", false};
    const ThreeParts f(escaped_dots);
    // The parts are written as 3, 1, 2, so the peer has to put them in order from their headers,
    // and both files share one input.
    testing_support::write_file(dir / "ours.txt", one_part("one.bin", bytes, escaped_dots) + f.p3 + f.p1 + f.p2);
    ::mkdir((dir / "out").c_str(), 0700);
    const auto peer = testing_support::run({"/usr/bin/uudeview", "-i", "-q", "-p", dir / "out/", dir / "ours.txt"}, in_dir);
    EXPECT_EQ(peer.status, 0) << peer.err;
    EXPECT_EQ(testing_support::read_file(dir / "out/one.bin"), bytes);
    EXPECT_EQ(testing_support::read_file(dir / "out/m.bin"), f.bytes);
}

}  // namespace
