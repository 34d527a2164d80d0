// The BinHex reader: files written by the tests' own encoder in every shape the Mac tools
// gave them, every check, and random texts read by the reader and by the plain model.
#include "binhex_model.hpp"
#include "binhex_support.hpp"

#include "characters.hpp"
#include "crc16_kernels.hpp"
#include "processor_paths.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>

namespace {

using namespace binhex_testing;
using binhex::Check;
using binhex::Stage;
using testing_support::random_bytes;

unsigned seed(std::mt19937& random) { return static_cast<unsigned>(random()); }

const std::string before = "From: someone\r\nSubject: a Mac file\r\n\r\nHere it is:\r\n\r\n";
const std::string after = "\r\n-- \r\nbye\r\n";

TEST(Crc16, TheTableDrivenCrcIsTheBitwiseOne) {
    EXPECT_EQ(binhex::crc16(0, reinterpret_cast<const unsigned char*>("123456789"), 9), 0x31C3);  // XMODEM's check value
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 1000u}) {
        const std::string bytes = random_bytes(n, static_cast<unsigned>(n));
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        EXPECT_EQ(binhex::crc16(0, p, n), crc_by_bits(bytes)) << n;
        // In two calls, cut anywhere.
        const std::size_t cut = n / 3;
        EXPECT_EQ(binhex::crc16(binhex::crc16(0, p, cut), p + cut, n - cut), crc_by_bits(bytes)) << n;
    }
    // Folded, from any CRC before, over 1 to 40 blocks: those of one at a time and of four.
    const std::string bytes = random_bytes(640, 42);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t blocks = 1; blocks <= 40; ++blocks) {
        for (unsigned crc : {0x0000u, 0x0001u, 0x8000u, 0xFFFFu, 0x1D0Fu}) {
            const auto from = static_cast<std::uint16_t>(crc);
            EXPECT_EQ(binhex::crc16_folded(from, p, blocks), binhex::crc16_by_table(from, p, 16 * blocks)) << blocks << " blocks after " << crc;
        }
    }
}

// Every path of the character kernels against the plain rule: each character of the
// alphabet and each byte that is none, at every place of 0 to 21 groups, held in a buffer
// of exactly their size.
TEST(BinHexCharacters, EveryPathGivesThePlainBytes) {
    std::mt19937 random(41);
    for (simd::Path path : testing_support::processor_paths()) {
        for (std::size_t groups = 0; groups <= 21; ++groups) {
            for (int round = 0; round < 300; ++round) {
                std::string text(4 * groups, ' ');
                for (char& c : text) c = binhex::alphabet[random() % 64];
                const std::size_t bad_at = groups > 0 && round % 2 == 0 ? random() % text.size() : text.size();
                if (bad_at < text.size()) text[bad_at] = static_cast<char>(random() % 256);
                // The plain rule: groups until the first one that holds a byte that is none.
                std::size_t plain_groups = groups;
                std::string plain;
                for (std::size_t g = 0; g < groups && plain_groups == groups; ++g) {
                    std::uint32_t bits = 0;
                    for (std::size_t k = 0; k < 4; ++k) {
                        const std::size_t v = binhex::alphabet.find(text[4 * g + k]);
                        if (v == std::string_view::npos) plain_groups = g;
                        bits = bits << 6 | static_cast<std::uint32_t>(v & 63);
                    }
                    if (plain_groups == groups) plain += {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
                }
                auto held = std::make_unique<unsigned char[]>(text.size());
                std::copy(text.begin(), text.end(), held.get());
                std::vector<unsigned char> out(3 * groups + binhex::group_slack);
                const std::size_t n = binhex::decode_character_groups_by(path, held.get(), groups, out.data());
                ASSERT_EQ(n, plain_groups) << testing_support::path_name(path) << ", " << groups << " groups";
                ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(3 * n)), plain)
                    << testing_support::path_name(path) << ", " << groups << " groups";
            }
        }
    }
}

TEST(BinHexFiles, RoundTripsOfForksNamesAndLineShapes) {
    const MacFile files[] = {
        {"Read Me", "Hello, Mac!\r", ""},
        {"Caf\x8E", random_bytes(1000, 1), random_bytes(300, 2)},               // Mac Roman
        {"\x83\x65\x83\x4C\x83\x58\x83\x67.sit", random_bytes(5000, 3), ""},   // Mac Japanese
        {"empty", "", ""},
        {"resource only", "", random_bytes(777, 4)},
        {"one", "x", "y"},
        {std::string(63, 'n'), random_bytes(2, 5), random_bytes(3, 6)},
        {std::string(0x90, 'n'), "the name's length is a run mark", ""},
        {"", random_bytes(10, 7), ""},
    };
    const Style styles[] = {{64, "\r\n"}, {64, "\n"}, {64, "\r"}, {1, "\n"}, {7, "\r\n"}, {76, "\n"}, {300, "\r\n"}, {64, "\n", false}};
    for (const MacFile& f : files) {
        for (const Style& style : styles) {
            for (bool at_once : {false, true}) {
                const std::string binhex = binhex_text(f, style);
                const std::string text = before + binhex + after;
                const Reading r = read_text(text, at_once);
                const std::string where = f.name + ", width " + std::to_string(style.width) + (style.eol == "\r" ? " CR" : style.eol == "\n" ? " LF" : " CR LF") + (at_once ? ", many lines at once" : "");
                EXPECT_EQ(r.log, whole_log(6, f)) << where;
                ASSERT_EQ(r.files.size(), 1u) << where;
                EXPECT_EQ(r.files[0], f.data) << where;
                // Lines of CR alone come in pieces of 255 bytes, each passed or not whole.
                if (style.eol != "\r") {
                    EXPECT_EQ(r.passed, without_data_lines(text, binhex)) << where;
                }
            }
        }
    }
}

TEST(BinHexFiles, RunsAcrossLineEndsAndOf0x90Itself) {
    std::string data;
    for (char b : {'\x00', '\x90', '\xFF', '\x41'}) {
        for (std::size_t n : {1u, 2u, 3u, 4u, 254u, 255u, 256u, 600u}) data += std::string(n, b) + "|";
    }
    data += "\x90\x90\x90\x00\x90";
    const MacFile f{"runs", data, std::string(1000, '\x90')};
    // Every width up to 70 puts a run's mark, its count and the byte before each at a line end.
    for (std::size_t width = 1; width <= 70; ++width) {
        const Reading r = read_text(binhex_text(f, {width, "\n"}), width % 2 == 0);
        EXPECT_EQ(r.log, whole_log(1, f)) << width;
        EXPECT_EQ(r.files.at(0), data) << width;
    }
    // A run that goes on from the data fork into its CRC and into the resource fork.
    const MacFile zeros{"z", std::string(100, '\0'), std::string(100, '\0')};
    ASSERT_EQ(crc_by_bits(zeros.data), 0);
    EXPECT_EQ(read_text(binhex_text(zeros)).log, whole_log(1, zeros));
}

// What a reader tells of two files whose texts it reads by turns: the events in one log,
// the data of each into the string it is pointed at.
class Interleaved final : public binhex::Output {
public:
    std::string log;
    std::string* into = nullptr;
    void start_file(const binhex::Header& h) override { log += start_entry(h.line_number, h.name, h.data_length, h.resource_length); }
    void data(const unsigned char* bytes, std::size_t n) override { into->append(reinterpret_cast<const char*>(bytes), n); }
    void end_file(const binhex::FileEnd& e) override {
        std::vector<ProblemEntry> problems;
        for (const binhex::Problem& p : e.problems) problems.push_back({p.check, p.expected, p.found});
        log += end_entry(e.started, e.stage, e.data_bytes, problems);
    }
};

// A text posted in parts: the reader sets it aside where a part's data ends (at a
// signature, a word, where the part ends) and takes it up again at the next part's
// first line, whatever texts it read meanwhile; read in pieces or many lines at once,
// with runs and groups across the cuts, it gives what the text whole gives. The lines
// after a part's data pass through.
TEST(BinHexFiles, ATextSetAsideBetweenPartsReadsAsOneText) {
    // Runs of every length, of 0x90 too, so that some cut falls inside a run.
    std::string runs;
    for (std::size_t i = 0; runs.size() < 30000; ++i) runs += std::string(1 + i % 5, i % 7 == 0 ? '\x90' : static_cast<char>(i * 37));
    const MacFile f{"parts", random_bytes(2000, 21) + runs + random_bytes(3000, 23), random_bytes(500, 22)};
    const MacFile between{"between", random_bytes(100, 24), "r"};
    const std::string ends[] = {"", "\n-- \nposted\n", "END\n", "\nThanks\n"};
    for (const Style& style : {Style{64, "\n"}, Style{64, "\r\n"}, Style{76, "\n"}, Style{65, "\n"}}) {
        std::vector<std::string> lines;
        const std::string text = binhex_text(f, style);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at) + 1;
            lines.push_back(text.substr(at, end - at));
            at = end;
        }
        for (std::size_t asked : {2u, 3u, 7u, 40u}) {
            // No part left without a line: fewer parts where the lines are fewer.
            const std::size_t per = (lines.size() + asked - 1) / asked;
            const std::size_t parts = (lines.size() + per - 1) / per;
            for (const std::string& end : ends) {
                for (bool at_once : {false, true}) {
                    const std::string where = std::to_string(style.width) + " " + std::to_string(parts) + " parts, ending " + end +
                                              (at_once ? ", many lines at once" : "");
                    Interleaved out;
                    std::string data, other;
                    binhex::Reader reader(out);
                    std::string passed;
                    out.into = &data;
                    feed_text(reader, lines[0], false, passed);
                    reader.go_on_in_parts();
                    std::string expected = start_entry(1, f.name, static_cast<std::uint32_t>(f.data.size()), static_cast<std::uint32_t>(f.resource.size()));
                    for (std::size_t k = 0; k < parts; ++k) {
                        std::string part;
                        for (std::size_t i = std::max<std::size_t>(1, k * per); i < std::min(lines.size(), (k + 1) * per); ++i) part += lines[i];
                        const bool last = k + 1 == parts;
                        if (k > 0) {
                            std::optional<binhex::Reader::Paused> paused = reader.take_paused();
                            ASSERT_TRUE(paused) << where;
                            // Another text meanwhile, read whole.
                            out.into = &other;
                            std::string ignored;
                            feed_text(reader, binhex_text(between, style), at_once, ignored);
                            expected += whole_log(1, between);
                            out.into = &data;
                            reader.take_up(*paused);
                        }
                        feed_text(reader, last ? part : part + end, at_once, passed);
                        if (!last) reader.set_aside();
                        EXPECT_EQ(reader.in_data(), false) << where;
                    }
                    reader.end_text();
                    expected += end_entry(true, Stage::whole, f.data.size(), {});
                    EXPECT_EQ(out.log, expected) << where;
                    EXPECT_TRUE(data == f.data) << where;
                    std::string ends_passed;
                    for (std::size_t k = 1; k < parts; ++k) ends_passed += end.substr(end.starts_with("\n") ? 1 : 0);
                    EXPECT_EQ(passed, lines[0] + ends_passed) << where;
                }
            }
        }
    }
}

// The lines a part's data may begin with, outside a text, and those it goes on with.
TEST(BinHexFiles, WhereAPartsDataBeginsAndGoesOn) {
    const std::string line = "!!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    struct Case {
        std::string text;
        bool may_start;
    };
    const Case starts[] = {
        {line, true},
        {"  " + line.substr(0, 16) + ":\t", true},   // blanks at its ends, a closing colon
        {line.substr(0, 15), false},                // too short
        {std::string(64, '-'), false},              // a row of dashes
        {std::string(32, '*') + "-*-*-", false},    // too few different ones
        {"ABCDEFabcdef!@#$%^", false},              // ^ is no character
        {line.substr(0, 20) + " " + line.substr(20, 20), false},
        {":" + line, false},                        // an opening colon is the first part's
        {"", false},
    };
    for (const Case& c : starts) EXPECT_EQ(binhex::Reader::may_start_part(c.text), c.may_start) << c.text;
    struct GoesOn {
        std::string text;
        std::size_t width;
        bool goes_on;
    };
    const GoesOn goes_on[] = {
        {line, 64, true},  {line, 0, true},   {line.substr(0, 10), 64, false}, {line.substr(0, 10) + ":", 64, true},
        {"--", 64, false}, {"", 64, true},    {"-- ", 0, false},               {line.substr(0, 10), 0, true},
    };
    for (const GoesOn& c : goes_on) EXPECT_EQ(binhex::Reader::goes_on_with_part(c.text, c.width), c.goes_on) << c.text << " " << c.width;
}

// Pieces longer than the scanner's: a whole text of one line, given to the reader whole.
TEST(BinHexFiles, ATextOfOneLongPiece) {
    const MacFile f{"long", random_bytes(30000, 14), "r"};
    const std::string characters = characters_of(runs_of(stream_of(f)));
    for (const std::string& after_colon : {std::string(), std::string("!!!!")}) {
        Reading r;
        Recording out(r);
        binhex::Reader reader(out);
        EXPECT_EQ(reader.take_piece(binhex::start_line, 1, true, true), binhex::PieceKind::passed);
        EXPECT_EQ(reader.take_piece(":" + characters + ":" + after_colon, 2, true, true), binhex::PieceKind::data);
        reader.end_text();
        EXPECT_EQ(r.log, whole_log(1, f));
        EXPECT_EQ(r.files.at(0), f.data);
    }
    // A byte that is no character far into it: nothing of the piece is taken.
    Reading r;
    Recording out(r);
    binhex::Reader reader(out);
    reader.take_piece(binhex::start_line, 1, true, true);
    std::string broken = ":" + characters;
    broken[20000] = 'o';
    EXPECT_EQ(reader.take_piece(broken, 2, true, true), binhex::PieceKind::other);
    EXPECT_EQ(r.log, "");
}

TEST(BinHexFiles, BlanksAndBlankLinesAroundTheCharacters) {
    const MacFile f{"blanks", random_bytes(500, 9), "rsrc"};
    const std::string lines = lines_of(characters_of(runs_of(stream_of(f))), {40, "\n"});
    std::string spaced;  // blanks at both ends of every line, and a blank line after each
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t lf = lines.find('\n', at);
        spaced += " \t" + lines.substr(at, lf - at) + "  \n \n";
        at = lf + 1;
    }
    const std::string text = "  " + std::string(binhex::start_line) + " \n\n\n" + spaced + "after\n";
    for (bool at_once : {false, true}) {
        const Reading r = read_text(text, at_once);
        EXPECT_EQ(r.log, whole_log(1, f));
        EXPECT_EQ(r.files.at(0), f.data);
        // The blank line after the closing colon is text again.
        EXPECT_EQ(r.passed, "  " + std::string(binhex::start_line) + " \n\n\n \nafter\n");
    }
}

// A text with one thing wrong, and what the reader says.
TEST(BinHexFiles, EveryCheckAndWhereItFailed) {
    const MacFile f{"f", random_bytes(100, 11), random_bytes(50, 12)};
    const std::string stream = stream_of(f);
    const std::size_t header = 1 + f.name.size() + 19 + 2;  // with its CRC
    const std::size_t data_at = header, resource_at = header + f.data.size() + 2;
    const std::uint64_t total = stream.size();
    auto flipped = [&](std::size_t at) {
        std::string s = stream;
        s[at] = static_cast<char>(s[at] ^ 0x04);
        return s;
    };
    auto crc_of = [](const std::string& s, std::size_t at, std::size_t n) { return crc_by_bits(s.substr(at, n)); };
    auto stored_at = [](const std::string& s, std::size_t at) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
    };
    const std::string start = start_entry(1, "f", 100, 50);
    struct Case {
        const char* what;
        std::string text;
        std::string log;
        std::size_t data_bytes;  // of the data fork handed on
    };
    const std::string in_header = flipped(1), in_data = flipped(data_at + 40), in_resource = flipped(resource_at + 7);
    const std::string data_crc = flipped(data_at + 100);
    const Case cases[] = {
        {"a flipped byte in the header", text_of_stream(in_header),
         end_entry(false, Stage::header, 0, {{Check::header_crc, stored_at(in_header, header - 2), crc_of(in_header, 0, header - 2)}}), 0},
        {"a flipped byte in the data fork", text_of_stream(in_data),
         start + end_entry(true, Stage::whole, 100, {{Check::data_crc, stored_at(in_data, data_at + 100), crc_of(in_data, data_at, 100)}}), 100},
        {"a flipped byte of the data fork's CRC", text_of_stream(data_crc),
         start + end_entry(true, Stage::whole, 100, {{Check::data_crc, stored_at(data_crc, data_at + 100), crc_of(data_crc, data_at, 100)}}), 100},
        {"a flipped byte in the resource fork", text_of_stream(in_resource),
         start + end_entry(true, Stage::whole, 100, {{Check::resource_crc, stored_at(in_resource, resource_at + 50), crc_of(in_resource, resource_at, 50)}}), 100},
        {"the closing colon in the data fork", text_of_stream(stream.substr(0, data_at + 60)),
         start + end_entry(true, Stage::data_fork, 60, {{Check::too_short, total, data_at + 60}}), 60},
        {"the closing colon in the resource fork's CRC", text_of_stream(stream.substr(0, total - 1)),
         start + end_entry(true, Stage::resource_crc, 100, {{Check::too_short, total, total - 1}}), 100},
        {"the closing colon in the header", text_of_stream(stream.substr(0, 10)),
         end_entry(false, Stage::header, 0, {{Check::too_short, 0, 10}}), 0},
        {"bytes after the resource fork's CRC", text_of_stream(stream + "more"),
         start + end_entry(true, Stage::whole, 100, {{Check::too_long, 0, 4}}), 100},
        {"zero bytes after it are padding", text_of_stream(stream + std::string(5, '\0')), whole_log(1, f), 100},
        {"a run mark first, with no byte to repeat", text_of_stream("\x90\x05" + stream, {64, "\r\n", false, true}),
         end_entry(false, Stage::header, 0, {{Check::orphan_run}}), 0},
    };
    for (const Case& c : cases) {
        const Reading r = read_text(c.text);
        EXPECT_EQ(r.log, c.log) << c.what;
        EXPECT_EQ(r.files.empty() ? 0 : r.files[0].size(), c.data_bytes) << c.what;
        EXPECT_EQ(read_by_model(c.text).log, r.log) << c.what;
    }
}

TEST(BinHexFiles, TextsCutOffAndLinesThatAreNoBinHex) {
    const MacFile f{"f", random_bytes(300, 13), ""};
    const std::string stream = stream_of(f);
    const std::string binhex = binhex_text(f, {64, "\n"});
    const std::string start = start_entry(1, "f", 300, 0);
    // The first 150 bytes of the stream, without the closing colon: 127 of the data fork.
    std::string head = text_of_stream(stream.substr(0, 150), {64, "\n"});
    head.erase(head.rfind(':'), 1);
    const std::string cut_off = start + end_entry(true, Stage::data_fork, 127, {{Check::cut_off, stream.size(), 150}});
    struct Case {
        const char* what;
        std::string text;
        std::string log;
        std::string passed;
    };
    const std::string announced = std::string(binhex::start_line) + "\n";
    const Case cases[] = {
        {"the text ends", head, cut_off, announced},
        {"prose follows", head + "Regards, someone\n" + after, cut_off, announced + "Regards, someone\n" + after},
        {"another BinHex text begins", head + binhex, cut_off + whole_log(6, f), announced + announced},
        {"a whole file with no closing colon", binhex.substr(0, binhex.size() - 2) + "\nprose\n", whole_log(1, f), announced + "prose\n"},
        {"the announcing line alone", announced + "text\n:::\n", "", announced + "text\n:::\n"},
        {"a colon line and nothing else", announced + ":\n", end_entry(false, Stage::header, 0, {{Check::cut_off, 0, 0}}), announced},
        {"a colon before prose is no BinHex", announced + ":-) nice\n", "", announced + ":-) nice\n"},
        {"the announcing line inside a longer one", "Note: " + binhex, "", "Note: " + binhex},
    };
    for (const Case& c : cases) {
        for (bool at_once : {false, true}) {
            const Reading r = read_text(c.text, at_once);
            EXPECT_EQ(r.log, c.log) << c.what;
            EXPECT_EQ(r.passed, c.passed) << c.what;
        }
    }
}

// The reader and the model on random texts: files encoded here in random shapes, then
// damaged at random: a character changed, dropped or doubled, a line cut, a line of
// prose put in, a colon moved.
TEST(BinHexModel, AgreesOnRandomTexts) {
    std::mt19937 random(28);  // 32-bit numbers
    const std::string noise = "!:Ao \t\r\n\x90-0(";
    for (int round = 0; round < 3000; ++round) {
        MacFile f;
        f.name = random_bytes(random() % 20, seed(random));
        f.data = random() % 4 == 0 ? std::string(random() % 700, static_cast<char>(random() % 3 == 0 ? 0x90 : 0)) : random_bytes(random() % 700, seed(random));
        f.resource = random_bytes(random() % 3 == 0 ? random() % 100 : 0, seed(random));
        const char* eols[] = {"\n", "\r\n", "\r"};
        const Style style{1 + random() % 90, eols[random() % 3], random() % 5 != 0, random() % 20 == 0};
        std::string text = (random() % 2 == 0 ? before : "") + binhex_text(f, style) + (random() % 2 == 0 ? after : "");
        for (unsigned k = random() % 4; k > 0; --k) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text[at] = noise[random() % noise.size()]; break;
            case 1: text.erase(at, 1 + random() % 3); break;
            case 2: text.insert(at, 1, text[at]); break;
            case 3: text.insert(at, "\nsome prose\n"); break;
            }
            if (text.empty()) text = "x";
        }
        const Reading model = read_by_model(text);
        for (bool at_once : {false, true}) {
            const Reading r = read_text(text, at_once);
            ASSERT_EQ(r.log, model.log) << "round " << round;
            ASSERT_EQ(r.files, model.files) << "round " << round;
            ASSERT_EQ(r.passed, model.passed) << "round " << round;
        }
    }
}

}  // namespace
