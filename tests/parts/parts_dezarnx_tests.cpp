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

const Form every_form[] = {Form::uu_subject,   Form::uu_uuenview,    Form::uu_section,    Form::xx_subject,
                           Form::zarn_sjis,    Form::zarn_jis,       Form::zarn_base64,   Form::zarn_qp,
                           Form::zarn_markers, Form::binhex_subject, Form::binhex_dashes, Form::binhex_base64};

std::string form_name(Form f) {
    const char* names[] = {"uu_subject", "uu_uuenview",  "uu_section",     "xx_subject",    "zarn_sjis",    "zarn_jis",
                           "zarn_base64", "zarn_qp",     "zarn_markers",   "binhex_subject", "binhex_dashes", "binhex_base64"};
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

// More files under way at once than the 32 kept open (BinHex texts set aside): the first
// parts of the others wait their turn, and every file comes back.
TEST(PartsDezarnx, MoreFilesInterleavedThanAreKeptOpen) {
    for (const Form form : {Form::uu_subject, Form::zarn_sjis, Form::binhex_subject}) {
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
        // BinHex is named by its Subject until its text has told its name.
        const std::string waited = is_binhex(form) ? "f34.bin.hqx" : "f34.bin";
        EXPECT_NE(r.result.err.find("Reading part 1 of 3 of `" + waited + "', which came early"), std::string::npos) << r.result.err;
        for (const Posted& p : files)
            EXPECT_TRUE(r.files.count(p.name) && r.files.at(p.name) == p.bytes) << form_name(form) << ": " << p.name;
    }
}

// Parts that never came: the report names them, nothing stays (with -k what came is
// kept, each part at its place; of BinHex, whose text cannot be read on past a gap, the
// data before it), status 4. A file whose first part never came is named by its Subject
// where no line names it.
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
                const std::string subject = form == Form::binhex_dashes ? "Mac file pic.jpg.hqx" : "pic.jpg.hqx";
                const std::string name = is_binhex(form) && a.missing == "1" ? subject : "pic.jpg";
                EXPECT_NE(r.result.err.find(never_came(name, a.missing, 4)), std::string::npos) << what << "\n" << r.result.err;
                if (keep && a.kept && is_binhex(form)) {
                    EXPECT_TRUE(r.files.size() == 1 && r.files.count("pic.jpg") && !r.files.at("pic.jpg").empty() &&
                                p.bytes.starts_with(r.files.at("pic.jpg")) && r.files.at("pic.jpg").size() < p.bytes.size())
                        << what << "\n" << r.result.err;
                } else if (keep && a.kept) {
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

namespace {

// Part i (from 0) of BinHex posted by Subject, with what the poster wrote after its piece
// of the block.
std::string binhex_article(const Posted& p, std::size_t i, const std::string& after) {
    const std::string of = std::to_string(i + 1) + "/" + std::to_string(p.parts.size());
    return "From: poster@example.org\nSubject: " + p.name + ".hqx (" + of + ")\n\n" + p.parts[i] + after;
}

// The line of the mailbox's text that starts with text, counted from 1.
int line_of(const std::string& mailbox, const std::string& text) {
    const std::size_t at = mailbox.find(text);
    return at == std::string::npos ? 0 : static_cast<int>(std::count(mailbox.begin(), mailbox.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}

// BinHex in parts tells what became of each part as a text of the line rules does: the
// file by the line that announced BinHex, the parts that waited, a copy dropped or one of
// other bytes kept out, and the size with the resource fork dropped at the end.
TEST(PartsDezarnx, BinHexPartsReported) {
    const Posted p = posted(Form::binhex_subject, "pic.jpg", random_bytes(6000, 51), 3);
    std::string changed = p.parts[1];
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'A' ? 'B' : 'A';
    const Posted other{p.name, p.bytes, {p.parts[0], changed, p.parts[2]}, p.form};
    const std::string sig = "\n-- \nposted by hand\n";
    const std::string in_order = mailbox({binhex_article(p, 0, sig), binhex_article(p, 1, sig), binhex_article(p, 2, sig)});
    const std::string shuffled = mailbox({binhex_article(p, 2, sig), binhex_article(p, 0, sig), binhex_article(p, 1, sig),
                                          binhex_article(p, 1, sig), binhex_article(other, 1, sig)});
    const std::string size = "size 6000 bytes, resource fork of 13 bytes dropped\n";
    auto announced = [](const std::string& box) { return "[" + std::to_string(line_of(box, "(This")) + "] pic.jpg -> out/pic.jpg\n"; };
    const Decoded a = decode({in_order});
    EXPECT_EQ(a.result.err, "Decoding from in1 ...\n" + announced(in_order) + size);
    const Decoded b = decode({shuffled});
    // A copy is told by the line its message's text begins on, after its Subject's.
    std::vector<int> subjects;
    for (std::size_t at = shuffled.find("(2/3)"); at != std::string::npos; at = shuffled.find("(2/3)", at + 1))
        subjects.push_back(static_cast<int>(std::count(shuffled.begin(), shuffled.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1);
    ASSERT_EQ(subjects.size(), 3u);
    EXPECT_EQ(b.result.err, "Decoding from in1 ...\n" + announced(shuffled) + "Reading part 3 of 3 of `pic.jpg', which came early ...\n" +
                                size + "[" + std::to_string(subjects[1] + 1) + "] part 2 of 3 of `pic.jpg' again: dropped\n" + me +
                                ": `pic.jpg': part 2 of 3 came again with other bytes; the first is kept.\n");
    for (const Decoded* r : {&a, &b}) {
        EXPECT_EQ(r->result.status, 0) << r->result.err;
        EXPECT_TRUE(r->files.size() == 1 && r->files.at("pic.jpg") == p.bytes) << r->result.err;
    }
}


// Where a part's piece of the block begins and ends among the other lines of its message:
// it begins at its first line of characters (not at a word, nor at a row of dashes) and
// ends at the first line that is no data, or a shorter one that holds no colon (the "--"
// of a signature, a word in capitals). In order or not, the file comes back whole.
TEST(PartsDezarnx, BinHexPiecesAmongOtherLines) {
    const Posted p = posted(Form::binhex_subject, "pic.jpg", random_bytes(5000, 52), 3);
    struct Case {
        const char* what;
        std::string before, after;  // the piece of parts 2 and 3, and of parts 1 and 2
    };
    const Case cases[] = {
        {"nothing else", "", ""},
        {"a signature", "", "\n-- \nposted by hand\n"},
        {"a line of words", "Here is the next part:\n\n", "--- end of part ---\n"},
        {"a word of characters alone", "Hi\n", "END\n"},
        {"rows of dashes and stars", std::string(64, '-') + "\n" + std::string(40, '*') + "\n", "\n\nMore tomorrow.\n"},
    };
    for (const Case& c : cases) {
        const std::string after_last = "\n-- \nposted by hand\n";
        std::vector<std::string> articles;
        for (std::size_t i = 0; i < 3; ++i) {
            Posted q = p;
            if (i > 0) q.parts[i] = c.before + q.parts[i];
            articles.push_back(binhex_article(q, i, i < 2 ? c.after : after_last));
        }
        for (const std::vector<std::size_t>& order : {std::vector<std::size_t>{0, 1, 2}, std::vector<std::size_t>{2, 0, 1},
                                                      std::vector<std::size_t>{1, 2, 0}}) {
            std::vector<std::string> arranged;
            for (const std::size_t k : order) arranged.push_back(articles[k]);
            const Decoded r = decode({mailbox(arranged)});
            const std::string what = std::string(c.what) + ", part " + std::to_string(order[0] + 1) + " first";
            EXPECT_EQ(r.result.status, 0) << what << "\n" << r.result.err;
            EXPECT_TRUE(r.files.size() == 1 && r.files.count("pic.jpg") && r.files.at("pic.jpg") == p.bytes) << what << "\n" << r.result.err;
            // The lines around the pieces pass through, the pieces do not.
            if (!c.before.empty()) {
                EXPECT_NE(r.result.out.find(c.before), std::string::npos) << what;
            }
            EXPECT_EQ(r.result.out.find(p.parts[1].substr(0, 64)), std::string::npos) << what;
        }
    }
}

// A text of no parts between the parts of another is read as ever; a text whose parts
// all came but whose block never closed is cut off, as one text is, and damaged.
TEST(PartsDezarnx, BinHexOfNoPartsAndCutOff) {
    const Posted p = posted(Form::binhex_subject, "pic.jpg", random_bytes(5000, 53), 3);
    binhex_testing::MacFile single;
    single.name = "one.sit";
    single.data = random_bytes(3000, 54);
    const std::string alone = "From: someone@example.org\nSubject: a Mac file\n\n" + binhex_testing::binhex_text(single, {64, "\n"}) + "\n";
    const Decoded between = decode({mailbox({article(p, 0), alone, article(p, 2), article(p, 1)})});
    EXPECT_EQ(between.result.status, 0) << between.result.err;
    EXPECT_TRUE(between.files.size() == 2 && between.files.at("pic.jpg") == p.bytes && between.files.at("one.sit") == single.data)
        << between.result.err;

    Posted open = p;
    open.parts[2].erase(open.parts[2].rfind(':'), 1);
    for (const bool keep : {false, true}) {
        const Decoded cut = decode({mailbox({article(open, 2), article(open, 0), article(open, 1)})},
                                   keep ? std::vector<std::string>{"-k"} : std::vector<std::string>{});
        EXPECT_EQ(cut.result.status, 4) << cut.result.err;
        EXPECT_NE(cut.result.err.find(me + ": `pic.jpg': cut off in its data fork, after "), std::string::npos) << cut.result.err;
        EXPECT_EQ(cut.result.err.find("never came"), std::string::npos) << cut.result.err;
        EXPECT_EQ(cut.files.size(), keep ? 1u : 0u) << cut.result.err;
    }
}

// uudeview joins none of these postings (it finds no end to the text); it reads the
// text whole, and what it makes of that is what dezarnx -m makes of the parts shuffled.
TEST(PartsDezarnx, BinHexAsUudeviewReadsTheTextWhole) {
    if (!file_exists("/usr/bin/uudeview")) GTEST_SKIP() << "uudeview is not installed";
    for (const Form form : {Form::binhex_subject, Form::binhex_dashes, Form::binhex_base64}) {
        const Posted p = posted(form, "pic.jpg", random_bytes(30000, 55), 5);
        ScratchDir theirs;
        std::string whole;
        for (std::size_t i = 0; i < p.parts.size(); ++i) whole += p.parts[i].substr(form == Form::binhex_dashes ? p.parts[i].find('\n') + 1 : 0);
        write_file(theirs / "whole.hqx", whole);
        ::mkdir((theirs / "out").c_str(), 0777);
        const RunResult u = run({"/usr/bin/uudeview", "-i", "-q", "-p", theirs / "out/", theirs / "whole.hqx"});
        ASSERT_EQ(u.status, 0) << u.err;
        const Decoded ours = decode({in_order(p, {4, 2, 5, 1, 3})});
        EXPECT_EQ(ours.result.status, 0) << form_name(form) << ours.result.err;
        EXPECT_TRUE(ours.files.size() == 1 && ours.files.at("pic.jpg") == read_file(theirs / "out/pic.jpg")) << form_name(form);
    }
}

}  // namespace
