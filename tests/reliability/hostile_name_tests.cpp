// Header names chosen to do harm: absolute paths, ".." anywhere, Shift-JIS characters
// whose second byte is a separator, names too long for a line or a path, control bytes,
// and names of files, directories and links that are already there. The whole tree is
// compared before and after each run: nothing changes outside the directory the program
// writes in, dezarnx never changes anything that was there, and dezarn changes only a
// file it was named, in place.
#include "decoder_messages.hpp"
#include "reliability_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testing_support;
using reliability::Tree;

// root/work is where the program runs; root/outside must never change.
void lay_out(const ScratchDir& root) {
    for (const char* d : {"work", "work/dir", "work/out", "outside", "outside/sub"}) ::mkdir((root / d).c_str(), 0777);
    write_file(root / "work/existing.txt", "keep me\n");
    write_file(root / "work/EXISTING.000", "keep me too\n");
    write_file(root / "work/dir/inner.txt", "inner\n");
    write_file(root / "work/not_a_dir", "a file where a directory may be asked for\n");
    write_file(root / "outside/victim.txt", "victim\n");
    ASSERT_EQ(::symlink("../outside", (root / "work/link_dir").c_str()), 0);
    ASSERT_EQ(::symlink("../outside/victim.txt", (root / "work/link_file.txt").c_str()), 0);
    ASSERT_EQ(::symlink("../outside/nothing.txt", (root / "work/dangling.txt").c_str()), 0);
    ASSERT_EQ(::symlink("existing.txt", (root / "work/inner_link.txt").c_str()), 0);
    ::mkfifo((root / "work/fifo").c_str(), 0666);
}

const std::vector<std::string>& hostile_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {
            // Absolute paths and drives.
            "/etc/passwd", "/tmp/zarn-hostile", "//x", "\\x", "\\\\server\\share\\x", "C:\\x", "C:x", "C:/x",
            // ".." in every position.
            "..", "../x", "../../x", "..\\x", "x/..", "x/../..", "x/../../y", "./../x", "dir/../../x", "dir/..",
            "..//x", "x\\..\\..\\y", ".../x", "... ", "a/../b/../../c", "../outside/victim.txt",
            // Dots.
            ".", "./", "./x", ".x",
            // Shift-JIS: a trail byte 5C is no separator; a lead byte before '/' stands alone.
            "\x83\x5C", "\x83\x5C..\x83\x5C..\x83\x5Cx", "..\x83\x5C/x", "\x95\x5C/../x", "\x83\x5C\\..\\x",
            "\x83/../x", "\x83/..", "a\x81/../../x", "\x81\\..\\..\\x",
            // Control bytes.
            "a\x01" "b", "\x1B[31mred", "tab\tx", "cr\rx", "del\x7F",
            // What is already there.
            "existing.txt", "EXISTING.TXT", "existing.000", "dir", "dir/inner.txt", "not_a_dir/x", "link_dir",
            "link_dir/x", "link_dir/victim.txt", "link_file.txt", "dangling.txt", "inner_link.txt",
            "link_dir/../x", "dir/", "out/", "fifo",
        };
        // Long names: a whole line's worth, more than a path buffer, and deep paths.
        n.push_back(std::string(240, 'a'));
        n.push_back(std::string(255, 'b'));
        n.push_back(std::string(300, 'c'));
        std::string deep;
        for (int i = 0; i < 80; ++i) deep += "d/";
        n.push_back(deep + "x");
        std::string up;
        for (int i = 0; i < 60; ++i) up += "../";
        n.push_back(up + "x");
        return n;
    }();
    return names;
}

std::string shown(const std::string& name) {
    std::string s;
    for (char byte : name) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 0x20 && c < 0x7F) s += static_cast<char>(c);
        else s += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    }
    return s.size() > 60 ? s.substr(0, 60) + "..." : s;
}

// What a run may make: new entries below work only, no links, and its files hold the
// payload (or, for dezarnx, nothing when the file was abandoned: it is then gone).
void check_new_entries(const Tree& before, const Tree& after, const std::string& payload, const std::string& where) {
    for (const auto& [path, what] : after) {
        if (before.contains(path)) continue;
        EXPECT_TRUE(path.starts_with("/work/")) << where << ": made " << shown(path);
        EXPECT_FALSE(what.starts_with("link:")) << where << ": made a link " << shown(path);
        if (what.starts_with("file:")) {
            EXPECT_TRUE(what == "file:" + payload) << where << ": " << shown(path) << " holds other bytes";
        }
    }
}

TEST(HostileNames, DezarnxChangesNothingThatWasThereAndWritesOnlyBelowItsDirectory) {
    // Every directory of the name stripped, none stripped, and one with an output directory.
    const std::vector<std::vector<std::string>> option_sets = {{}, {"-p", "0"}, {"-p", "1", "-U", "-O", "out"}};
    const std::string payload = "payload\n";
    const std::string text = reliability::encode({{"-4649", "p", payload}});
    for (const std::vector<std::string>& options : option_sets) {
        for (const std::string& name : hostile_names()) {
            ScratchDir root;
            lay_out(root);
            write_file(root / "in", "text\n" + std::string(text).replace(11, 1, name));
            const Tree before = reliability::snapshot(root.path());
            std::vector<std::string> args = options;
            args.push_back("../in");
            RunResult r = reliability::run_in(root / "work", dezarnx_path, args);
            const Tree after = reliability::snapshot(root.path());
            const std::string where = "dezarnx " + (options.empty() ? std::string("") : options[1] + " ") + shown(name);
            EXPECT_TRUE(r.status == 0 || r.status == 3) << where << ": status " << r.status;
            for (const auto& [path, what] : before) {
                EXPECT_TRUE(after.contains(path) && after.at(path) == what) << where << ": changed " << shown(path);
            }
            check_new_entries(before, after, payload, where);
        }
    }
}

TEST(HostileNames, DezarnWritesOnlyInItsDirectoryAndNeverThroughALink) {
    const std::string payload = "payload\n";
    const std::string text = reliability::encode({{"-86~", "p", payload}});
    for (const std::string& name : hostile_names()) {
        ScratchDir root;
        lay_out(root);
        write_file(root / "in", std::string(text).replace(10, 1, name));
        const Tree before = reliability::snapshot(root.path());
        RunResult r = reliability::run_in(root / "work", dezarn_path, {root / "in"});
        const Tree after = reliability::snapshot(root.path());
        const std::string where = "dezarn " + shown(name);
        // A name refused is a file lost, and the status says so; after a system call that
        // failed, the message says why.
        char refused_text[8192];
        std::snprintf(refused_text, sizeof refused_text, dezarn::cannot_write.shift_jis, name.c_str());
        const std::string refused(refused_text, std::strlen(refused_text) - 1);
        const bool was_refused = r.err.starts_with(refused) && r.err.ends_with("\n") &&
                                 (r.err.size() == refused.size() + 1 || r.err.compare(refused.size(), 2, " (") == 0);
        EXPECT_TRUE(was_refused || r.err == " 8 bytes.\n") << where << ": " << shown(r.err);
        EXPECT_EQ(r.status, was_refused ? 1 : 0) << where;
        EXPECT_EQ(r.out, name + "\n") << where;
        // The one change allowed to what was there: a regular file of the name itself,
        // overwritten in place.
        for (const auto& [path, what] : before) {
            bool named = path == "/work/" + name && what.starts_with("file:");
            EXPECT_TRUE(after.contains(path) && (after.at(path) == what || (named && after.at(path) == "file:" + payload)))
                << where << ": changed " << shown(path);
        }
        check_new_entries(before, after, payload, where);
    }
}

}  // namespace
