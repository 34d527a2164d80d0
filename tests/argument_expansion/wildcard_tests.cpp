// Wildcard words against a real directory tree.
#include "expansion_support.hpp"

#include "wildcard.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
using expansion_testing::InScratchDir;
using expansion_testing::split;
using Words = std::vector<std::string>;

void make_dir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0777), 0) << path; }
void make_link(const std::string& target, const std::string& path) {
    // symlink does not check its target, which is what lets a test make the dangling link m.c.
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

class Wildcards : public ::testing::Test {
protected:
    // XARGS is cleared before and after the test, since a NO_SORT left in the environment would
    // change the order of the words.
    void SetUp() override { ::unsetenv("XARGS"); }
    void TearDown() override { ::unsetenv("XARGS"); }
    InScratchDir here;
};

TEST_F(Wildcards, LastComponentTakesRegularFilesKeepingTheirCase) {
    for (const char* f : {"a.c", "B.C", "abc", "a.c.d", ".hidden.c", "x.h"}) write_file(f, "");
    make_dir("d.c");
    make_link("a.c", "l.c");
    make_link("nowhere", "m.c");
    ASSERT_EQ(::mkfifo("f.c", 0666), 0);
    // Case is ignored in matching but counts in sorting: B (0x42) comes before a (0x61). The
    // directory d.c, the fifo f.c and the dangling m.c drop out; l.c leads to a regular file and
    // stays.
    EXPECT_EQ(split("*.c"), Words({"B.C", "a.c", "l.c"}));
    EXPECT_EQ(split("*"), Words({"abc"}));
    // A star does not run over a dot, so a.c.d needs a pattern with three parts, yet abc matches
    // without having a dot.
    EXPECT_EQ(split("*.*"), Words({"B.C", "a.c", "abc", "l.c", "x.h"}));
    EXPECT_EQ(split("*.*.*"), Words({"B.C", "a.c", "a.c.d", "abc", "l.c", "x.h"}));
    EXPECT_EQ(split(".* ?hidden.c"), Words({".*", "?hidden.c"}));
    // a.c comes twice because the two words are expanded separately and duplicates between them
    // are kept.
    EXPECT_EQ(split("[a-b]*.? {a,x}.{c,h}"), Words({"B.C", "a.c", "a.c", "x.h"}));
}

TEST_F(Wildcards, WildcardsInDirectoryComponents) {
    for (const char* d : {"src", "src/sub", "Lib", "empty"}) make_dir(d);
    for (const char* f : {"src/x.c", "src/readme", "src/sub/z.c", "Lib/y.C", "Lib/README", "top.c",
                          "readme", "q"}) {
        write_file(f, "");
    }
    make_link("src", "link");
    EXPECT_EQ(split("*/*.c"), Words({"Lib/y.C", "link/x.c", "src/x.c"}));
    // Behind a wildcard even a plain last component is matched without regard to case and gives
    // the name on disk, README. A directory written before the first wildcard is taken as spelled,
    // so SRC below finds nothing.
    EXPECT_EQ(split("*/readme"), Words({"Lib/README", "link/readme", "src/readme"}));
    EXPECT_EQ(split("s*\\*.c"), Words({"src/x.c"}));
    EXPECT_EQ(split("src/*/*.c"), Words({"src/sub/z.c"}));
    EXPECT_EQ(split("s*/sub/*.c"), Words({"src/sub/z.c"}));
    EXPECT_EQ(split("*/*/*.*"), Words({"link/sub/z.c", "src/sub/z.c"}));
    EXPECT_EQ(split("Lib/*.c SRC/*.c"), Words({"Lib/y.C", "SRC/*.c"}));
    EXPECT_EQ(split("*/ q/*"), Words({"*/", "q/*"}));
    EXPECT_EQ(split("./s?c/x.c"), Words({"./src/x.c"}));
}

TEST_F(Wildcards, EachWordSortedOnItsOwn) {
    for (const char* f : {"c1.txt", "a1.txt", "b1.txt", "b2.txt", "a.c", "z.c"}) write_file(f, "");
    EXPECT_EQ(split("*.txt a.c"), Words({"a1.txt", "b1.txt", "b2.txt", "c1.txt", "a.c"}));
    // a.c precedes a1.txt because the dot (0x2E) sorts below the digit 1 (0x31).
    EXPECT_EQ(split("b*.* a*.*"), Words({"b1.txt", "b2.txt", "a.c", "a1.txt"}));
    EXPECT_EQ(split("z*.c *.none b*"), Words({"z.c", "*.none", "b*"}));
}

// The names of a directory in the order the directory lists them.
Words listing_order(const char* suffix) {
    Words names;
    DIR* d = ::opendir(".");
    while (const dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // The suffix has to be four bytes long, as the 4 is fixed here; a name that is the suffix
        // alone is left out.
        if (n.size() > 4 && n.compare(n.size() - 4, 4, suffix) == 0) names.push_back(n);
    }
    ::closedir(d);
    return names;
}

TEST_F(Wildcards, NoSortKeepsTheListingOrder) {
    for (int i = 0; i < 40; ++i) write_file(std::to_string(i) += ".txt", "");
    Words sorted = listing_order(".txt");
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(split("*.txt"), sorted);
    ::setenv("XARGS", "no_sort", 1);
    EXPECT_EQ(split("*.txt"), sorted);
    ::setenv("XARGS", "keep,NO_SORT,x", 1);
    // This holds only while the directory stays unchanged between the two listings, so no file may
    // be made in between.
    EXPECT_EQ(split("*.txt"), listing_order(".txt"));
}

TEST_F(Wildcards, QuotedWildcardsAndBlanks) {
    for (const char* f : {"a b1", "a b2", "ab"}) write_file(f, "");
    EXPECT_EQ(split("'*' \\{a*} \"a b\"*"), Words({"*", "{a*}", "a b1", "a b2"}));
}

TEST_F(Wildcards, MalformedPatterns) {
    for (const char* f : {"abc", "b"}) write_file(f, "");
    EXPECT_EQ(split("[abc {a,b"), Words({"[abc", "{a,b"}));
    struct Case { std::string pattern; int result; };
    for (const Case& c : {Case{"[abc", -1}, Case{"x[abc", 0}, Case{"\x7F" "ab,a.}", -1},
                          Case{"*/[", 0}, Case{"b[", 0}}) {
        std::string pattern = c.pattern;
        xargs::ArgumentVector vector{static_cast<char**>(xargs::xargs_alloc(sizeof(char*))), 0, 1};
        // The pattern is handed over as a writable buffer, so the next check makes sure that its
        // bytes are the same after the call.
        EXPECT_EQ(xargs::expand_wildcard(pattern.data(), vector), c.result) << c.pattern;
        EXPECT_EQ(pattern, c.pattern);
        EXPECT_EQ(vector.count, 0);
        std::free(vector.entries);
    }
}

TEST_F(Wildcards, PathsLongerThanThePatternAllows) {
    const std::string a(200, 'a'), b(200, 'b');
    make_dir(a);
    make_dir(a + "/" + b);
    write_file(a + "/" + b + "/" + std::string(200, 'c') + ".c", "");
    // A pattern of 7 bytes grows to a path of 200 + 1 + 200 + 1 + 202 = 604 bytes.
    EXPECT_EQ(split("*/*/*.c"), Words({a + "/" + b + "/" + std::string(200, 'c') + ".c"}));
}

TEST_F(Wildcards, ManyMatchesGrowTheVector) {
    Words expected;
    for (int i = 0; i < 300; ++i) {
        std::string name = "n";
        // Starting at 1000 gives each number four digits, so the sorted order is also the order of
        // the loop.
        name += std::to_string(1000 + i);
        write_file(name, "");
        expected.push_back(name);
    }
    Words words = split("x n* y");
    ASSERT_EQ(words.size(), 302u);
    EXPECT_EQ(words.front(), "x");
    EXPECT_EQ(words.back(), "y");
    EXPECT_EQ(Words(words.begin() + 1, words.end() - 1), expected);
}

}  // namespace
