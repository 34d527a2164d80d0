// Files posted in parts through dezarnx -m as a user runs it: every form of posting in
// every arrangement an archive holds them in, each checked for the files made and their
// bytes, the status, the report of what never came, and that nothing else is left in
// the output directory or the temporary directory.
#include "parts_support.hpp"

#include "child_process.hpp"
#include "yenc_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace parts_testing;

const std::string me = dezarnx_path;

struct Decoded {
    RunResult result;
    std::map<std::string, std::string> files;  // in out/, by name
    std::vector<std::string> temporary;        // left in TMPDIR
};

// dezarnx -m -O out on the inputs in1, in2, ..., in a directory of its own.
Decoded decode(const std::vector<std::string>& inputs, std::vector<std::string> options = {}) {
    ScratchDir dir;
    ::mkdir((dir / "tmp").c_str(), 0700);
    std::vector<std::string> args = {dezarnx_path, "-m", "-O", "out"};
    args.insert(args.end(), options.begin(), options.end());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string name = "in" + std::to_string(i + 1);
        write_file(dir / name, inputs[i]);
        args.push_back(name);
    }
    RunOptions run_options;
    run_options.cwd = dir.path();
    run_options.env = {"TMPDIR=" + dir / "tmp"};
    Decoded r{run(args, run_options), {}, list_dir(dir / "tmp")};
    if (file_exists(dir / "out")) {
        for (const std::string& name : list_dir(dir / "out")) r.files[name] = read_file(dir / ("out/" + name));
    }
    return r;
}

std::string never_came(const std::string& name, const std::string& numbers, std::size_t total) {
    return me + ": `" + name + "': part" + (numbers.find_first_of(",-") != std::string::npos ? "s " : " ") + numbers +
           " of " + std::to_string(total) + " never came.\n";
}

const Form every_form[] = {Form::uu_subject, Form::uu_uuenview, Form::uu_section, Form::xx_subject, Form::zarn_sjis,
                           Form::zarn_jis,   Form::zarn_base64,  Form::zarn_qp,    Form::zarn_markers};

std::string form_name(Form f) {
    const char* names[] = {"uu_subject", "uu_uuenview", "uu_section", "xx_subject", "zarn_sjis",
                           "zarn_jis",   "zarn_base64", "zarn_qp",    "zarn_markers"};
    return names[static_cast<int>(f)];
}

// The articles of p in the order given (numbers from 1), in a mailbox.
std::string in_order(const Posted& p, const std::vector<int>& order) {
    std::vector<std::string> articles;
    for (int k : order) articles.push_back(article(p, static_cast<std::size_t>(k - 1)));
    return mailbox(articles);
}

// Every arrangement of the parts that ends with the whole file: the file is made, exact,
// alone, with status 0; nothing is left in the temporary directory.
TEST(PartsDezarnx, WholeInAnyOrder) {
    for (const Form form : every_form) {
        const Posted p = posted(form, "pic.jpg", random_bytes(4000, 7), 4);
        const Posted q = posted(form, "other.bin", random_bytes(3000, 8), 3);
        const std::string yenc_article = "From: y@example.org\nSubject: y.bin\n\n" +
                                         yenc_testing::one_part("y.bin", random_bytes(500, 9)) + "\n";
        struct Arrangement {
            const char* what;
            std::vector<std::string> inputs;
            std::map<std::string, std::string> files;
        };
        const std::map<std::string, std::string> pic = {{"pic.jpg", p.bytes}};
        const std::map<std::string, std::string> both = {{"pic.jpg", p.bytes}, {"other.bin", q.bytes}};
        const Arrangement arrangements[] = {
            {"in order", {in_order(p, {1, 2, 3, 4})}, pic},
            {"shuffled", {in_order(p, {3, 1, 4, 2})}, pic},
            {"backwards", {in_order(p, {4, 3, 2, 1})}, pic},
            {"a part twice, adjacent", {in_order(p, {1, 2, 2, 3, 4})}, pic},
            {"a part twice, late", {in_order(p, {2, 1, 3, 4, 2})}, pic},
            {"the first part twice, early and late", {in_order(p, {1, 1, 3, 2, 4, 1})}, pic},
            {"two files interleaved",
             {mailbox({article(p, 0), article(q, 0), article(p, 1), article(q, 1), article(p, 2), article(q, 2), article(p, 3)})},
             both},
            {"two files interleaved, shuffled",
             {mailbox({article(q, 1), article(p, 2), article(q, 0), article(p, 0), article(p, 3), article(q, 2), article(p, 1)})},
             both},
            {"a yEnc article between parts",
             {mailbox({article(p, 0), article(p, 1), yenc_article, article(p, 2), article(p, 3)})},
             {{"pic.jpg", p.bytes}, {"y.bin", ""}}},
            {"a reply that begins a line with begin between parts",
             {mailbox({article(p, 0), "From: r@example.org\nSubject: Re: pic.jpg\n\nWe\nbegin 10 minutes early.\nSee you.\n",
                       article(p, 1), article(p, 2), article(p, 3)})},
             pic},
            {"one article a file, in order", {article(p, 0), article(p, 1), article(p, 2), article(p, 3)}, pic},
            {"one article a file, shuffled", {article(p, 3), article(p, 1), article(p, 0), article(p, 2)}, pic},
            {"two monthly mailboxes", {in_order(p, {3, 4}), in_order(p, {2, 1})}, pic},
            {"a news batch", {rnews_batch({article(p, 1), article(p, 0), article(p, 3), article(p, 2)})}, pic},
        };
        for (const Arrangement& a : arrangements) {
            const std::string what = form_name(form) + ", " + a.what;
            const Decoded r = decode(a.inputs);
            EXPECT_EQ(r.result.status, 0) << what << "\n" << r.result.err;
            std::map<std::string, std::string> expected = a.files;
            if (expected.count("y.bin")) expected["y.bin"] = random_bytes(500, 9);
            EXPECT_EQ(r.files.size(), expected.size()) << what << "\n" << r.result.err;
            for (const auto& [name, bytes] : expected) {
                EXPECT_TRUE(r.files.count(name) && r.files.at(name) == bytes) << what << ": " << name << "\n" << r.result.err;
            }
            EXPECT_TRUE(r.temporary.empty()) << what;
            // Prose makes no file, not even for a moment.
            EXPECT_EQ(r.result.err.find("minutes"), std::string::npos) << what << "\n" << r.result.err;
        }
    }
}

// Parts in order with nothing between them are read exactly as without -m: the same
// files, reports, pass-through and status, also when a file lacks its end.
TEST(PartsDezarnx, InOrderAsWithoutParts) {
    for (const Form form : {Form::uu_subject, Form::uu_uuenview, Form::uu_section, Form::zarn_sjis, Form::zarn_markers}) {
        const Posted p = posted(form, "pic.jpg", random_bytes(4000, 41), 4);
        const Posted q = posted(form, "q.bin", random_bytes(1500, 42), 2);
        // A file of no parts whose end never came, at the end of the archive.
        const std::string cut_off = "From: other@example.org\nSubject: notes\n\nbegin 644 r.bin\n" + uu_body(random_bytes(500, 43));
        for (const std::string& input : {in_order(p, {1, 2, 3, 4}) + mailbox({article(q, 0), article(q, 1)}),
                                         mailbox({article(q, 0), article(q, 1)}) + in_order(p, {1, 2, 3, 4}) + mailbox({cut_off})}) {
            ScratchDir with, without;
            write_file(with / "in", input);
            write_file(without / "in", input);
            RunOptions a, b;
            a.cwd = with.path();
            b.cwd = without.path();
            const RunResult m = run({dezarnx_path, "-m", "in"}, a), plain = run({dezarnx_path, "in"}, b);
            EXPECT_EQ(m.status, plain.status) << form_name(form);
            EXPECT_EQ(m.err, plain.err) << form_name(form);
            EXPECT_TRUE(m.out == plain.out) << form_name(form);
            EXPECT_EQ(list_dir(with.path()), list_dir(without.path())) << form_name(form);
            EXPECT_TRUE(read_file(with / "pic.jpg") == p.bytes) << form_name(form);
        }
    }
}

// More files under way at once than the 32 kept open: the first parts of the others
// wait their turn, and every file comes back.
TEST(PartsDezarnx, MoreFilesInterleavedThanAreKeptOpen) {
    for (const Form form : {Form::uu_subject, Form::zarn_sjis}) {
        std::vector<Posted> files;
        for (int k = 0; k < 35; ++k) {
            std::string name = "f";  // piece by piece: g++ 12 warns of an overlap that is not there
            name += std::to_string(k);
            name += ".bin";
            files.push_back(posted(form, name, random_bytes(700, 20 + static_cast<unsigned>(k)), 3));
        }
        std::vector<std::string> articles;
        for (const std::size_t part : {std::size_t{0}, std::size_t{1}, std::size_t{2}})
            for (const Posted& p : files) articles.push_back(article(p, part));
        const Decoded r = decode({mailbox(articles)});
        EXPECT_EQ(r.result.status, 0) << form_name(form) << "\n" << r.result.err;
        EXPECT_EQ(r.files.size(), files.size()) << form_name(form);
        EXPECT_NE(r.result.err.find("Reading part 1 of 3 of `f34.bin', which came early"), std::string::npos) << r.result.err;
        for (const Posted& p : files)
            EXPECT_TRUE(r.files.count(p.name) && r.files.at(p.name) == p.bytes) << form_name(form) << ": " << p.name;
    }
}

// Parts that never came: the report names them, nothing stays (with -k what came is
// kept, each part at its place), status 4.
TEST(PartsDezarnx, PartsThatNeverCame) {
    for (const Form form : every_form) {
        // Parts of 45 lines each, alike in size, so that a part after a gap has a place.
        const std::size_t line = form >= Form::zarn_sjis ? zarn::group_bytes_per_line : 45;
        const Posted p = posted(form, "pic.jpg", random_bytes(4 * 10 * line - 7, 11), 4);
        const std::size_t part = 10 * line;
        struct Arrangement {
            const char* what;
            std::vector<int> order;
            std::string missing;
            std::optional<std::string> kept;  // with -k
        };
        std::string gap = p.bytes;
        std::fill(gap.begin() + static_cast<std::ptrdiff_t>(part), gap.begin() + static_cast<std::ptrdiff_t>(2 * part), '\0');
        std::string gaps = gap;
        std::fill(gaps.begin() + static_cast<std::ptrdiff_t>(part), gaps.begin() + static_cast<std::ptrdiff_t>(3 * part), '\0');
        const Arrangement arrangements[] = {
            {"a middle part", {1, 3, 4}, "2", gap},
            {"a middle part, shuffled", {4, 1, 3}, "2", gap},
            {"the last part", {2, 1, 3}, "4", p.bytes.substr(0, 3 * part)},
            {"two parts", {4, 1}, "2-3", gaps},
            {"the first part", {2, 3, 4}, "1", std::nullopt},
        };
        for (const Arrangement& a : arrangements) {
            for (const bool keep : {false, true}) {
                const std::string what = form_name(form) + ", " + a.what + (keep ? ", -k" : "");
                const Decoded r = decode({in_order(p, a.order)}, keep ? std::vector<std::string>{"-k"} : std::vector<std::string>{});
                EXPECT_EQ(r.result.status, 4) << what;
                EXPECT_NE(r.result.err.find(never_came("pic.jpg", a.missing, 4)), std::string::npos) << what << "\n" << r.result.err;
                if (keep && a.kept) {
                    EXPECT_TRUE(r.files.size() == 1 && r.files.count("pic.jpg") && r.files.at("pic.jpg") == *a.kept)
                        << what << "\n" << r.result.err;
                } else {
                    EXPECT_TRUE(r.files.empty()) << what << "\n" << r.result.err;
                }
                EXPECT_TRUE(r.temporary.empty()) << what;
            }
        }
    }
}

// A run ended by a signal while parts wait: it ends with status 1, nothing of the file
// under way stays, and no temporary file is left in the output directory.
TEST(PartsDezarnx, ASignalWhilePartsWaitLeavesNothing) {
    const Posted p = posted(Form::uu_subject, "pic.jpg", random_bytes(40000, 31), 4);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ScratchDir dir;
        ChildOptions options;
        options.cwd = dir.path();
        Child child({dezarnx_path, "-m", "-O", "out"}, options);
        // Part 1 opens the file, parts 3 and 4 wait; part 2 never comes before the signal.
        ASSERT_TRUE(child.write_input(in_order(p, {1, 3, 4})));
        EXPECT_NE(child.wait_for_error("[5] pic.jpg -> out/pic.jpg\n"), "");
        child.send(signal);
        const Child::Exit exit = child.wait();
        EXPECT_EQ(exit.status, 1) << strsignal(signal) << "\n" << exit.err;
        EXPECT_EQ(list_dir(dir / "out"), std::vector<std::string>{}) << strsignal(signal);
    }
}

}  // namespace
