// BinHex and AppleSingle through dezarnx -m as a user runs it: the files made on disk
// under the name rules, the reports, the status, the pass-through, every check failing,
// BinHex in every place mail carries text, AppleSingle attachments, and uudeview's reading
// of the same texts.
#include "binhex_support.hpp"

#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

namespace {

using namespace testing_support;
using namespace binhex_testing;

// Each test builds a mail or a BinHex text in memory, writes it as "in" into a fresh scratch
// directory and runs the program there. The whole of stderr, the exit status and the files left
// behind are then compared exactly, so any change of wording, order or line number in a report
// shows. Status 0 stands for a good run, 3 for a failed write and 4 for damage. Inputs are put
// together from head, multipart and part, and the expected numbers in square brackets follow from
// how many lines these pieces have.
const std::string me = dezarnx_path;  // program_name in the messages

// Three bytes become four digits, 19 groups or 76 characters to a line. A last group short of
// three bytes is filled with zero bits, and since n bytes need n + 1 digits, "hello" ends with two
// bytes as three digits and one '='.
std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = 0;
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
        if ((i / 3 + 1) % 19 == 0) out += "\r\n";
    }
    // The last line end is added whatever came before, so a following boundary starts a line.
    // Input of a multiple of 57 bytes therefore ends in an extra blank line, and empty input gives
    // a blank line alone.
    return out + "\r\n";
}

// Quoted-printable of text: '=' escaped, lines kept.
std::string quoted_printable(const std::string& text) {
    // No soft line breaks are made and blanks at line ends stay bare, so this suits only text with
    // short lines that do not end in blanks.
    std::string out;
    for (char c : text) out += c == '=' ? std::string("=3D") : std::string(1, c);
    return out;
}

std::string be(std::uint32_t v, int n) { return big_endian(v, n); }

// An AppleSingle file of a real name, a resource fork and a data fork, in that order.
std::string apple_single(const std::string& name, const std::string& resource, const std::string& data, std::uint32_t magic = 0x00051600) {
    // The entries' bytes start at 62: a header of 26 bytes (magic 4, version 4, filler 16, count
    // 2), then three entries of id, offset and length, 12 bytes each. With the name "Read Me" and
    // a resource fork of 100 bytes, the name is at 62, the resource fork at 69 and the data fork
    // at 169.
    const std::uint32_t at = 26 + 3 * 12;
    // Entry ids are 3 for the real name, 2 for the resource fork and 1 for the data fork. Each
    // offset is the sum of the lengths before it, so the order of the entries and of the bytes
    // after them must change together.
    return be(magic, 4) + be(0x00020000, 4) + std::string(16, '\0') + be(3, 2) + be(3, 4) + be(at, 4) +
           be(static_cast<std::uint32_t>(name.size()), 4) + be(2, 4) + be(at + static_cast<std::uint32_t>(name.size()), 4) +
           be(static_cast<std::uint32_t>(resource.size()), 4) + be(1, 4) +
           be(at + static_cast<std::uint32_t>(name.size() + resource.size()), 4) + be(static_cast<std::uint32_t>(data.size()), 4) + name +
           resource + data;
}

// The blank line that ends the headers is missing here on purpose: users add it, or go on with
// more headers as multipart does. These are two lines, which the expected line numbers count on.
const std::string head = "From: someone\r\nSubject: a Mac file\r\n";
const std::string multipart = head + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";

// Every header passed in must end in CR LF, as the blank line is added here. The body must end its
// last line too, or the next "--b" would not stand at a line start.
std::string part(const std::string& headers, const std::string& body) { return "--b\r\n" + headers + "\r\n" + body; }

// One run and all it must leave behind. An empty files map is a check as well: it says that the
// program made nothing or removed what it made.
struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> options;
    std::string err;  // after the "Decoding from" line
    int status;
    std::map<std::string, std::string> files;  // what the directory holds after, beside the input
};

// The program runs inside the scratch directory and gets the bare name "in", so its messages hold
// no path that changes from run to run and its output lands where check looks for it.
RunResult run_case(const ScratchDir& dir, const std::string& input, std::vector<std::string> options) {
    write_file(dir / "in", input);
    options.insert(options.begin(), dezarnx_path);
    options.push_back("in");
    RunOptions o;
    o.cwd = dir.path();
    return run(options, o);
}

// Every case has a directory of its own. In a shared one the next archive.sit would meet the one
// before and be renamed, as the mailbox case shows.
void check(const Case& c) {
    ScratchDir dir;
    const RunResult r = run_case(dir, c.input, c.options);
    EXPECT_EQ(r.err, "Decoding from in ...\n" + c.err) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    std::map<std::string, std::string> files;
    for (const std::string& name : list_dir(dir.path()))
        if (name != "in") files[name] = read_file(dir / name);
    // Comparing whole maps finds missing files, wrong contents and files nobody expected in one
    // step.
    EXPECT_EQ(files, c.files) << c.what;
}

// The name fits 8.3, so reports show it without "->" even when -l is not given. The sizes are
// written out in sit_reported, and the 396 bytes of the cut-off case depend on these very bytes,
// so a change here means changing those too.
const MacFile sit{"archive.sit", random_bytes(5000, 1), random_bytes(300, 2)};
// Must stay below sit: objects of one file are initialized in the order of their definitions.
const std::string sit_text = binhex_text(sit);
const std::string sit_reported = "size 5000 bytes, resource fork of 300 bytes dropped\n";

TEST(BinHexDezarnx, WhereverMailCarriesText) {
    const std::string lf = binhex_text(sit, {64, "\n"});
    const std::string mac = binhex_text(sit, {64, "\r"});
    std::string quoted;  // as a reply quotes it
    // Puts "> " before every line. It relies on sit_text ending in a line feed: without one, find
    // would give npos, adding 1 would wrap it to 0, and the loop would start over without end.
    for (std::size_t at = 0; at < sit_text.size(); at = sit_text.find('\n', at) + 1) quoted += "> " + sit_text.substr(at, sit_text.find('\n', at) + 1 - at);
    // BinHex in a body or a text part is reported at its announcing line: From, Subject, a blank
    // line and "Here:" make it [5]. An attachment is reported at the first header after its
    // boundary: multipart has five lines and "--b" is the sixth, so [7]. For encoded text the line
    // is that of the file, not of the decoded text: two part headers and a blank line put the
    // base64 at [10]. In the mailbox, ten lines besides the first text's own lead up to the second
    // announcement.
    const Case cases[] = {
        {"a message's own body", head + "\r\nHere:\r\n" + sit_text + "-- \r\n", {"-m"}, "[5] archive.sit\n" + sit_reported, 0,
         {{"archive.sit", sit.data}}},
        {"a file of BinHex alone, LF", lf, {"-m"}, "[1] archive.sit\n" + sit_reported, 0, {{"archive.sit", sit.data}}},
        {"lines ended by CR alone, as the Mac wrote them", mac, {"-m"}, "[1] archive.sit\n" + sit_reported, 0, {{"archive.sit", sit.data}}},
        {"a text part in base64",
         multipart + part("Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n", base64("Hello\r\n" + sit_text)) + "--b--\r\n",
         {"-m"}, "[10] archive.sit\n" + sit_reported, 0, {{"archive.sit", sit.data}}},
        {"a text part in quoted-printable",
         multipart + part("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n", quoted_printable(sit_text)) + "--b--\r\n",
         {"-m"}, "[10] archive.sit\n" + sit_reported, 0, {{"archive.sit", sit.data}}},
        {"an application/mac-binhex40 part in base64",
         multipart + part("Content-Type: application/mac-binhex40; name=\"archive.sit.hqx\"\r\nContent-Transfer-Encoding: base64\r\n", base64(sit_text)) +
             "--b--\r\n",
         {"-m"}, "[7] archive.sit\n" + sit_reported, 0, {{"archive.sit", sit.data}}},
        {"an application/mac-binhex40 part as it is",
         multipart + part("Content-Type: application/mac-binhex40; name=\"archive.sit.hqx\"\r\n", sit_text) + "--b--\r\n", {"-m"},
         "[7] archive.sit\n" + sit_reported, 0, {{"archive.sit", sit.data}}},
        {"quoted in a reply", head + "\r\nYou wrote:\r\n" + quoted + "\r\nThanks\r\n", {"-m"}, "[5] archive.sit\n" + sit_reported, 0,
         {{"archive.sit", sit.data}}},
        {"two messages of a mailbox, the same file: the copy removed",
         "From a Sat Jan  3 01:05:34 1996\r\n" + head + "\r\n" + sit_text + "\r\nFrom b Sat Jan  3 01:05:35 1996\r\n" + head + "\r\n" + sit_text,
         {"-m"},
         "[5] archive.sit\n" + sit_reported + "[" + std::to_string(10 + std::count(sit_text.begin(), sit_text.end(), '\n')) +
             "] archive.sit -> archive.000\n" + sit_reported + me + ": `archive.000' and `archive.sit' are the same, `archive.000' is deleted.\n",
         0, {{"archive.sit", sit.data}}},
    };
    for (const Case& c : cases) check(c);
    // A text cut off in a text part: the boundary after it, whose characters are all
    // BinHex's, still ends the part, and the attachment after it comes out.
    {
        std::size_t cut = 0;
        for (int line = 0; line < 10; ++line) cut = sit_text.find('\n', cut) + 1;
        const std::string input = multipart + part("Content-Type: text/plain\r\n", sit_text.substr(0, cut)) +
                                  part("Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
                                       "Content-Transfer-Encoding: base64\r\n",
                                       base64("hello")) +
                                  "--b--\r\n";
        // Damage in one part gives the whole run status 4, though a.bin after it is written and
        // kept.
        check({"a text cut off by the next part", input, {"-m"}, "[9] archive.sit\n" + me +
                   ": `archive.sit': cut off in its data fork, after 396 of its 5000 bytes.\n"
                   "damaged, output file `archive.sit' is deleted.\n[20] a.bin\nsize 5 bytes\n",
               4, {{"a.bin", "hello"}}});
    }
    // Without -m BinHex is text, passed through whole.
    ScratchDir dir;
    const RunResult r = run_case(dir, multipart + part("Content-Type: application/mac-binhex40\r\n", sit_text), {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, multipart + part("Content-Type: application/mac-binhex40\r\n", sit_text));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"});
}

// Four upper-case digits with leading zeros, so 0x0A1 is told as 00A1. The buffer has room, since
// 16 bits never need more than four digits and the closing zero.
std::string hex4(std::uint16_t v) {
    char s[8];
    std::snprintf(s, sizeof s, "%04X", v);
    return s;
}

TEST(BinHexDezarnx, EachCheckFailingIsDamage) {
    const MacFile f{"f.bin", random_bytes(200, 3), "rsrc"};
    const std::string stream = stream_of(f);
    // The header is a length byte, the five characters of "f.bin", 19 bytes of fixed fields and a
    // CRC of two, so the data fork starts at 27. Its 200 bytes and their CRC put the resource fork
    // at 229.
    const std::size_t data_at = 1 + 5 + 19 + 2, resource_at = data_at + 200 + 2;
    // Changes one bit of the stream before it is encoded, so the text stays well-formed BinHex and
    // only a CRC can tell. A CRC of 16 bits finds every single-bit change.
    auto flipped = [&](std::size_t at) {
        std::string s = stream;
        s[at] = static_cast<char>(s[at] ^ 0x40);
        return s;
    };
    // "should have been" the CRC the stream holds at `at`, "but was" that of its n bytes from `from`.
    auto crc_line = [](const std::string& s, std::size_t from, std::size_t n) {
        const auto stored = static_cast<std::uint16_t>(static_cast<unsigned char>(s[from + n]) << 8 | static_cast<unsigned char>(s[from + n + 1]));
        return hex4(stored) + " but was " + hex4(crc_by_bits(s.substr(from, n)));
    };
    // Byte 3 lies in the name, so the lengths in the header stay right and its CRC alone is wrong.
    const std::string in_header = flipped(3), in_data = flipped(data_at + 50), in_resource = flipped(resource_at + 1);
    // 127 bytes of the stream are the header with its CRC and 100 bytes of data.
    std::string cut = text_of_stream(stream.substr(0, data_at + 100));
    // Without its closing colon the text simply stops, which is reported as cut off. With the
    // colon left in, it would be a text closed too early, a different check.
    cut.erase(cut.rfind(':'), 1);
    const std::string deleted = "damaged, output file `f.bin' is deleted.\n";
    const std::string kept = "damaged, output file `f.bin' is kept, because -k was specified.\n";
    const std::string data_crc = "[1] f.bin\n" + me + ": `f.bin': the data fork's CRC should have been " + crc_line(in_data, data_at, 200) + ".\n";
    // A damaged resource fork costs the file too, although that fork is never written and the data
    // fork matches its own CRC.
    const std::string resource_crc =
        "[1] f.bin\n" + me + ": `f.bin': the resource fork's CRC should have been " + crc_line(in_resource, resource_at, 4) + ".\n";
    const std::string cut_off = "[1] f.bin\n" + me + ": `f.bin': cut off in its data fork, after 100 of its 200 bytes.\n";
    const std::string partial = f.data.substr(0, 100);
    // What -k must leave: the data fork with the same bit changed as in in_data, byte 50 of the
    // fork.
    std::string broken = f.data;
    broken[50] = static_cast<char>(broken[50] ^ 0x40);
    // With -n the damage is still told and the status is still 4, but no line says deleted or
    // kept, as there was no file.
    const Case cases[] = {
        {"the header", text_of_stream(in_header), {"-m"},
         me + ": BinHex at line 1: the header's CRC should have been " + crc_line(in_header, 0, data_at - 2) + ", nothing is written.\n", 4, {}},
        {"the data fork", text_of_stream(in_data), {"-m"}, data_crc + deleted, 4, {}},
        {"the data fork, -k", text_of_stream(in_data), {"-m", "-k"}, data_crc + kept, 4, {{"f.bin", broken}}},
        {"the resource fork", text_of_stream(in_resource), {"-m"}, resource_crc + deleted, 4, {}},
        {"cut off", cut, {"-m"}, cut_off + deleted, 4, {}},
        {"cut off, -k", cut, {"-m", "-k"}, cut_off + kept, 4, {{"f.bin", partial}}},
        {"cut off, -n", cut, {"-m", "-n"}, cut_off, 4, {}},
    };
    for (const Case& c : cases) check(c);
}

// A write that fails ends the run (status 3): the file is never left under its name as if
// whole, nor its checks told, since the text was not read to its end; then the failure.
TEST(BinHexDezarnx, AWriteThatFailsLeavesNoFile) {
    // The data fork is three times the limit set below, so writing fails partway through it with
    // EFBIG. The input is larger than the limit as well, but the test itself writes it.
    const MacFile f{"big.bin", random_bytes(300000, 8), ""};
    for (bool keep : {false, true}) {
        ScratchDir dir;
        write_file(dir / "in", binhex_text(f));
        RunOptions o;
        o.cwd = dir.path();
        o.file_size_limit = 100000;
        std::vector<std::string> args = {dezarnx_path, "-m", "in"};
        if (keep) args.insert(args.begin() + 1, "-k");
        const RunResult r = run(args, o);
        EXPECT_EQ(r.status, 3);
        // The order matters: first what became of the file, then the system's reason for the
        // failure.
        EXPECT_EQ(r.err, "Decoding from in ...\n[1] big.bin\nnot written whole, output file `big.bin' is " +
                             std::string(keep ? "kept, because -k was specified.\n" : "deleted.\n") + cant(me, "write", "big.bin", EFBIG));
        const std::vector<std::string> expected = keep ? std::vector<std::string>{"big.bin", "in"} : std::vector<std::string>{"in"};
        EXPECT_EQ(list_dir(dir.path()), expected);
    }
}

TEST(BinHexDezarnx, NamesForksAndTheNameRules) {
    // Four katakana of two bytes each, 0x83 and then a byte that alone would be an ASCII letter
    // (0x65 is 'e'). Read as Mac Roman the name would come out as accented capitals between
    // letters.
    const MacFile japanese{"\x83\x65\x83\x4C\x83\x58\x83\x67.txt", "text", ""};
    // 0x8E is e acute in Mac Roman and becomes the two bytes C3 A9 in UTF-8. Without -l the name
    // is cut to eight bytes, not eight characters: "Caf", C3 A9, "_Me".
    const MacFile roman{"Caf\x8E Menu", "menu", ""};
    const MacFile slash{"1/2 done", "half", ""};
    const MacFile resource_only{"Icon", "", random_bytes(64, 4)};
    const MacFile empty{"empty", "", ""};
    const std::string four = "size 4 bytes\n";
    // A slash is replaced before the name is reported, so no "->" appears, while shortening to 8.3
    // is shown with one. An empty data fork makes a file only when the resource fork is empty too.
    const Case cases[] = {
        {"Mac Japanese, in a UTF-8 locale", binhex_text(japanese), {"-m", "-l"}, "[1] \xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88.txt\n" + four, 0,
         {{"\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88.txt", "text"}}},
        {"Mac Roman", binhex_text(roman), {"-m", "-l"}, "[1] Caf\xC3\xA9 Menu\n" + four, 0, {{"Caf\xC3\xA9 Menu", "menu"}}},
        {"8.3 without -l", binhex_text(roman), {"-m"}, "[1] Caf\xC3\xA9 Menu -> Caf\xC3\xA9_Me\n" + four, 0, {{"Caf\xC3\xA9_Me", "menu"}}},
        {"a slash is no separator", binhex_text(slash), {"-m", "-l"}, "[1] 1_2 done\n" + four, 0, {{"1_2 done", "half"}}},
        {"an empty data fork beside a resource fork", binhex_text(resource_only), {"-m"},
         "[1] Icon\nempty data fork, no file made; resource fork of 64 bytes dropped\n", 0, {}},
        {"an empty file", binhex_text(empty), {"-m"}, "[1] empty\nsize 0 byte\n", 0, {{"empty", ""}}},
        {"-n makes nothing", binhex_text(roman), {"-m", "-n"}, "[1] Caf\xC3\xA9 Menu\n" + four, 0, {}},
    };
    // Not done through check, because these names need a locale: C.UTF-8 fixes how they are
    // written, whatever the locale of the machine running the tests.
    for (Case c : cases) {
        ScratchDir dir;
        write_file(dir / "in", c.input);
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), dezarnx_path);
        args.push_back("in");
        RunOptions o;
        o.cwd = dir.path();
        o.env = {"LC_ALL=C.UTF-8"};
        const RunResult r = run(args, o);
        EXPECT_EQ(r.err, "Decoding from in ...\n" + c.err) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        std::map<std::string, std::string> files;
        for (const std::string& name : list_dir(dir.path()))
            if (name != "in") files[name] = read_file(dir / name);
        EXPECT_EQ(files, c.files) << c.what;
    }
}

TEST(BinHexDezarnx, AppleSingleAttachments) {
    const std::string data = random_bytes(3000, 5), resource = random_bytes(100, 6);
    const std::string single = apple_single("Read Me", resource, data);
    // The same layout under AppleDouble's magic number, with an empty data fork: 62 + 7 + 100 =
    // 169 bytes, which must be stored as they are.
    const std::string double_header = apple_single("Read Me", resource, "", 0x00051607);
    const std::string dropped = "size 3000 bytes, resource fork of 100 bytes dropped\n";
    auto attachment = [](const std::string& type, const std::string& bytes) {
        return multipart + part("Content-Type: " + type + "\r\nContent-Transfer-Encoding: base64\r\n", base64(bytes)) + "--b--\r\n";
    };
    // The type or the .as name only leads to a look at the content: without AppleSingle's magic
    // number the attachment is stored unchanged under its own name. In the last case the file
    // lacks 1000 bytes, so its data entry has 2000 of the 3000 it promises.
    const Case cases[] = {
        {"application/applefile: the data fork under its real name", attachment("application/applefile; name=\"x.as\"", single), {"-m", "-l"},
         "[7] Read Me\n" + dropped, 0, {{"Read Me", data}}},
        {"a name ending in .as", attachment("application/octet-stream; name=\"Read.as\"", single), {"-m", "-l"}, "[7] Read Me\n" + dropped, 0,
         {{"Read Me", data}}},
        {"an AppleDouble header is an attachment as before", attachment("application/applefile; name=\"x.as\"", double_header), {"-m"},
         "[7] x.as\nsize " + std::to_string(double_header.size()) + " bytes\n", 0, {{"x.as", double_header}}},
        {"a .as file that is no AppleSingle", attachment("application/octet-stream; name=\"notes.as\"", "plain text\r\n"), {"-m"},
         "[7] notes.as\nsize 12 bytes\n", 0, {{"notes.as", "plain text\r\n"}}},
        {"a mac-binhex40 part without BinHex", attachment("application/mac-binhex40; name=\"x.hqx\"", "no BinHex here\r\n"), {"-m"},
         "[7] x.hqx\nsize 16 bytes\n", 0, {{"x.hqx", "no BinHex here\r\n"}}},
        {"AppleSingle cut off", attachment("application/applefile; name=\"x.as\"", single.substr(0, single.size() - 1000)), {"-m"},
         "[7] Read Me -> Read_Me\n" + me + ": `Read Me': AppleSingle cut off before its entries were whole.\ndamaged, output file `Read_Me' is deleted.\n", 4, {}},
    };
    for (const Case& c : cases) check(c);
}

// uudeview reads BinHex too (it does not check the data fork's CRC): on the same texts it
// gives the same data forks. It misreads a text whose closing colon stands alone on the
// last line, so every text here ends in a line with characters before its colon.
TEST(BinHexDezarnx, AsUudeviewReadsTheSameTexts) {
    if (!file_exists("/usr/bin/uudeview")) GTEST_SKIP() << "uudeview is not installed";
    for (std::size_t size : {1000u, 4095u, 65536u, 200001u}) {
        MacFile f;
        f.name = std::to_string(size);
        f.name.insert(0, 1, 'f');
        f.name += ".bin";
        f.data = random_bytes(size, static_cast<unsigned>(size));
        // Between 21 and 84 bytes for these sizes, so each text also has a resource fork to be
        // left out of the result.
        f.resource = random_bytes(size % 97, 7);
        std::string text = binhex_text(f, {64, "\n"});
        if (text.ends_with("\n:\n")) {
            // One more byte in the resource fork moves the colon away from the line start and
            // leaves the data fork, the part compared, as it was.
            f.resource += 'x';
            text = binhex_text(f, {64, "\n"});
        }
        ASSERT_FALSE(text.ends_with("\n:\n"));
        ScratchDir ours, theirs;
        write_file(ours / "in.hqx", text);
        RunOptions o;
        o.cwd = ours.path();
        ASSERT_EQ(run({dezarnx_path, "-m", "-l", "in.hqx"}, o).status, 0) << size;
        // Its output goes to a directory of its own, since both programs write a file of the same
        // name.
        const RunResult u = run({"/usr/bin/uudeview", "-i", "-q", "-p", theirs.path() + "/", ours / "in.hqx"});
        ASSERT_EQ(u.status, 0) << size << u.err;
        EXPECT_EQ(read_file(ours / f.name), f.data) << size;
        EXPECT_EQ(read_file(theirs / f.name), f.data) << size;
    }
}

}  // namespace
