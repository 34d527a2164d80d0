// The run's index of name families against the walk on disk that it stands in for: the
// same names, the same removals and the same files left, step by step, whatever stood in
// the family before, came meanwhile or went.
#include "name_families.hpp"
#include "output_scratch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace dezarnx;
using output_testing::InScratchDir;
using testing_support::list_dir;
using testing_support::read_file;
using testing_support::write_file;

// A step: "pre NAME BYTES" (a file there before), "other NAME BYTES" (made by someone else
// between two outputs), "new HEADER BYTES" (an output written and closed, then its
// duplicate check), "cut HEADER BYTES" (an output given up), "many N" (N files there
// before: a.txt, a.000 ... of distinct bytes; "many_ N" the same with an underscore in front),
// "reserved NAME" (a reservation its run left).
using Steps = std::vector<std::string>;

std::string run_steps(const Steps& steps, bool long_names, NameFamilies* families) {
    InScratchDir here;
    here.rules.long_names = long_names;
    std::string log;
    for (const std::string& step : steps) {
        const std::size_t space = step.find(' ');
        const std::string verb = step.substr(0, space);
        const std::string rest = step.substr(space + 1);
        const std::size_t second = rest.find(' ');
        const std::string name = rest.substr(0, second);
        const std::string bytes = second == std::string::npos ? "" : rest.substr(second + 1);
        if (verb == "pre" || verb == "other") {
            write_file(name, bytes);
        } else if (verb == "reserved") {
            write_file(name, "");
            EXPECT_EQ(::chmod(name.c_str(), 01400), 0);
        } else if (verb == "many" || verb == "many_") {
            const int n = std::stoi(name);
            const std::string base = verb == "many" ? "a" : "_a";
            for (int i = -1; i < n - 1; ++i) {
                char numbered[32];
                std::snprintf(numbered, sizeof numbered, long_names ? "%s.%03d.txt" : "%s.%03d", base.c_str(), i);
                write_file(i < 0 ? base + ".txt" : numbered, std::to_string(i));
            }
        } else {
            OutputPlace place = here.place();
            place.families = families;
            const OutputReport report = open_output(here.output, name.c_str(), place);
            log += step + ":" + output_testing::shown(report);
            if (report.failure) {
                log += " failed: " + report.failure.object + "\n";
                continue;
            }
            EXPECT_TRUE(here.output.write(bytes.data(), bytes.size()) && here.output.flush());
            if (verb == "cut") {
                here.output.discard();
                continue;
            }
            EXPECT_TRUE(here.output.close());
            if (const std::optional<std::string> earlier = drop_if_duplicate(here.output, place))
                log += "  copy of " + *earlier + "\n";
        }
    }
    for (const std::string& file : list_dir(".")) log += file + "=" + read_file(file) + "\n";
    return log;
}

TEST(NameFamilies, TheSameNamesAndRemovalsAsTheWalk) {
    struct Case {
        const char* what;
        bool long_names;
        Steps steps;
        std::vector<std::string> expected;  // the names the walk itself gives, left at the end
    };
    const Case cases[] = {
        {"gaps before the run", false,
         {"pre a.txt 0", "pre a.001 1", "pre a.003 3", "new a.txt A", "new a.txt B", "new a.txt C", "new a.txt D"},
         {"a.000", "a.001", "a.002", "a.003", "a.004", "a.005", "a.txt"}},
        {"copies removed, their names taken again", false,
         {"new a.txt same", "new a.txt same", "new a.txt other", "new a.txt same", "new a.txt other", "new a.txt new"},
         {"a.000", "a.001", "a.txt"}},
        {"files made by others meanwhile", false,
         {"new a.txt A", "other a.000 X", "new a.txt B", "other a.002 Y", "new a.txt C", "new a.txt X"},
         {"a.000", "a.001", "a.002", "a.003", "a.txt"}},
        {"a file given up frees its name", false,
         {"new a.txt A", "new a.txt B", "cut a.txt C", "new a.txt D", "cut a.txt E", "cut a.txt F", "new a.txt G"},
         {"a.000", "a.001", "a.002", "a.txt"}},
        {"same size, other bytes, and the earliest copy named", false,
         {"pre a.txt 12", "pre a.000 34", "pre a.001 34", "new a.txt 56", "new a.txt 34", "new a.txt 12"},
         {"a.000", "a.001", "a.002", "a.txt"}},
        {"a copy made by another meanwhile", false,
         {"new a.txt A", "other a.000 B", "new a.txt B", "new a.txt A"},
         {"a.000", "a.txt"}},
        {"a reservation left over", false,
         {"pre a.txt 0", "reserved a.000", "new a.txt A", "new a.txt B"},
         {"a.000", "a.001", "a.txt"}},
        {"the 8.3 family full: the underscore variant", false,
         {"many 1001", "new a.txt A", "new a.txt B", "new a.txt A"},
         {}},
        {"the 8.3 family and its underscore variant all taken", false,
         {"many 1001", "many_ 1001", "new a.txt A", "new a.txt B"},
         {}},
        {"long names go on past .999", true,
         {"many 1001", "new a.txt A", "new a.txt B", "new a.txt A"},
         {}},
        {"other names in other families", false,
         {"new a.txt A", "new b.txt A", "new a.txt B", "new b.txt B", "new sub/a.txt A", "new a.txt A"},
         {"a.000", "a.txt", "b.000", "b.txt"}},
    };
    for (const Case& c : cases) {
        NameFamilies families;
        const std::string walked = run_steps(c.steps, c.long_names, nullptr);
        const std::string indexed = run_steps(c.steps, c.long_names, &families);
        EXPECT_EQ(indexed, walked) << c.what;
        for (const std::string& name : c.expected)
            EXPECT_NE(walked.find("\n" + name + "="), std::string::npos) << c.what << ": " << name << "\n" << walked;
    }
}

TEST(NameFamilies, LongNamesPastTheThousandthAndTheUnderscoreAfter8Dot3) {
    NameFamilies families;
    const std::string long_run = run_steps({"many 1001", "new a.txt A"}, true, &families);
    EXPECT_NE(long_run.find("-> a.1000.txt\n"), std::string::npos) << long_run;
    const std::string dos_run = run_steps({"many 1001", "new a.txt A"}, false, &families);
    EXPECT_NE(dos_run.find("-> _a.txt\n"), std::string::npos) << dos_run;
}

// Past the index's bounds (of members, and of families, the oldest forgotten) the walk
// on disk decides: still the same.
TEST(NameFamilies, PastTheBoundsTheWalkDecides) {
    Steps steps = {"many 12"};
    for (int i = 0; i < 30; ++i) {
        steps.push_back("new a.txt " + std::to_string(i % 7 == 0 ? 5 : 100 + i));
        steps.push_back("new " + std::string(1, static_cast<char>('b' + i % 4)) + ".txt " + std::to_string(i % 3));
    }
    const std::string walked = run_steps(steps, true, nullptr);
    for (const auto& [max_families, max_members] : {std::pair{2, 8}, std::pair{1, 100}, std::pair{8, 20}}) {
        NameFamilies families(static_cast<std::size_t>(max_families), static_cast<std::size_t>(max_members));
        EXPECT_EQ(run_steps(steps, true, &families), walked) << max_families << " " << max_members;
    }
}

}  // namespace

namespace {

// The hash of a file's first bytes is the same however they come in pieces, tells a
// changed byte within them, ignores bytes past them, and tells nothing once bytes come
// out of order.
TEST(PrefixHash, OfTheFirstBytesInAnyPieces) {
    std::string bytes(5000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto hash_in_pieces = [&](std::size_t piece, const std::string& of) {
        dezarnx::PrefixHash h;
        for (std::size_t at = 0; at < of.size(); at += piece)
            h.add(reinterpret_cast<const unsigned char*>(of.data()) + at, std::min(piece, of.size() - at));
        return h.value();
    };
    const std::uint32_t whole = hash_in_pieces(bytes.size(), bytes);
    for (std::size_t piece : {1u, 2u, 3u, 5u, 64u, 4095u, 4097u}) EXPECT_EQ(hash_in_pieces(piece, bytes), whole) << piece;
    std::string changed = bytes;
    for (std::size_t at : {0u, 1u, 2u, 3u, 4u, 4095u}) {
        changed[at] = static_cast<char>(changed[at] ^ 1);
        EXPECT_NE(hash_in_pieces(7, changed), whole) << at;
        changed[at] = bytes[at];
    }
    changed[4096] = static_cast<char>(changed[4096] ^ 1);
    EXPECT_EQ(hash_in_pieces(7, changed), whole);
    dezarnx::PrefixHash gap;
    gap.add_at(1, b, 10);
    EXPECT_FALSE(gap.known());
}

}  // namespace
