// Messages sent in fragments: gathered in temporary files in any order and across inputs,
// joined with the header merge once all are there, and nothing left behind.
#include "partial_store.hpp"
#include "reader_support.hpp"
#include "transfer_decoder_models.hpp"

#include "programs.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testing_support::list_dir;
using testing_support::random_bytes;
using testing_support::read_file;
using testing_support::ScratchDir;
using mime::PartialStore;

const std::string file_bytes = random_bytes(3000, 11);

// The message that was split: an attachment in a multipart.
const std::string enclosed_header =
    "From: inner@example.com\n"
    "Subject: the whole\n"
    "Message-ID: <whole@example.com>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed;\n"
    " boundary=\"b\"\n"
    "\n";
const std::string enclosed_body = "--b\nContent-Type: application/octet-stream; name=\"p.bin\"\n"
                                  "Content-Transfer-Encoding: base64\n\n" +
                                  mime::models::base64_encode(file_bytes, 76) + "--b--\n";

// The three fragments' bodies, split at line ends.
std::vector<std::string> fragment_bodies() {
    const std::string whole = enclosed_header + enclosed_body;
    const std::size_t first = whole.find('\n', 1200) + 1, second = whole.find('\n', 2600) + 1;
    return {whole.substr(0, first), whole.substr(first, second - first), whole.substr(second)};
}

// Fragment number n of 3 as a message of its own; total on all, or on the last only.
std::string fragment_message(unsigned n, bool total_on_all) {
    const bool says_total = total_on_all || n == 3;
    return "From: sender@example.com\n"
           "To: you@example.com\n"
           "Subject: the whole (" + std::to_string(n) + "/3)\n"
           "Message-ID: <part" + std::to_string(n) + "@example.com>\n"
           "MIME-Version: 1.0\n"
           "Content-Type: message/partial; id=\"split@example.com\"; number=" + std::to_string(n) +
           (says_total ? "; total=3" : "") + "\n"
           "\n" + fragment_bodies()[n - 1];
}

// The enclosing fields of fragment 1 but the enclosed ones, then the enclosed message's
// own fields of that kind, then the body.
const std::string joined_message =
    "From: sender@example.com\n"
    "To: you@example.com\n"
    "Subject: the whole\n"
    "Message-ID: <whole@example.com>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed;\n"
    " boundary=\"b\"\n"
    "\n" + enclosed_body;

// What a directory holds beside the names given.
std::vector<std::string> leftovers(const ScratchDir& dir) { return list_dir(dir.path()); }

// Reads inputs through a reader with the store, one after another; then the messages
// that became whole, and what they hold.
struct Gathered {
    std::vector<std::string> joined;
    std::vector<mime_testing::Attachment> attachments;
    std::string pass_through;
    std::vector<PartialStore::Missing> missing;
};

Gathered read_inputs(PartialStore& store, const std::vector<std::string>& inputs) {
    Gathered run;
    mime_testing::ScannerUu uu;
    for (const std::string& input : inputs) {
        mime_testing::Reading r;
        mime::MessageReader reader(r.events, uu, dezarnx::mail_name_form, &store);
        mime_testing::read_input(reader, input, r);
        run.pass_through += r.pass_through;
        EXPECT_TRUE(r.events.attachments.empty()) << "no fragment is a file before the message is whole";
        while (auto joined = store.take_joined()) {
            struct stat st;
            EXPECT_EQ(::stat(joined->path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "the joined message is the user's alone";
            EXPECT_EQ(joined->id, "split@example.com");
            EXPECT_EQ(joined->total, 3u);
            run.joined.push_back(read_file(joined->path));
            mime_testing::Reading j;
            mime::MessageReader again(j.events, uu, dezarnx::mail_name_form);
            mime_testing::read_input(again, run.joined.back(), j);
            for (auto& a : j.events.attachments) run.attachments.push_back(a);
            store.remove_joined(*joined);
        }
    }
    run.missing = store.missing();
    return run;
}

TEST(PartialStore, JoinsThreeFragmentsInAnyOrder) {
    struct Case {
        const char* what;
        std::vector<std::vector<unsigned>> inputs;  // the fragments each input holds, in order
        bool total_on_all;
    };
    const Case cases[] = {
        {"in order, total on all", {{1, 2, 3}}, true},
        {"out of order, total on all", {{3, 1, 2}}, true},
        {"in order, total on the last only", {{1, 2, 3}}, false},
        {"out of order, total on the last only, which comes first", {{3, 2, 1}}, false},
        {"across three inputs", {{2}, {3}, {1}}, false},
        {"a fragment sent again", {{1, 2, 2, 3}}, true},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        PartialStore store(dir.path() + "/");
        std::vector<std::string> inputs;
        for (const auto& numbers : c.inputs) {
            std::string mbox;
            for (unsigned n : numbers) mbox += "From sender Sat Jan  3 01:05:34 1996\n" + fragment_message(n, c.total_on_all) + "\n";
            inputs.push_back(mbox);
        }
        const Gathered run = read_inputs(store, inputs);
        ASSERT_EQ(run.joined.size(), 1u) << c.what;
        EXPECT_TRUE(run.joined[0] == joined_message) << c.what << ":\n" << run.joined[0];
        ASSERT_EQ(run.attachments.size(), 1u) << c.what;
        EXPECT_EQ(run.attachments[0].name, "p.bin") << c.what;
        EXPECT_TRUE(run.attachments[0].bytes == file_bytes) << c.what;
        EXPECT_TRUE(run.missing.empty()) << c.what;
        std::string all;
        for (const std::string& input : inputs) all += input;
        EXPECT_TRUE(run.pass_through == all) << c.what << ": fragments pass through as they are";
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << c.what;
    }
}

TEST(PartialStore, MissingFragmentsWriteNothing) {
    ScratchDir dir;
    std::vector<std::string> present;
    {
        PartialStore store(dir.path() + "/");
        const Gathered run = read_inputs(store, {fragment_message(1, false) , fragment_message(3, false)});
        EXPECT_TRUE(run.joined.empty());
        ASSERT_EQ(run.missing.size(), 1u);
        EXPECT_EQ(run.missing[0].id, "split@example.com");
        EXPECT_EQ(run.missing[0].total, 3u);
        EXPECT_EQ(run.missing[0].numbers, std::vector<unsigned>{2});
        present = leftovers(dir);
        EXPECT_EQ(present.size(), 2u) << "the two fragments wait in temporary files";
        for (const std::string& name : present) {
            struct stat st;
            ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << "the store removes them when it goes";

    PartialStore store(dir.path() + "/");
    const Gathered run = read_inputs(store, {fragment_message(2, false)});
    ASSERT_EQ(run.missing.size(), 1u);
    EXPECT_EQ(run.missing[0].total, 0u) << "the total was never given";
    EXPECT_EQ(run.missing[0].numbers, std::vector<unsigned>{1});
    store.clear();
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST(PartialStore, FragmentsCutOffOrOutOfBoundsAreNotKept) {
    ScratchDir dir;
    PartialStore store(dir.path() + "/");
    mime::HeaderBlock none;
    using B = PartialStore::Begun;
    EXPECT_EQ(store.begin_fragment({"", 1, 2}, none), B::refused) << "no id";
    EXPECT_EQ(store.begin_fragment({std::string(256, 'i'), 1, 2}, none), B::refused) << "an id over the bound";
    EXPECT_EQ(store.begin_fragment({"x", 0, 2}, none), B::refused) << "number 0";
    EXPECT_EQ(store.begin_fragment({"x", 1, PartialStore::max_number + 1}, none), B::refused) << "a total over the bound";
    ASSERT_EQ(store.begin_fragment({"x", 1, 2}, none), B::stored);
    EXPECT_EQ(store.begin_fragment({"x", 3, 0}, none), B::refused) << "a number above the total";
    // A fragment cut off leaves nothing.
    ASSERT_EQ(store.begin_fragment({"x", 2, 0}, none), B::stored);
    store.add("abc\n", 4);
    EXPECT_TRUE(store.end_fragment(false));
    EXPECT_EQ(store.missing()[0].numbers, (std::vector<unsigned>{1, 2})) << "fragment 1 was left when 2 began";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    EXPECT_EQ(store.take_joined(), std::nullopt);

    // Ids are bounded too, fragments cut off or not.
    for (int i = 0; i < 3000; ++i) {
        store.begin_fragment({"id" + std::to_string(i), 1, 0}, none);
        store.end_fragment(i % 2 == 0);
    }
    EXPECT_EQ(store.missing().size(), PartialStore::max_fragments);
    store.clear();
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});

    PartialStore nowhere(dir.path() + "/no-such-directory/");
    EXPECT_EQ(nowhere.begin_fragment({"x", 1, 1}, none), B::failed);
}

TEST(PartialStore, NumberRanges) {
    EXPECT_EQ(mime::number_ranges({}), "");
    EXPECT_EQ(mime::number_ranges({2}), "2");
    EXPECT_EQ(mime::number_ranges({2, 4, 5, 6, 9, 10}), "2, 4-6, 9-10");
}

}  // namespace
