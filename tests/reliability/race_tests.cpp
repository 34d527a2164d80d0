// Programs that run while someone who shares their directory swaps a directory of the
// path they write for a link out of it: nothing outside may be created, changed or
// removed, whichever of the two a step meets.
#include "link_swapper.hpp"
#include "reliability_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testing_support;

// root/c is where the program runs; c/sub is a directory and c/lnk a link to root/v,
// which holds the victim.
struct SwappedTree {
    ScratchDir root;
    SwappedTree() {
        for (const char* d : {"c", "c/sub", "v"}) ::mkdir((root / d).c_str(), 0777);
        write_file(root / "v/x.txt", "victim\n");
        if (::symlink("../v", (root / "c/lnk").c_str()) != 0) throw std::runtime_error("symlink failed");
    }
};

// dezarn makes sub/x.txt, then a new header breaks its body off and it is removed; the
// removal goes to the directory the file was made in, never through the link.
TEST(Races, DezarnRemovesABrokenFileWhereItMadeIt) {
    SwappedTree tree;
    const std::string first = reliability::encode({{"-86~", "x.txt", random_bytes(3000, 1)}});
    const std::string cut = "begin 86~ sub/x.txt\r\n" + first.substr(first.find("\r\n") + 2, 1000) + "\r\n";
    write_file(tree.root / "in.zt", cut + reliability::encode({{"-24~", "y.txt", "why"}}));
    const reliability::Tree victim = reliability::snapshot(tree.root / "v");
    {
        reliability::LinkSwapper swapper(tree.root / "c/sub", tree.root / "c/lnk");
        for (int round = 0; round < 200; ++round) {
            RunResult r = reliability::run_in(tree.root / "c", dezarn_path, {tree.root / "in.zt"});
            ASSERT_EQ(r.out, "sub/x.txt\ny.txt\n") << "round " << round;
            ASSERT_EQ(reliability::snapshot(tree.root / "v"), victim) << "round " << round;
        }
        EXPECT_GT(swapper.swaps(), 200);
    }
    EXPECT_EQ(list_dir(tree.root.path()), (std::vector<std::string>{"c", "in.zt", "v"}));
    EXPECT_EQ(list_dir(tree.root / "c"), (std::vector<std::string>{"lnk", "sub", "y.txt"}));
    EXPECT_TRUE(list_dir(tree.root / "c/sub").empty());
}

}  // namespace
