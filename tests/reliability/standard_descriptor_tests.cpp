// Programs started with standard input, output or error closed: nothing they write to a
// closed stream may land in a file they open.
#include "programs.hpp"
#include "reliability_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testing_support;

TEST(StandardDescriptors, AClosedOneNeverBecomesAFileOfTheRun) {
    const std::string bytes = random_bytes(100000, 7);
    const std::string text = reliability::encode({{"-86~", "f.bin", bytes}});
    // The file names in argv are relative, since each run has the scratch directory as its working
    // directory. With text_on_stdin the encoded text comes through descriptor 0 instead.
    struct Case { const char* what; std::vector<std::string> argv; bool text_on_stdin; };
    const Case cases[] = {
        {"enzarn", {enzarn_path, "f.bin"}, false},
        {"dezarn", {dezarn_path, "in.zt"}, false},
        {"dezarnx reading a file", {dezarnx_path, "in.zt"}, false},
        {"dezarnx reading standard input", {dezarnx_path}, true},
    };
    for (const Case& c : cases) {
        for (int closed : {0, 1, 2}) {
            // Closing descriptor 0 would take away the very input this case decodes.
            if (c.text_on_stdin && closed == 0) continue;
            const std::string where = std::string(c.what) + ", descriptor " + std::to_string(closed) + " closed";
            ScratchDir dir;
            const bool encoding = c.argv[0] == enzarn_path;
            // The encoder finds f.bin ready and must leave it as it was; the decoders find the
            // text and must create f.bin. One comparison of f.bin below thus serves both.
            write_file(dir / (encoding ? "f.bin" : "in.zt"), encoding ? bytes : text);
            RunOptions options;
            options.cwd = dir.path();
            options.closed = {closed};
            if (c.text_on_stdin) options.stdin_path = dir / "in.zt";
            RunResult r = run(c.argv, options);
            EXPECT_EQ(r.status, 0) << where << "\n" << r.err;
            EXPECT_TRUE(read_file(dir / "f.bin") == bytes) << where;
            // With descriptor 1 closed there is no encoded text to compare.
            if (encoding && closed != 1) {
                EXPECT_TRUE(r.out == text) << where;
            }
        }
    }
}

}  // namespace
