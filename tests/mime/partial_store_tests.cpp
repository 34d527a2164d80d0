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

// The constants below are built from one another in the order they stand in, so that order must be
// kept: these 3000 bytes go into enclosed_body, and that into joined_message. Encoded, they are
// 4000 base64 characters in 53 lines.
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
// base64_encode ends its last line too, so the closing boundary starts a line of its own. Its
// lines end in CR LF and the others in LF, so a join that changed line ends would show against
// joined_message.
const std::string enclosed_body = "--b\nContent-Type: application/octet-stream; name=\"p.bin\"\n"
                                  "Content-Transfer-Encoding: base64\n\n" +
                                  mime::models::base64_encode(file_bytes, 76) + "--b--\n";

// The three fragments' bodies, split at line ends.
std::vector<std::string> fragment_bodies() {
    const std::string whole = enclosed_header + enclosed_body;
    // The + 1 puts each cut just after a LF. The base64 starts at byte 231 and its full lines take
    // 78 bytes, so the cuts fall at 1245 and 2649, and the middle fragment is base64 lines alone.
    const std::size_t first = whole.find('\n', 1200) + 1, second = whole.find('\n', 2600) + 1;
    return {whole.substr(0, first), whole.substr(first, second - first), whole.substr(second)};
}

// Fragment number n of 3 as a message of its own; total on all, or on the last only.
std::string fragment_message(unsigned n, bool total_on_all) {
    // When total_on_all is false, fragments 1 and 2 do not say how many there are; the store
    // learns it from fragment 3, whenever that comes.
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
struct Missing {
    std::string id;
    // 0 while no fragment read has given a total.
    unsigned total;
    std::string numbers;
};
// Copies each report into strings of its own, so that a test can look at them after the callback
// has returned.
std::vector<Missing> missing_in(const PartialStore& store) {
    std::vector<Missing> missing;
    store.for_each_missing([&](const PartialStore::Missing& m) { missing.push_back({std::string(m.id), m.total, std::string(m.numbers)}); });
    return missing;
}

struct Gathered {
    // The contents of the joined files, since the files themselves are removed while reading.
    std::vector<std::string> joined;
    std::vector<mime_testing::Attachment> attachments;
    std::string pass_through;
    std::vector<Missing> missing;
};

// Each input gets a reader of its own, but all share the store, and that is what carries fragments
// from one input to the next. A second reader then reads each joined file, and the attachments it
// finds are gathered.
Gathered read_inputs(PartialStore& store, const std::vector<std::string>& inputs) {
    Gathered run;
    mime_testing::ScannerUu uu;
    for (const std::string& input : inputs) {
        mime_testing::Reading r;
        mime::MessageReader reader(r.events, uu, dezarnx::mail_name_form, &store);
        mime_testing::read_input(reader, input, r);
        run.pass_through += r.pass_through;
        // The attachments of a joined message are recorded in j below, so r must have none even
        // for the input that brings the last fragment.
        EXPECT_TRUE(r.events.attachments.empty()) << "no fragment is a file before the message is whole";
        // Asked after every input, because a message may become whole in any of them; nullopt ends
        // the loop.
        while (auto joined = store.take_joined()) {
            struct stat st;
            EXPECT_EQ(::stat(joined->path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "the joined message is the user's alone";
            EXPECT_EQ(joined->id, "split@example.com");
            EXPECT_EQ(joined->total, 3u);
            run.joined.push_back(read_file(joined->path));
            mime_testing::Reading j;
            // No store is passed here: the joined text is a plain multipart, and its parts come
            // out as attachments directly.
            mime::MessageReader again(j.events, uu, dezarnx::mail_name_form);
            mime_testing::read_input(again, run.joined.back(), j);
            for (auto& a : j.events.attachments) run.attachments.push_back(a);
            // Comes after the last use of the file; the tests expect an empty directory once this
            // is done.
            store.remove_joined(*joined);
        }
    }
    run.missing = missing_in(store);
    return run;
}

TEST(PartialStore, JoinsThreeFragmentsInAnyOrder) {
    struct Case {
        const char* what;
        // One inner vector for each input: {{1, 2, 3}} is a single input with three fragments,
        // {{2}, {3}, {1}} is three inputs with one each.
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
            // Each fragment gets a "From " line before it and an empty line after it, as in an
            // mbox. joined_message has neither, so the comparison fails if that empty line is
            // taken into a fragment's body.
            for (unsigned n : numbers) mbox += "From sender Sat Jan  3 01:05:34 1996\n" + fragment_message(n, c.total_on_all) + "\n";
            inputs.push_back(mbox);
        }
        const Gathered run = read_inputs(store, inputs);
        // An ASSERT, since the lines below index element 0. A fragment sent twice must still give
        // one message, not two.
        ASSERT_EQ(run.joined.size(), 1u) << c.what;
        EXPECT_TRUE(run.joined[0] == joined_message) << c.what << ":\n" << run.joined[0];
        ASSERT_EQ(run.attachments.size(), 1u) << c.what;
        EXPECT_EQ(run.attachments[0].name, "p.bin") << c.what;
        EXPECT_TRUE(run.attachments[0].bytes == file_bytes) << c.what;
        EXPECT_TRUE(run.missing.empty()) << c.what;
        // The mbox lines count as well: what read_inputs gathered has to equal the inputs byte for
        // byte, in their order.
        std::string all;
        for (const std::string& input : inputs) all += input;
        EXPECT_TRUE(run.pass_through == all) << c.what << ": fragments pass through as they are";
        // The store is still alive here, so its files must have gone with the joining and
        // remove_joined, without help from its destructor.
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << c.what;
    }
}

TEST(PartialStore, MissingFragmentsWriteNothing) {
    ScratchDir dir;
    std::vector<std::string> present;
    {
        PartialStore store(dir.path() + "/");
        // Fragment 3 brings the total of 3, so the one number not seen, 2, can be reported.
        const Gathered run = read_inputs(store, {fragment_message(1, false) , fragment_message(3, false)});
        EXPECT_TRUE(run.joined.empty());
        ASSERT_EQ(run.missing.size(), 1u);
        EXPECT_EQ(run.missing[0].id, "split@example.com");
        EXPECT_EQ(run.missing[0].total, 3u);
        EXPECT_EQ(run.missing[0].numbers, "2");
        // Listed while the store lives; the end of this block destroys it, and the directory is
        // looked at again after that.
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
    // Without a total, only numbers below the highest one seen are known to be missing: after
    // fragment 2 that is 1, and nothing is said of a fragment 3.
    ASSERT_EQ(run.missing.size(), 1u);
    EXPECT_EQ(run.missing[0].total, 0u) << "the total was never given";
    EXPECT_EQ(run.missing[0].numbers, "1");
    store.clear();
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST(PartialStore, FragmentsCutOffOrOutOfBoundsAreNotKept) {
    ScratchDir dir;
    PartialStore store(dir.path() + "/");
    // An empty header block: the fragments begun with it bring no fields to the join.
    mime::HeaderBlock none;
    using B = PartialStore::Begun;
    // The braces hold the id, the number and the total, in that order; a total of 0 means that the
    // fragment gave none.
    EXPECT_EQ(store.begin_fragment({"", 1, 2}, none), B::unusable) << "no id";
    EXPECT_EQ(store.begin_fragment({"x", 0, 2}, none), B::unusable) << "number 0";
    ASSERT_EQ(store.begin_fragment({"x", 1, 2}, none), B::stored);
    // This fragment gives no total itself; it is held against the 2 that came with fragment 1.
    EXPECT_EQ(store.begin_fragment({"x", 3, 0}, none), B::unusable) << "a number above the total";
    // A fragment cut off leaves nothing.
    ASSERT_EQ(store.begin_fragment({"x", 2, 0}, none), B::stored);
    store.add("abc\n", 4);
    EXPECT_EQ(store.end_fragment(false), PartialStore::Ended::dropped);
    // Neither fragment counts as present, yet the message is still listed with its total of 2, so
    // the missing range covers both.
    EXPECT_EQ(missing_in(store)[0].numbers, "1-2") << "fragment 1 was left when 2 began";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    EXPECT_EQ(store.take_joined(), std::nullopt);

    // Past a bound the message is given up, and a fragment of it that comes later too.
    EXPECT_EQ(store.begin_fragment({std::string(256, 'i'), 1, 2}, none), B::past_bound) << "an id over the bound";
    EXPECT_EQ(store.begin_fragment({"y", 1, PartialStore::max_number + 1}, none), B::past_bound) << "a total over the bound";
    // The refusal above is remembered by id: number 2 without a total breaks no bound by itself,
    // but y is already given up.
    EXPECT_EQ(store.begin_fragment({"y", 2, 0}, none), B::done);
    // Ids are bounded too, fragments cut off or not.
    unsigned past = 0;
    // Even turns keep their fragment and odd ones cut it off, and both take up a place.
    // end_fragment is also called after a begin that was refused.
    for (int i = 0; i < 3000; ++i) {
        if (store.begin_fragment({"id" + std::to_string(i), 1, 0}, none) == B::past_bound) ++past;
        store.end_fragment(i % 2 == 0);
    }
    EXPECT_EQ(missing_in(store).size(), PartialStore::max_fragments);
    // The message x from above still holds a place, hence the 1: of 3001 ids, max_fragments are
    // listed and the others are refused.
    EXPECT_EQ(past, 3000 + 1 - PartialStore::max_fragments);
    store.clear();
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    // Fragments cut off and ids past a bound are expected events and do not count as failures.
    EXPECT_FALSE(store.failed());

    PartialStore nowhere(dir.path() + "/no-such-directory/");
    // The missing directory is reported here, when a fragment has to be stored, and take_fault
    // then tells the details.
    EXPECT_EQ(nowhere.begin_fragment({"x", 1, 1}, none), B::failed);
    const std::optional<PartialStore::Fault> fault = nowhere.take_fault();
    ASSERT_TRUE(fault);
    EXPECT_TRUE(fault->making);
    EXPECT_EQ(fault->path, dir.path() + "/no-such-directory/") << "the directory it was to be made in";
}

// A message is joined as soon as it is whole, so that fragments of many messages never
// fill the store; each joined message once, in the order its first fragment came, and a
// fragment of it sent again later is known. A fragment sent again before keeps its first
// copy, and tells whether it had other bytes.
TEST(PartialStore, JoinedAtOnceAndOnlyOnce) {
    ScratchDir dir;
    PartialStore store(dir.path() + "/");
    mime::HeaderBlock none;
    using B = PartialStore::Begun;
    using E = PartialStore::Ended;
    // There are 76 more messages than max_fragments, so the loop below would be refused a place if
    // whole messages went on holding theirs. Each is fragment 1 of 1, whole at its end_fragment.
    const unsigned messages = PartialStore::max_fragments + 76;
    for (unsigned i = 0; i < messages; ++i) {
        // Ids of 200 bytes: the messages waiting to be read outgrow their room, and the
        // later ones wait as fragments.
        const std::string id = std::to_string(i) + std::string(200, 'i');
        ASSERT_EQ(store.begin_fragment({id, 1, 1}, none), B::stored) << i;
        store.add("body\n", 5);
        ASSERT_EQ(store.end_fragment(true), E::kept) << i;
    }
    for (unsigned i = 0; i < messages; ++i) {
        const std::optional<PartialStore::Joined> joined = store.take_joined();
        ASSERT_TRUE(joined) << i;
        EXPECT_EQ(joined->id, std::to_string(i) + std::string(200, 'i'));
        // With an empty header block only the blank line that ends a header is written before the
        // body.
        EXPECT_EQ(read_file(joined->path), "\nbody\n");
        store.remove_joined(*joined);
    }
    EXPECT_EQ(store.take_joined(), std::nullopt);
    // This is the id the loop made for i = 0, so an id must stay known after its joined file was
    // taken and removed.
    EXPECT_EQ(store.begin_fragment({"0" + std::string(200, 'i'), 1, 1}, none), B::done) << "sent again after its message was joined";
    EXPECT_TRUE(missing_in(store).empty());

    // Sends one fragment of a message r of two and returns how it ended. A repeat is also begun as
    // stored, because only the bytes that follow can tell whether it is the same; the answer comes
    // from end_fragment.
    auto fragment = [&](unsigned number, const std::string& body) {
        EXPECT_EQ(store.begin_fragment({"r", number, 2}, none), B::stored);
        store.add(body.data(), body.size());
        std::string id;
        unsigned n = 0;
        const E ended = store.end_fragment(true, &id, &n);
        EXPECT_EQ(id, "r");
        EXPECT_EQ(n, number);
        return ended;
    };
    EXPECT_EQ(fragment(1, "first\n"), E::kept);
    EXPECT_EQ(fragment(1, "first\n"), E::same_again);
    EXPECT_EQ(fragment(1, "garbage\n"), E::other_bytes_again);
    // Fragment 1 has come three times but is still one number of two, so the message becomes whole
    // only here.
    EXPECT_EQ(fragment(2, "second\n"), E::kept);
    const std::optional<PartialStore::Joined> joined = store.take_joined();
    ASSERT_TRUE(joined);
    EXPECT_EQ(read_file(joined->path), "\nfirst\nsecond\n") << "the first copy is kept";
    store.remove_joined(*joined);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST(PartialStore, MissingNumbersAsRanges) {
    ScratchDir dir;
    PartialStore store(dir.path() + "/");
    mime::HeaderBlock none;
    // ASSERT can be used because this lambda returns nothing; when it fails it leaves the lambda,
    // not the test.
    auto keep = [&](const std::string& id, unsigned number, unsigned total) {
        ASSERT_EQ(store.begin_fragment({id, number, total}, none), PartialStore::Begun::stored);
        store.end_fragment(true);
    };
    // With 1, 3, 7 and 8 of 10 present the gaps are 2, 4 to 6, and 9 to 10; the last one is known
    // only from the total.
    for (unsigned n : {1u, 3u, 7u, 8u}) keep("a", n, 10);
    keep("b", 5, 0);
    // The highest number allowed, alone. The range "1-9999" expected below means that max_number
    // is 10000.
    keep("c", PartialStore::max_number, PartialStore::max_number);
    const std::vector<Missing> missing = missing_in(store);
    ASSERT_EQ(missing.size(), 3u);
    EXPECT_EQ(missing[0].numbers, "2, 4-6, 9-10");
    EXPECT_EQ(missing[1].numbers, "1-4");
    EXPECT_EQ(missing[1].total, 0u);
    EXPECT_EQ(missing[2].numbers, "1-9999");
    unsigned count = 0;
    store.for_each_missing([&](const PartialStore::Missing& m) { count += m.count; });
    // Numbers are counted, not ranges: a lacks 1 + 3 + 2 = 6, b lacks 4 and c lacks 9999.
    EXPECT_EQ(count, 6u + 4u + 9999u);
}

}  // namespace
