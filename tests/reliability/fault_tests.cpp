// Inputs that end anywhere, and outputs that cannot be written: each gives its message
// and status, and no output file stays that should have been removed.
#include "decoder_messages.hpp"
#include "encoder_messages.hpp"
#include "reliability_support.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

using namespace testing_support;
using reliability::Original;

const std::string me = dezarnx_path;  // dezarnx's program_name

std::string text_of(const host::FixedText& t) { return t.shift_jis; }

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Where the lines of one encoded file lie in its zarn text.
struct Layout {
    std::string text;
    std::size_t header_end;             // just after the header line's LF
    std::vector<std::size_t> line_starts;  // of the body lines, then of "``"
    std::size_t end_line_end;           // just after the LF of "end": the size line's start
    std::size_t per_line;               // file bytes a full body line carries
};

Layout layout_of(const std::string& type, const std::string& text) {
    Layout l{text, text.find("\r\n") + 2, {}, 0, type == "-86~" ? 27u : 18u};
    for (std::size_t at = l.header_end;; at = text.find("\r\n", at) + 2) {
        l.line_starts.push_back(at);
        if (text.compare(at, 4, "``\r\n") == 0) break;
    }
    l.end_line_end = l.line_starts.back() + 9;  // "``" and "end", each with CR LF
    return l;
}

// The places to cut: the start and the header, every kind of place in a body line (its
// start, inside its first cell, between cells, before and inside its CR LF) and every
// byte of the trailer.
std::vector<std::size_t> cut_places(const Layout& l) {
    std::vector<std::size_t> places = {0, 5, l.header_end - 2, l.header_end - 1};
    const std::size_t first = l.line_starts[0], last = l.line_starts[l.line_starts.size() - 2];
    for (std::size_t o : {0u, 1u, 2u, 3u, 4u, 5u, 36u, 71u, 72u, 73u}) places.push_back(first + o);
    const std::size_t last_length = l.line_starts.back() - last - 2;
    for (std::size_t o : {std::size_t{0}, std::size_t{1}, std::size_t{2}, last_length - 1, last_length, last_length + 1})
        places.push_back(last + o);
    for (std::size_t at = l.line_starts.back(); at <= l.text.size(); ++at) places.push_back(at);
    return places;
}

// The body line a place falls in (its index), and how far into it; none past the body.
struct InBody {
    bool inside;
    std::size_t line, offset;
};

InBody in_body(const Layout& l, std::size_t cut) {
    for (std::size_t k = 0; k + 1 < l.line_starts.size(); ++k) {
        if (cut >= l.line_starts[k] && cut < l.line_starts[k + 1]) return {true, k, cut - l.line_starts[k]};
    }
    return {false, 0, 0};
}

TEST(Faults, ZarnTextCutAnywhereThroughDezarn) {
    const std::string bytes = random_bytes(40, 3);
    for (const char* type : {"-4649", "-86~", "-24~"}) {
        const Layout l = layout_of(type, reliability::encode({{type, "f.bin", bytes}}));
        const std::size_t name_start = std::string(type) == "-4649" ? 11 : 10;
        for (std::size_t cut : cut_places(l)) {
            ScratchDir dir;
            ::mkdir((dir / "work").c_str(), 0777);
            write_file(dir / "in", l.text.substr(0, cut));
            RunResult r = reliability::run_in(dir / "work", dezarn_path, {dir / "in"});
            const std::vector<std::string> made = list_dir(dir / "work");
            char cut_off[512];
            std::snprintf(cut_off, sizeof cut_off, dezarn::cut_off.shift_jis, (dir / "in").c_str());
            const std::string where = std::string(type) + " cut at " + std::to_string(cut);
            auto expect_file = [&](const std::string& name, const std::string& content) {
                ASSERT_EQ(made, std::vector<std::string>{name}) << where;
                EXPECT_TRUE(read_file(dir / ("work/" + name)) == content) << where;
            };
            const InBody b = in_body(l, cut);
            if (cut < l.header_end) {
                // No whole header line: a header cut short still names a file, and the
                // input ends before its body; the file is put in place only once whole.
                if (cut <= name_start) {
                    EXPECT_EQ(r.status, 0) << where;
                } else {
                    EXPECT_EQ(r.status, 1) << where;
                    EXPECT_TRUE(ends_with(r.err, cut_off)) << where;
                }
                EXPECT_TRUE(made.empty()) << where;
            } else if (b.inside && b.offset >= 2) {
                // A last line without its line end fails at its end: the file is removed,
                // and the status says so.
                EXPECT_EQ(r.status, 1) << where;
                EXPECT_TRUE(ends_with(r.err, text_of(dezarn::text_broken_off))) << where;
                EXPECT_TRUE(made.empty()) << where;
            } else if (cut < l.line_starts.back() + 4) {
                // Whole body lines (or a line too short to begin with a cell, or a part of
                // the end-of-body line), then the end: no file is left under its name.
                EXPECT_EQ(r.status, 1) << where;
                EXPECT_TRUE(ends_with(r.err, cut_off)) << where;
                EXPECT_TRUE(made.empty()) << where;
            } else {
                // The body is whole; the trailer is compared as far as it goes, and only a
                // size that differs changes the status.
                expect_file("f.bin", bytes);
                const std::string size_line = "size 40";
                std::size_t into_end = cut - (l.line_starts.back() + 4), into_size = cut - l.end_line_end;
                EXPECT_EQ(r.status, into_size >= 5 && into_size < size_line.size() ? 1 : 0) << where;
                if (cut == l.line_starts.back() + 4 || cut == l.end_line_end) {
                    EXPECT_EQ(r.err, "") << where;
                } else if (into_end < 5 || into_size < 5) {
                    EXPECT_TRUE(ends_with(r.err, text_of(dezarn::bad_footer))) << where;
                } else if (into_size < size_line.size()) {
                    // "size " states 0, "size 4" states 4.
                    const unsigned long stated = into_size == 5 ? 0 : 4;
                    char differs[256];
                    std::snprintf(differs, sizeof differs, dezarn::size_differs.shift_jis, stated, 40ul);
                    EXPECT_TRUE(ends_with(r.err, differs)) << where;
                } else {
                    EXPECT_TRUE(ends_with(r.err, " 40 bytes.\n")) << where;
                }
            }
        }
    }
}

TEST(Faults, ZarnTextCutAnywhereThroughDezarnx) {
    const std::string bytes = random_bytes(40, 4);
    for (const char* type : {"-4649", "-86~", "-24~"}) {
        const Layout l = layout_of(type, reliability::encode({{type, "f.bin", bytes}}));
        bool keep = false;
        for (std::size_t cut : cut_places(l)) {
            keep = !keep;
            ScratchDir dir;
            write_file(dir / "in", l.text.substr(0, cut));
            std::vector<std::string> args = {"in"};
            if (keep) args.insert(args.begin(), "-k");
            RunResult r = reliability::run_in(dir.path(), dezarnx_path, args);
            const std::string where = std::string(type) + " cut at " + std::to_string(cut) + (keep ? " with -k" : "");
            EXPECT_TRUE(r.out == l.text.substr(0, cut) || cut >= l.header_end) << where;
            const std::vector<std::string> made = list_dir(dir.path());
            if (cut < l.header_end) {
                // A header line without its line end is none.
                EXPECT_EQ(r.status, 0) << where;
                EXPECT_EQ(made, std::vector<std::string>{"in"}) << where;
            } else if (cut < l.end_line_end) {
                // No whole end line: the file is abandoned, with what its whole lines gave,
                // and is damaged once it had a byte.
                const InBody b = in_body(l, cut);
                const std::size_t lines = b.inside ? b.line : l.line_starts.size() - 1;
                const std::size_t received = std::min(bytes.size(), lines * l.per_line);
                // A file that gave no byte is no file found.
                EXPECT_TRUE(ends_with(r.err, (keep ? output_kept : output_deleted) +
                                                 (received > 0 ? "" : "no encoded file found.\n")))
                    << where;
                EXPECT_EQ(r.status, received > 0 ? 4 : 0) << where;
                if (keep) {
                    EXPECT_TRUE(read_file(dir / "f.bin") == bytes.substr(0, received)) << where;
                } else {
                    EXPECT_EQ(made, std::vector<std::string>{"in"}) << where;
                }
            } else {
                EXPECT_EQ(r.status, 0) << where;
                // A size line cut short is no size line.
                EXPECT_TRUE(read_file(dir / "f.bin") == bytes) << where;
                EXPECT_TRUE(ends_with(r.err, "size 40 bytes\n")) << where;
            }
        }
    }
}

// A file-size limit (SIGXFSZ ignored) that the second file of an input runs into: the
// first stays whole in both decoders; dezarn removes what it wrote of the second, as
// dezarnx does, which keeps it with -k.
TEST(Faults, AnOutputFileThatCannotBeWrittenInFull) {
    const std::string first = random_bytes(1000, 1), second = random_bytes(300000, 2);
    const std::string text = reliability::encode({{"-86~", "a.bin", first}, {"-24~", "b.bin", second}});
    RunOptions limited;
    limited.file_size_limit = 200000;
    {
        ScratchDir dir;
        ::mkdir((dir / "work").c_str(), 0777);
        write_file(dir / "in", text);
        RunResult r = reliability::run_in(dir / "work", dezarn_path, {dir / "in"}, limited);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "a.bin\nb.bin\n");
        char cannot_write[256];
        std::snprintf(cannot_write, sizeof cannot_write, dezarn::cannot_write_because.shift_jis, "b.bin", std::strerror(EFBIG));
        EXPECT_TRUE(ends_with(r.err, cannot_write));
        EXPECT_TRUE(read_file(dir / "work/a.bin") == first);
        EXPECT_EQ(list_dir(dir / "work"), std::vector<std::string>{"a.bin"});
    }
    for (bool keep : {false, true}) {
        ScratchDir dir;
        write_file(dir / "in", text);
        std::vector<std::string> args = {"in"};
        if (keep) args.insert(args.begin(), "-k");
        RunResult r = reliability::run_in(dir.path(), dezarnx_path, args, limited);
        EXPECT_EQ(r.status, 3);
        EXPECT_TRUE(ends_with(r.err, cant(me, "write", "b.bin", EFBIG) + (keep ? output_kept : output_deleted))) << r.err;
        EXPECT_TRUE(read_file(dir / "a.bin") == first);
        EXPECT_EQ(file_exists(dir / "b.bin"), keep);
        if (keep) {
            const std::string part = read_file(dir / "b.bin");
            EXPECT_LE(part.size(), 200000u);
            EXPECT_TRUE(part == second.substr(0, part.size()));
        }
    }
}

// A file-size limit, its signal ignored or at its default action: the write that meets
// it fails and is reported like any other; what enzarn wrote before it stays, dezarn's
// unfinished file goes.
TEST(Faults, AFileSizeLimitIsAWriteThatFails) {
    const std::string bytes = random_bytes(300000, 8);
    const std::string text = reliability::encode({{"-86~", "f", bytes}});
    char enzarn_failed[256], dezarn_failed[256];
    std::snprintf(enzarn_failed, sizeof enzarn_failed, enzarn::cannot_write_stdout.shift_jis, std::strerror(EFBIG));
    std::snprintf(dezarn_failed, sizeof dezarn_failed, dezarn::cannot_write_because.shift_jis, "f", std::strerror(EFBIG));
    for (bool ignored : {true, false}) {
        const std::string where = ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default";
        RunOptions limited;
        limited.file_size_limit = 100000;
        limited.file_size_signal_ignored = ignored;
        ScratchDir dir;
        write_file(dir / "f", bytes);
        RunOptions to_file = limited;
        to_file.stdout_path = dir / "out.zt";
        RunResult encoded = reliability::run_in(dir.path(), enzarn_path, {"f"}, to_file);
        EXPECT_EQ(encoded.signal, 0) << where;
        EXPECT_EQ(encoded.status, 1) << where;
        EXPECT_EQ(encoded.err, enzarn_failed) << where;
        EXPECT_TRUE(read_file(dir / "out.zt") == text.substr(0, 100000)) << where;

        ::mkdir((dir / "work").c_str(), 0777);
        write_file(dir / "in", text);
        RunResult decoded = reliability::run_in(dir / "work", dezarn_path, {dir / "in"}, limited);
        EXPECT_EQ(decoded.signal, 0) << where;
        EXPECT_EQ(decoded.status, 1) << where;
        EXPECT_TRUE(ends_with(decoded.err, dezarn_failed)) << where;
        EXPECT_TRUE(list_dir(dir / "work").empty()) << where;
    }
}

// Standard output on a full device: enzarn stops in the middle of a file, dezarnx at the
// last block of text it passes through, after the files it finished.
TEST(Faults, AStandardOutputThatCannotBeWritten) {
    RunOptions full;
    full.stdout_path = "/dev/full";
    {
        ScratchDir dir;
        write_file(dir / "big", random_bytes(2000000, 5));
        write_file(dir / "small", "abc");
        RunResult r = reliability::run_in(dir.path(), enzarn_path, {"big", "small"}, full);
        EXPECT_EQ(r.status, 1);
        char expected[256];
        std::snprintf(expected, sizeof expected, enzarn::cannot_write_stdout.shift_jis, std::strerror(ENOSPC));
        EXPECT_EQ(r.err, expected);
    }
    {
        ScratchDir dir;
        const std::string bytes = random_bytes(500, 6);
        write_file(dir / "in", "Hello\r\n" + reliability::encode({{"-4649", "a.bin", bytes}}) + "bye\r\n");
        RunResult r = reliability::run_in(dir.path(), dezarnx_path, {"in"}, full);
        EXPECT_EQ(r.status, 3);
        EXPECT_TRUE(ends_with(r.err, "size 500 bytes\n" + cant(me, "write", "stdout", ENOSPC))) << r.err;
        EXPECT_TRUE(read_file(dir / "a.bin") == bytes);
    }
}

}  // namespace
