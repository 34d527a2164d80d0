// enzarn and dezarn with less memory than they need. Under a small enough limit they
// cannot even start; above it each says it has no memory, with status 1, before it
// writes anything; and from some limit on it runs as usual. Never an abort or a crash
// once it has started, never an output emptied.
#include "decoder_messages.hpp"
#include "encoder_messages.hpp"
#include "reliability_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

using namespace testing_support;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
constexpr bool address_sanitizer = __has_feature(address_sanitizer);
#else
constexpr bool address_sanitizer = false;
#endif

TEST(MemoryShortage, EachProgramSaysSoBeforeItWritesAnything) {
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory: no address space limit fits";
    ScratchDir dir;
    // A name too long to be kept without an allocation, and a file of that name that a
    // failing dezarn must leave as it is.
    const std::string name = "a name longer than any short string.bin";
    const std::string bytes = random_bytes(5000, 3);
    const std::string text = reliability::encode({{"-86~", name, bytes}});
    write_file(dir / name, bytes);
    write_file(dir / "in.zt", text);
    ::mkdir((dir / "work").c_str(), 0777);
    struct Program {
        std::vector<std::string> argv;
        std::string cwd, out_of_memory;
    };
    for (const Program& p : {Program{{enzarn_path, name}, dir.path(), enzarn::out_of_memory.shift_jis},
                             Program{{dezarn_path, dir / "in.zt"}, dir / "work", dezarn::out_of_memory.shift_jis}}) {
        bool said_so = false, completed = false;
        for (long kib = 1024; kib <= 65536 && !completed; kib += 32) {
            const std::string where = p.argv[0] + " in " + std::to_string(kib) + " KiB";
            write_file(dir / ("work/" + name), "keep");
            RunOptions limited;
            limited.cwd = p.cwd;
            limited.address_space_limit = kib * 1024;
            RunResult r = run(p.argv, limited);
            if (!said_so && (r.status == 127 || r.signal == SIGSEGV)) {
                // The kernel, the loader or the C library could not set the program up.
                EXPECT_EQ(r.out, "") << where;
                continue;
            }
            ASSERT_EQ(r.signal, 0) << where << "\n" << r.err;
            const bool encoding = p.argv[0] == enzarn_path;
            if (r.status == 1) {
                said_so = true;
                EXPECT_EQ(r.err, p.out_of_memory) << where;
                EXPECT_EQ(r.out, "") << where;
                EXPECT_EQ(read_file(dir / ("work/" + name)), "keep") << where;
                continue;
            }
            completed = true;
            EXPECT_EQ(r.status, 0) << where << "\n" << r.err;
            EXPECT_TRUE(encoding ? r.out == text : read_file(dir / ("work/" + name)) == bytes) << where;
        }
        EXPECT_TRUE(said_so) << p.argv[0];
        EXPECT_TRUE(completed) << p.argv[0];
    }
}

}  // namespace
