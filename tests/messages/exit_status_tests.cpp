// What a script learns from the three programs: for each kind of failure, the exit status,
// and which files stay or go. The programs go on after a failure as far as they can; only
// the status at the end tells it.
#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sys/stat.h>

namespace {

using namespace testing_support;

// The run's directory before it: each name with its bytes; a name ending in '/' is a
// directory.
using Files = std::map<std::string, std::string>;

// One run of one program: the directory it starts from, its arguments, and the status and
// directory contents it must end with. The last two fields have defaults, so most rows stop after
// the list of names.
struct Row {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    Files before;
    int status;
    // Compared whole and in order with the listing, so a file too many fails a row just as a
    // missing one does. A directory stands here without the '/' it has in before: "d/" there, "d"
    // here.
    std::vector<std::string> after;  // what the directory holds after the run
    // Looked for anywhere in standard output. Left empty it is found in any output, so such a row
    // checks nothing about what was printed.
    std::string out = {};            // text standard output holds (the header of a file encoded)
    bool output_full = false;        // standard output on /dev/full
};

TEST(ExitStatus, OfEachProgramForEachKindOfFailure) {
    const std::string abc = "abc";
    // The header is what enzarn must write for a.bin when no mode is chosen. The row with "-24"
    // expects it too, which shows that the mistyped switch did not change the mode.
    const std::string good = zarn_text(86, "a.bin", abc), a_header = "begin 86~ a.bin\r\n";
    // Three bytes in the body against a size line of 4. Both decoders keep a.bin, but dezarn ends
    // with 1 and dezarnx with 4.
    const std::string wrong_size = header(86, "a.bin") + body_of(86, abc) + "``\r\nend\r\nsize 4\r\n";
    // Only the word "end" is spoiled here; the size line still agrees with the three bytes, and
    // dezarn ends with 0.
    const std::string wrong_footer = header(86, "a.bin") + body_of(86, abc) + "``\r\nand\r\nsize 3\r\n";
    // The body of cut has no footer before the header of b.bin comes. The row expects cut to be
    // gone, b.bin to be decoded all the same, and the status to be 1.
    const std::string broken_off = header(86, "cut") + body_of(86, abc) + zarn_text(24, "b.bin", abc);
    // A uuencoded file with a header and one line of data, then nothing: no "`" line and no end.
    // dezarnx keeps cut only with -k, and the status is 4 either way.
    const std::string unfinished = "begin 644 cut\n" + uu_line(abc) + "\n";
    // The first line has the shape of a header, the word begin, a number and a name, though it is
    // plain text. Neither decoder may count it as damage, so its rows expect 0, even where -k
    // leaves minutes_ behind.
    const std::string prose = "begin 10 minutes early\nwe meet at noon\n";
    // The CRC-32 of "abc" is 352441c2; the same size with another checksum.
    const std::string checked = header(86, "a.bin") + body_of(86, abc) + "``\r\nend\r\nsize 3 crc32 352441c2\r\n";
    // The size agrees, so the checksum alone can give this file away.
    const std::string bad_checksum = header(86, "a.bin") + body_of(86, abc) + "``\r\nend\r\nsize 3 crc32 00000000\r\n";
    // The rows stand in groups by program, since the same failure has different numbers. A missing
    // input is 1 for enzarn and dezarn but 2 for dezarnx, which also has 1 for a wrong switch, 3
    // for an output it cannot write and 4 for damage. The last row has both 2 and 4 to choose from
    // and expects 2. A row called "the same" takes its meaning from the rows above it.
    const std::vector<Row> rows = {
        {"every file whole", enzarn_path, {"a.bin"}, {{"a.bin", abc}}, 0, {"a.bin"}, a_header},
        {"a missing file", enzarn_path, {"missing", "a.bin"}, {{"a.bin", abc}}, 1, {"a.bin"}, a_header},
        {"a directory", enzarn_path, {"d", "a.bin"}, {{"a.bin", abc}, {"d/", ""}}, 1, {"a.bin", "d"}, a_header},
        {"a switch typo is a missing file; the file after it is 86~", enzarn_path, {"-24", "a.bin"},
         {{"a.bin", abc}}, 1, {"a.bin"}, a_header},
        {"an unwritable output", enzarn_path, {"a.bin"}, {{"a.bin", abc}}, 1, {"a.bin"}, "", true},
        {"switches only", enzarn_path, {"-24~"}, {}, 0, {}},
        {"a wrong long switch: nothing is written", enzarn_path, {"a.bin", "--parts=0", "a.bin"}, {{"a.bin", abc}}, 1,
         {"a.bin"}},
        {"parts too small for a line", enzarn_path, {"--parts=10", "a.bin"}, {{"a.bin", abc}}, 1, {"a.bin"}},
        {"an output file that exists is kept", enzarn_path, {"--output=out", "a.bin"},
         {{"a.bin", abc}, {"out/", ""}, {"out/a.bin.zt", "mine"}}, 1, {"a.bin", "out"}},
        {"parts as files, a checksum, mail", enzarn_path, {"--output=.", "--parts=1k", "--checksum", "--mail", "a.bin"},
         {{"a.bin", abc}}, 0, {"a.bin", "a.bin.zt.eml"}},

        {"every file whole", dezarn_path, {"in"}, {{"in", good}}, 0, {"a.bin", "in"}, "a.bin\n"},
        {"a missing file", dezarn_path, {"missing"}, {}, 1, {}},
        {"a directory", dezarn_path, {"d"}, {{"d/", ""}}, 1, {"d"}},
        {"a switch typo is a missing file", dezarn_path, {"--hlep"}, {{"in", good}}, 1, {"in"}},
        {"an unwritable output: the file is passed over", dezarn_path, {"in"},
         {{"in", zarn_text(86, "nodir/x", abc) + good}}, 1, {"a.bin", "in"}},
        {"a size mismatch: the file stays", dezarn_path, {"in"}, {{"in", wrong_size}}, 1, {"a.bin", "in"}},
        {"a deleted unfinished file", dezarn_path, {"in"}, {{"in", broken_off}}, 1, {"b.bin", "in"}},
        {"a wrong footer alone", dezarn_path, {"in"}, {{"in", wrong_footer}}, 0, {"a.bin", "in"}},
        {"a checksum that agrees", dezarn_path, {"in"}, {{"in", checked}}, 0, {"a.bin", "in"}},
        {"a checksum that differs: the file stays", dezarn_path, {"in"}, {{"in", bad_checksum}}, 1, {"a.bin", "in"}},
        {"no zarn text at all", dezarn_path, {"in"}, {{"in", prose}}, 0, {"in"}},
        {"the input ends inside a body: no file is left under its name", dezarn_path, {"in"},
         {{"in", header(86, "cut") + body_of(86, abc)}}, 1, {"in"}},

        {"every file whole", dezarnx_path, {"in"}, {{"in", good}}, 0, {"a.bin", "in"}},
        {"a missing file", dezarnx_path, {"missing"}, {}, 2, {}},
        {"a directory", dezarnx_path, {"d"}, {{"d/", ""}}, 2, {"d"}},
        {"a switch typo", dezarnx_path, {"-x", "in"}, {{"in", good}}, 1, {"in"}},
        {"an unwritable output", dezarnx_path, {"-O", "plain/out", "in"}, {{"in", good}, {"plain", ""}}, 3,
         {"in", "plain"}},
        {"a size mismatch", dezarnx_path, {"in"}, {{"in", wrong_size}}, 4, {"a.bin", "in"}},
        {"the same with -n", dezarnx_path, {"-n", "in"}, {{"in", wrong_size}}, 4, {"in"}},
        {"a checksum that differs", dezarnx_path, {"in"}, {{"in", bad_checksum}}, 4, {"a.bin", "in"}},
        {"the same with -n", dezarnx_path, {"-n", "in"}, {{"in", bad_checksum}}, 4, {"in"}},
        {"a checksum that agrees", dezarnx_path, {"in"}, {{"in", checked}}, 0, {"a.bin", "in"}},
        {"a deleted unfinished file", dezarnx_path, {"in"}, {{"in", unfinished}}, 4, {"in"}},
        {"the same with -n", dezarnx_path, {"-n", "in"}, {{"in", unfinished}}, 4, {"in"}},
        {"the same kept with -k", dezarnx_path, {"-k", "in"}, {{"in", unfinished}}, 4, {"cut", "in"}},
        {"a new header before end", dezarnx_path, {"in"}, {{"in", unfinished + good}}, 4, {"a.bin", "in"}},
        {"a header of prose before a file is no damage", dezarnx_path, {"in"}, {{"in", prose + good}}, 0,
         {"a.bin", "in"}},
        {"nor at the end, kept with -k", dezarnx_path, {"-k", "in"}, {{"in", good + prose}}, 0,
         {"a.bin", "in", "minutes_"}},
        {"an input that cannot be opened wins over damage", dezarnx_path, {"in", "missing"},
         {{"in", wrong_size}}, 2, {"a.bin", "in"}},
    };
    for (const Row& row : rows) {
        // Rows of different programs share descriptions, so the program's name goes in front. The
        // path must hold a '/', as strrchr gives null without one.
        const std::string where = std::string(std::strrchr(row.program, '/') + 1) + ", " + row.what;
        ScratchDir dir;
        // The map hands out names in sorted order, so "out/" comes before "out/a.bin.zt" and the
        // directory is there when the file in it is written.
        for (const auto& [name, bytes] : row.before) {
            if (name.ends_with('/')) ::mkdir((dir / name).c_str(), 0777);
            else write_file(dir / name, bytes);
        }
        std::vector<std::string> argv = {row.program};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        RunOptions options;
        options.cwd = dir.path();
        // Every write to /dev/full fails with ENOSPC, which stands in for a full disk.
        if (row.output_full) options.stdout_path = "/dev/full";
        RunResult r = run(argv, options);
        // EXPECT, not ASSERT: a row that fails leaves the rest of its checks and the later rows to
        // run.
        EXPECT_EQ(r.status, row.status) << where << "\n" << r.err;
        EXPECT_EQ(list_dir(dir.path()), row.after) << where;
        EXPECT_NE(r.out.find(row.out), std::string::npos) << where;
    }
}

}  // namespace
