// Random files of random sizes in every type through enzarn, then back through dezarn and
// through dezarnx from mails that hold several of them among other text, with CR LF and
// LF line ends: every file comes back byte for byte.
#include "reliability_support.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

using namespace testing_support;
using reliability::Original;

const char* const types[] = {"-4649", "-86~", "-24~"};

// Draws one to four files, each with its own type, size and bytes, all from the caller's
// generator, so the test's fixed seed settles the whole run. Round and index go into the name: the
// second file of round 3 is f3-1.bin, and no file of a round overwrites another when they are
// decoded into one directory.
std::vector<Original> random_files(std::mt19937& random, unsigned round) {
    std::vector<Original> files(1 + random() % 4);
    for (std::size_t i = 0; i < files.size(); ++i) {
        files[i].type = types[random() % 3];
        char name[32];
        std::snprintf(name, sizeof name, "f%u-%zu.bin", round, i);
        files[i].name = name;
        files[i].bytes = random_bytes(reliability::random_size(random), static_cast<unsigned>(random()));
    }
    return files;
}

TEST(RoundTrip, ThroughDezarn) {
    std::mt19937 random(2024);
    for (unsigned round = 0; round < 30; ++round) {
        std::vector<Original> files = random_files(random, round);
        std::string text = reliability::encode(files);
        // About half the rounds feed dezarn bare LF line ends in place of what encode() wrote.
        if (random() % 2 == 0) text = testing_support::lf_only(text);
        ScratchDir dir;
        write_file(dir / "in", text);
        ::mkdir((dir / "work").c_str(), 0777);
        RunResult r = reliability::run_in(dir / "work", dezarn_path, {dir / "in"});
        EXPECT_EQ(r.status, 0) << "round " << round;
        // dezarn has to print the names in the order of the files in its input, one to a line, so
        // the expected output grows along with the loop that checks the contents.
        std::string names;
        for (const Original& f : files) {
            names += f.name + "\n";
            EXPECT_TRUE(read_file(dir / ("work/" + f.name)) == f.bytes) << "round " << round << ": " << f.name << ", "
                                                                         << f.type << ", " << f.bytes.size() << " bytes";
        }
        EXPECT_EQ(r.out, names) << "round " << round;
    }
}

TEST(RoundTrip, ThroughDezarnxFromMails) {
    std::mt19937 random(77);
    for (unsigned round = 0; round < 30; ++round) {
        std::vector<Original> files = random_files(random, round);
        std::string mail = reliability::mail_text(random, static_cast<int>(1 + random() % 10), true);
        // Each file is encoded by itself here, unlike in the test above, so that mail text can
        // stand between two of them. The text after a file gets the same line ends as the file,
        // and one mail can therefore mix both kinds.
        for (const Original& f : files) {
            std::string text = reliability::encode({f});
            bool crlf = random() % 2 == 0;
            mail += (crlf ? text : testing_support::lf_only(text)) + reliability::mail_text(random, static_cast<int>(random() % 6), crlf);
        }
        ScratchDir dir;
        write_file(dir / "mail", mail);
        RunResult r = reliability::run_in(dir.path(), dezarnx_path, {"mail"});
        EXPECT_EQ(r.status, 0) << "round " << round;
        for (const Original& f : files) {
            EXPECT_TRUE(read_file(dir / f.name) == f.bytes) << "round " << round << ": " << f.name << ", " << f.type
                                                            << ", " << f.bytes.size() << " bytes";
        }
        EXPECT_EQ(r.err.find("should have been"), std::string::npos) << "round " << round;
        EXPECT_TRUE(r.out == testing_support::without_body(mail)) << "round " << round << ": the text passed through differs";
        // The directory holds the mail itself and the decoded files: four files make five entries.
        // A file left over or made under a wrong name shows up here even when the contents above
        // all match.
        EXPECT_EQ(list_dir(dir.path()).size(), files.size() + 1) << "round " << round;
    }
}

}  // namespace
