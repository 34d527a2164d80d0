// Bodies of many full lines, which dezarnx decodes straight from its input block many
// lines at a time: the same files, the same text passed through and the same reports by
// line number as line by line, whatever the line ends; a line of anything else (a refused
// cell, cells of both alphabets, a line the block cuts in two) taken by the line rule; and
// full lines of cells outside a body left alone.
#include "programs.hpp"
#include "texts.hpp"
#include "xx_plain_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace testing_support;

const std::string me = dezarnx_path;  // program_name in the messages
const std::string before = "text\r\n";  // line 1; the header is line 2, the body from line 3
const std::size_t size = 200000;        // 11,112 lines of pairs, 7,408 of groups: many input blocks

RunResult dezarnx(const ScratchDir& dir, const std::string& input, std::vector<std::string> options = {}) {
    write_file(dir / "in", input);
    options.insert(options.begin(), dezarnx_path);
    options.push_back("in");
    RunOptions run_options;
    run_options.cwd = dir.path();
    return run(options, run_options);
}

// Every case as it is, checked only, and with -m, which reads such text as without it.
const std::vector<std::vector<std::string>> option_sets = {{}, {"-n"}, {"-m"}, {"-m", "-n"}};
bool checks_only(const std::vector<std::string>& options) {
    return std::find(options.begin(), options.end(), "-n") != options.end();
}
std::string spelled(const std::vector<std::string>& options) {
    std::string s;
    for (const std::string& option : options) s += " " + option;
    return s;
}

std::size_t bytes_per_line(std::int16_t type) {
    return type == zarn::type_86 ? zarn::group_bytes_per_line : zarn::pair_bytes_per_line;
}

std::string reports(std::size_t body_lines, const std::string& between = "") {
    return "Decoding from in ...\n[2] f\n" + between + "[" + std::to_string(3 + body_lines) + "] ``\n";
}

TEST(DezarnxFullLines, EveryLineEndGivesTheFileBack) {
    std::mt19937 random(7);
    const std::string bytes = random_bytes(size, 31);
    for (std::int16_t type : {zarn::type_4649, zarn::type_86, zarn::type_24}) {
        const std::size_t lines = (size + bytes_per_line(type) - 1) / bytes_per_line(type);
        for (int ends = 0; ends < 3; ++ends) {
            // All CR LF, all LF, or either by chance line by line.
            auto crlf = [&](std::size_t) { return ends == 0 || (ends == 2 && random() % 2 == 0); };
            const std::string input = before + header(type, "f") + body_with_ends(type, bytes, crlf) + trailer(size) + "after\n";
            for (const std::vector<std::string>& options : option_sets) {
                const bool check_only = checks_only(options);
                const std::string where = std::to_string(type) + " ends " + std::to_string(ends) + spelled(options);
                ScratchDir dir;
                RunResult r = dezarnx(dir, input, options);
                EXPECT_EQ(r.status, 0) << where;
                EXPECT_EQ(r.err, reports(lines) + "size 200000 bytes\n") << where;
                EXPECT_TRUE(r.out == without_body(input)) << where;
                if (check_only) {
                    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"}) << where;
                } else {
                    EXPECT_TRUE(read_file(dir / "f") == bytes) << where;
                }
            }
        }
    }
}

TEST(DezarnxFullLines, ALineOfAnythingElseGoesByTheLineRule) {
    const std::string bytes = random_bytes(size, 32);
    // The first line; the lines about the end of the first input block (131,072 bytes);
    // lines further on, where the block was filled again.
    const std::size_t first_block_ends = (131072 - before.size() - header(zarn::type_86, "f").size()) / 74;
    for (std::int16_t type : {zarn::type_4649, zarn::type_86, zarn::type_24}) {
        const std::size_t line_bytes = bytes_per_line(type);
        const std::size_t lines = (size + line_bytes - 1) / line_bytes;
        for (std::size_t line : {std::size_t{0}, first_block_ends - 1, first_block_ends, first_block_ends + 1,
                                 std::size_t{3000}, lines - 2}) {
            for (std::size_t cell : {std::size_t{1}, std::size_t{35}}) {
                for (const std::vector<std::string>& mail : {std::vector<std::string>{}, std::vector<std::string>{"-m"}}) {
                    const std::string where =
                        std::to_string(type) + " line " + std::to_string(line) + " cell " + std::to_string(cell) + spelled(mail);
                    const std::size_t at = line * 74 + 2 * cell;
                    {
                        // A cell of no alphabet: the line is reported and lost, the body goes on, the
                        // file is damaged.
                        std::string body = body_of(type, bytes);
                        body.replace(at, 2, "xy");
                        ScratchDir dir;
                        RunResult r = dezarnx(dir, before + header(type, "f") + body + trailer(size), mail);
                        // Built in steps: g++ 12 warns falsely (-Wrestrict) on "[" + a number inlined here.
                        std::string bad = std::to_string(3 + line);
                        bad = '[' + bad + "] " + body.substr(line * 74, 72) + "\n";
                        EXPECT_EQ(r.status, 4) << where;
                        const std::string got = std::to_string(size - line_bytes);
                        EXPECT_EQ(r.err, reports(lines, bad) + "size " + got + " bytes\n" + me +
                                             ": `f' should have been 200000 bytes long but was " + got + " bytes.\n") << where;
                        EXPECT_TRUE(read_file(dir / "f") == bytes.substr(0, line * line_bytes) + bytes.substr((line + 1) * line_bytes))
                            << where;
                    }
                    {
                        // A cell of the other alphabet with the same value: the line decodes as it is.
                        if (type == zarn::type_86) continue;
                        std::string body = body_of(type, bytes);
                        for (int v = 0; v < 64; ++v) {
                            const std::string from = type == zarn::type_24 ? kana(v) : kanji(v);
                            if (body.compare(at, 2, from) == 0) {
                                body.replace(at, 2, type == zarn::type_24 ? kanji(v) : kana(v));
                                break;
                            }
                        }
                        ScratchDir dir;
                        RunResult r = dezarnx(dir, before + header(type, "f") + body + trailer(size), mail);
                        EXPECT_EQ(r.status, 0) << where;
                        EXPECT_EQ(r.err, reports(lines) + "size 200000 bytes\n") << where;
                        EXPECT_TRUE(read_file(dir / "f") == bytes) << where;
                    }
                }
            }
        }
    }
}

// uuencode's common lines, M and 15 groups, once the first line has shown they carry no
// mark, and xxencode's (h and 15 groups) with -m: the same, and a line with anything else
// (a byte that is no code character, a mark, a shorter length) taken by the line rule.
TEST(DezarnxFullLines, UuencodeAndXxencodeLinesAsTheirEncodersWriteThem) {
    std::mt19937 random(8);
    const std::string bytes = random_bytes(size, 36);
    const std::string xx_text = xx_plain::encode(bytes);
    struct Family {
        const char* name;
        std::string lf_body;  // 4,445 lines, the last of 20 bytes
        const char* end_of_body;
        char shorter;  // the length character of 44 bytes, in as many groups
        std::vector<std::vector<std::string>> options;
    };
    const Family families[] = {
        {"uuencode", uu_body(bytes), "`", 'L', option_sets},
        {"xxencode", xx_text.substr(0, xx_text.rfind("+\n")), "+", 'g', {{"-m"}, {"-m", "-n"}}},
    };
    const std::size_t lines = (size + 44) / 45;
    // The lines about the end of the first input block (131,072 bytes hold 2,113.7 lines).
    const std::size_t first_block_ends = (131072 - before.size() - 12) / 62;
    struct Case { std::string name; std::size_t line, at; bool shorter; char by; };
    std::vector<Case> cases = {{"every line whole", 0, 0, false, 0}};
    for (std::size_t line : {std::size_t{1}, first_block_ends - 1, first_block_ends, first_block_ends + 1, lines - 2}) {
        cases.push_back({"no code character", line, 30, false, '~'});
        cases.push_back({"a shorter length", line, 0, true, 0});
        cases.push_back({"a mark", line, 61, false, 'a'});
    }
    for (const Family& family : families) {
        for (const Case& c : cases) {
            for (int ends = 0; ends < 3; ++ends) {
                std::string body = family.lf_body;
                std::string expected = bytes, bad;
                if (c.by != 0 || c.shorter) {
                    const std::size_t at = c.line * 62 + c.at;
                    if (c.at == 61) {
                        body.insert(at, 1, c.by);
                    } else {
                        body[at] = c.shorter ? family.shorter : c.by;
                    }
                    if (c.shorter) {
                        expected.erase(c.line * 45 + 44, 1);
                    } else {
                        bad = "[" + std::to_string(3 + c.line) + "] " + body.substr(c.line * 62, c.at == 61 ? 62 : 61) + "\n";
                        expected.erase(c.line * 45, 45);
                    }
                }
                // All LF, all CR LF, or either by chance line by line.
                std::string text;
                for (std::size_t at = 0; at < body.size();) {
                    const std::size_t lf = body.find('\n', at);
                    text += body.substr(at, lf - at) + (ends == 1 || (ends == 2 && random() % 2 == 0) ? "\r\n" : "\n");
                    at = lf + 1;
                }
                const std::string input = before + "begin 644 f\n" + text + family.end_of_body + "\nend\nafter\n";
                const std::string where = std::string(family.name) + ", " + c.name + " line " + std::to_string(c.line) + " ends " +
                                          std::to_string(ends);
                for (const std::vector<std::string>& options : family.options) {
                    const bool check_only = checks_only(options);
                    ScratchDir dir;
                    RunResult r = dezarnx(dir, input, options);
                    EXPECT_EQ(r.status, 0) << where;
                    EXPECT_EQ(r.err, "Decoding from in ...\n[2] f\n" + bad + "size " + std::to_string(expected.size()) + " bytes\n")
                        << where << spelled(options);
                    if (check_only) {
                        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"}) << where;
                    } else {
                        EXPECT_TRUE(read_file(dir / "f") == expected) << where;
                    }
                }
            }
        }
    }
}

// Full lines of cells between the end of a section and the next, and after the end line,
// are text: passed through, not decoded.
TEST(DezarnxFullLines, FullLinesOutsideABodyAreText) {
    const std::string a = random_bytes(90000, 33), b = random_bytes(90000, 34), c = random_bytes(9000, 35);
    const std::string chatter = body_of(zarn::type_86, c);
    const std::string input = before + header(zarn::type_86, "f") + "BEGIN\r\n" + body_of(zarn::type_86, a) + "END\r\n" + chatter +
                              "BEGIN\r\n" + body_of(zarn::type_86, b) + trailer(180000) + chatter;
    for (const std::vector<std::string>& options : option_sets) {
        const bool check_only = checks_only(options);
        ScratchDir dir;
        RunResult r = dezarnx(dir, input, options);
        EXPECT_EQ(r.status, 0);
        // 3,334 lines of a from line 4, 334 of chatter, 3,334 of b.
        EXPECT_EQ(r.err, "Decoding from in ...\n[2] f\n[3] BEGIN\n[3338] END\n[3673] BEGIN\n[7008] ``\nsize 180000 bytes\n");
        EXPECT_TRUE(r.out == before + header(zarn::type_86, "f") + "BEGIN\r\nEND\r\n" + chatter + "BEGIN\r\n" + trailer(180000) + chatter);
        if (!check_only) {
            EXPECT_TRUE(read_file(dir / "f") == a + b);
        }
    }
}

}  // namespace
