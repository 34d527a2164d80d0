// Bodies of many full lines, which dezarn decodes straight from its input buffer many lines
// at a time: the same files and messages as line by line, whatever the line ends, and a
// refused cell reported where the line rule meets it, also in a line that the buffer
// cuts in two.
#include "decoder.hpp"
#include "decoder_support.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

namespace {

using namespace decoder_testing;
using namespace testing_support;

// On a terminal, standard error shows the progress display too: how far a body got.
RunResult dezarn(const ScratchDir& dir, const std::string& input, bool on_terminal = false) {
    write_file(dir / "in", input);
    ::mkdir((dir / "work").c_str(), 0777);
    RunOptions options;
    options.cwd = dir / "work";
    if (on_terminal) options.on_terminal = {2};
    return run({dezarn_path, dir / "in"}, options);
}

const std::size_t size = 200000;  // 11,112 lines of pairs, 7,408 of groups: many input buffers

TEST(DezarnFullLines, EveryLineEndGivesTheFileBack) {
    std::mt19937 random(7);
    const std::string bytes = random_bytes(size, 11);
    // decoded(size), spelled out: g++ 12 warns falsely (-Wrestrict) where it is inlined here.
    const std::string whole = " " + std::to_string(size) + " bytes.\n";
    for (std::int16_t type : {zarn::type_4649, zarn::type_86, zarn::type_24}) {
        for (int ends = 0; ends < 3; ++ends) {
            // All CR LF, all LF, or either by chance line by line.
            auto end = [&](std::size_t) { return ends == 0 || (ends == 2 && random() % 2 == 0); };
            ScratchDir dir;
            RunResult r = dezarn(dir, header(type, "f") + body_with_ends(type, bytes, end) + trailer(size));
            EXPECT_EQ(r.status, 0) << type << " " << ends;
            EXPECT_EQ(r.err, whole) << type << " " << ends;
            EXPECT_TRUE(read_file(dir / "work/f") == bytes) << type << " " << ends;
        }
    }
}

TEST(DezarnFullLines, ARefusedCellIsReportedWhereTheLineRuleMeetsIt) {
    const std::string bytes = random_bytes(size, 12);
    struct Place { std::size_t line, cell; };
    // The first and the last line; lines around the end of the first input buffer
    // (65,536 bytes hold 885.6 lines of CR LF); the first, a middle and the last cell.
    const std::vector<Place> places = {{0, 0}, {0, 35}, {884, 17}, {885, 0}, {885, 20}, {885, 35}, {886, 1},
                                       {3000, 31}, {3000, 32}, {4000, 35}};
    for (std::int16_t type : {zarn::type_4649, zarn::type_86, zarn::type_24}) {
        const bool groups = type == zarn::type_86;
        const std::size_t line_bytes = groups ? 27 : 18;
        const std::vector<std::string> refused = type == zarn::type_24 ? std::vector<std::string>{kanji(33), "xy"}
                                                                       : std::vector<std::string>{kana(5), kanji(64), "xy"};
        for (const Place& at : places) {
            for (const std::string& pair : refused) {
                std::string body = body_of(type, bytes);
                body.replace(at.line * 74 + 2 * at.cell, 2, pair);
                ScratchDir dir;
                RunResult r = dezarn(dir, header(type, "f") + body + trailer(size) + zarn_text(type, "g", "ok"), true);
                const std::string where = std::to_string(type) + " line " + std::to_string(at.line) + " cell " + std::to_string(at.cell);
                // The first file was lost on the way, in part or whole.
                EXPECT_EQ(r.status, 1) << where;
                if (at.cell == 0) {
                    // A line that begins with no cell is no body line: passed over.
                    EXPECT_EQ(r.out, "f\ng\n");
                    EXPECT_TRUE(without_input_share(r.terminal) == progress(size - line_bytes) + erase + message(dezarn::size_differs, static_cast<unsigned long>(size),
                                                     static_cast<unsigned long>(size - line_bytes)) +
                                             erase + decoded(2)) << where;
                    EXPECT_TRUE(read_file(dir / "work/f") == bytes.substr(0, at.line * line_bytes) + bytes.substr((at.line + 1) * line_bytes)) << where;
                    continue;
                }
                const std::size_t before = at.line * line_bytes + (groups ? at.cell / 4 * 3 : at.cell / 2);
                EXPECT_EQ(r.out, "f\ng\n");
                EXPECT_TRUE(without_input_share(r.terminal) == progress(before) + message(dezarn::unreadable_char, pair.c_str()) + erase +
                                              message(dezarn::text_broken_off) + erase + decoded(2)) << where;
                EXPECT_EQ(list_dir(dir / "work"), std::vector<std::string>{"g"});
            }
        }
    }
}

}  // namespace
