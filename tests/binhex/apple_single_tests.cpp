// The AppleSingle reader: files built here from their entries in any order, fed in
// chunks of every size, and bytes that are no AppleSingle file.
#include "apple_single.hpp"

#include "programs.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using binhex::AppleSingleCheck;
using testing_support::random_bytes;

// Big-endian bytes, the highest kept byte first: be(0x00051600, 4) gives 00 05 16 00 and be(5, 2)
// gives 00 05. Bits above the low n bytes are dropped, so a 2-byte count holds at most 65535.
std::string be(std::uint32_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Holds no offset: apple_single works that out from the layout, so the same entries can be laid
// out in several ways.
struct Entry {
    std::uint32_t id;
    std::string bytes;
};

// An AppleSingle file: the header, the table in the order given, then the entries in
// the order given by `layout` (indexes into entries), each after a gap of `gap` bytes.
std::string apple_single(const std::vector<Entry>& entries, const std::vector<std::size_t>& layout, std::uint32_t version = 0x00020000,
                         std::size_t gap = 0, std::uint32_t magic = 0x00051600) {
    // 4 + 4 + 16 + 2 = 26 bytes. The 16 filler bytes are spaces for version 1 and zeros otherwise.
    std::string head = be(magic, 4) + be(version, 4) + std::string(16, version == 0x00010000 ? ' ' : '\0') +
                       be(static_cast<std::uint32_t>(entries.size()), 2);
    // Starts as zeros, so an index missing from `layout` would keep offset 0 in the table; each
    // entry has to appear there exactly once.
    std::vector<std::uint32_t> offsets(entries.size());
    std::string body;
    // The first byte after the table, which takes 12 bytes an entry: with two entries 26 + 24 =
    // 50.
    std::size_t at = head.size() + 12 * entries.size();
    for (std::size_t i : layout) {
        body += std::string(gap, '\xEE');
        at += gap;
        // Taken after the gap was added, so the offset points at the entry's own bytes and not at
        // the filler.
        offsets[i] = static_cast<std::uint32_t>(at);
        body += entries[i].bytes;
        at += entries[i].bytes.size();
    }
    // The table follows the order of `entries`, whatever the layout, which is why the offsets had
    // to be gathered first.
    for (std::size_t i = 0; i < entries.size(); ++i)
        head += be(entries[i].id, 4) + be(offsets[i], 4) + be(static_cast<std::uint32_t>(entries[i].bytes.size()), 4);
    return head + body;
}

// What the reader reported: a log line for each start and end, and the data bytes joined. Calls of
// data() leave no trace in the log, so one expected log serves every chunk size.
struct Read {
    std::string log;
    std::string file;
};

// Writes into a Read owned by the caller, which must outlive it.
class Recording final : public binhex::AppleSingleOutput {
public:
    explicit Recording(Read& r) : r_(r) {}
    void start_file(const binhex::AppleSingleStart& s) override {
        r_.log += std::string(s.apple_single ? "start" : "as they are") + (s.name ? " name=" + std::string(*s.name) : "") + " " +
                  std::to_string(s.data_length) + " " + std::to_string(s.resource_length) + "\n";
    }
    void data(const unsigned char* bytes, std::size_t n) override { r_.file.append(reinterpret_cast<const char*>(bytes), n); }
    void end_file(const binhex::AppleSingleEnd& e) override {
        r_.log += "end " + std::to_string(e.data_bytes);
        // Every problem other than cut_off is logged as entry_in_header.
        for (AppleSingleCheck c : e.problems) r_.log += c == AppleSingleCheck::cut_off ? " cut_off" : " entry_in_header";
        r_.log += "\n";
    }

private:
    Read& r_;
};

// The bytes in chunks of `chunk` bytes (0: random sizes).
Read read(const std::string& bytes, std::size_t chunk, unsigned seed = 1) {
    Read r;
    Recording out(r);
    binhex::AppleSingleReader reader(out);
    std::mt19937 random(seed);
    for (std::size_t at = 0; at < bytes.size();) {
        // Random chunks are 1 to 40 bytes; the fixed seed makes a failing split come back on the
        // next run.
        const std::size_t n = std::min(bytes.size() - at, chunk > 0 ? chunk : 1 + random() % 40);
        reader.take(reinterpret_cast<const unsigned char*>(bytes.data() + at), n);
        at += n;
    }
    // Needed even when no bytes were fed: empty input is still expected to give a start and an
    // end.
    reader.end();
    return r;
}

TEST(AppleSingle, TheDataForkNamedByTheRealNameInAnyLayout) {
    const std::string data = random_bytes(3000, 1), resource = random_bytes(500, 2);
    // The layouts below are indexes into this list, so 3 is the data fork. In the first layout the
    // data begins at 26 + 60 + 32 + 8 + 500 = 626.
    const std::vector<Entry> entries = {
        {9, std::string(32, 'F')},  // the Finder's
        {binhex::real_name_entry, "Read\x8E Me"},
        {binhex::resource_fork_entry, resource},
        {binhex::data_fork_entry, data},
        {8, std::string(16, 'D')},  // dates
    };
    struct Case {
        const char* what;
        std::vector<std::size_t> layout;
        std::uint32_t version;
        std::size_t gap;
        std::string log;
    } cases[] = {
        {"the name first, the data fork last", {0, 1, 2, 3, 4}, 0x00020000, 0, "start name=Read\x8E Me 3000 500\nend 3000\n"},
        {"as version 1, with gaps between entries", {1, 0, 3, 2, 4}, 0x00010000, 7, "start name=Read\x8E Me 3000 500\nend 3000\n"},
        {"the name after the data fork: no name", {3, 1, 2, 0, 4}, 0x00020000, 0, "start 3000 500\nend 3000\n"},
    };
    for (const Case& c : cases) {
        const std::string file = apple_single(entries, c.layout, c.version, c.gap);
        // 26 ends the first chunk exactly at the end of the header; 100000 hands over the whole
        // file at once.
        for (std::size_t chunk : {0u, 1u, 7u, 26u, 100000u}) {
            const Read r = read(file, chunk);
            EXPECT_EQ(r.log, c.log) << c.what << ", chunks of " << chunk;
            EXPECT_EQ(r.file, data) << c.what << ", chunks of " << chunk;
        }
    }
}

TEST(AppleSingle, FilesWithoutTheirDataForkOrCutOff) {
    const std::string resource = random_bytes(200, 3);
    const std::string with_data = apple_single({{binhex::real_name_entry, "n"}, {binhex::data_fork_entry, "0123456789"}}, {0, 1});
    std::string in_header = with_data;
    // The first table entry begins at 26 with its 4-byte id, so its offset fills bytes 30 to 33
    // and 33 is the lowest byte. The offset goes from 50 to 4. The name is then not reported, but
    // the data fork still comes through whole.
    in_header[26 + 7] = 4;  // the name's offset, in its entry of the table: inside the header
    struct Case {
        const char* what;
        std::string bytes;
        std::string log;
        std::string file;
    } cases[] = {
        {"a resource fork alone", apple_single({{binhex::resource_fork_entry, resource}, {binhex::real_name_entry, "r"}}, {0, 1}),
         "start name=r 0 200\nend 0\n", ""},
        {"an empty data fork", apple_single({{binhex::data_fork_entry, ""}, {binhex::real_name_entry, "e"}}, {0, 1}),
         "start name=e 0 0\nend 0\n", ""},
        {"no entries at all", apple_single({}, {}), "start 0 0\nend 0\n", ""},
        {"cut off in the data fork", with_data.substr(0, with_data.size() - 3), "start name=n 10 0\nend 7 cut_off\n", "0123456"},
        {"cut off in the table", with_data.substr(0, 30), "start 0 0\nend 0 cut_off\n", ""},
        {"cut off in the header", with_data.substr(0, 20), "start 0 0\nend 0 cut_off\n", ""},
        {"an entry inside the table", in_header, "start 10 0\nend 10 entry_in_header\n", "0123456789"},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {0u, 1u, 1000u}) {
            const Read r = read(c.bytes, chunk);
            EXPECT_EQ(r.log, c.log) << c.what;
            EXPECT_EQ(r.file, c.file) << c.what;
        }
    }
}

// Bytes that are no AppleSingle file are the file, every byte of them.
TEST(AppleSingle, OtherBytesAreTheFileAsTheyAre) {
    const std::vector<Entry> entries = {{binhex::data_fork_entry, "data"}};
    // The last two have the layout of a valid file and differ from one only in the magic or the
    // version, so their headers and tables must come out as data too.
    const std::string cases[] = {
        "",
        "short",
        std::string("\x00\x05\x16\x00", 4),  // the magic alone: too short to tell
        random_bytes(5000, 4),
        apple_single(entries, {0}, 0x00020000, 0, 0x00051607),  // AppleDouble's header
        apple_single(entries, {0}, 0x00030000),                 // a version not known
    };
    for (const std::string& bytes : cases) {
        for (std::size_t chunk : {0u, 1u, 3u, 1000u}) {
            const Read r = read(bytes, chunk);
            // The lengths at the start are 0 for such bytes; only the end tells the real count.
            EXPECT_EQ(r.log, "as they are 0 0\nend " + std::to_string(bytes.size()) + "\n");
            EXPECT_EQ(r.file, bytes);
        }
    }
}

// end() must leave the reader ready for the next attachment, whether the last one was AppleSingle
// or not. Both logs and data add up in the same Read.
TEST(AppleSingle, OneReaderForManyAttachments) {
    Read r;
    Recording out(r);
    binhex::AppleSingleReader reader(out);
    const std::string a = apple_single({{binhex::data_fork_entry, "first"}}, {0});
    reader.take(reinterpret_cast<const unsigned char*>(a.data()), a.size());
    reader.end();
    reader.take(reinterpret_cast<const unsigned char*>("plain"), 5);
    reader.end();
    reader.take(reinterpret_cast<const unsigned char*>(a.data()), a.size());
    reader.end();
    EXPECT_EQ(r.log, "start 5 0\nend 5\nas they are 0 0\nend 5\nstart 5 0\nend 5\n");
    EXPECT_EQ(r.file, "firstplainfirst");
}

}  // namespace
