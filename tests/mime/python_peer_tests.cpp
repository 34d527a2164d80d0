// Mails built by Python's email package, read by the MIME reader and by Python: the same
// files with the same bytes and names, and the same decoded text.
#include "reader_support.hpp"

#include "programs.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Two digits make one byte, so "4a4b" gives "JK". An odd digit at the end is ignored, and stoi
// throws when a pair does not begin with a hex number.
std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

struct PythonPart {
    std::string kind, name, type, bytes;
};

// Each line holds kind, name, type and bytes, parted by blanks. Name and bytes are in hex, so a
// blank inside them cannot split a field.
std::vector<PythonPart> python_parts(const std::string& path) {
    std::vector<PythonPart> parts;
    std::istringstream lines(read_file(path));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        PythonPart p;
        std::string name, bytes;
        fields >> p.kind >> name >> p.type >> bytes;
        // "-" stands for no name, since >> would skip an empty field and take the type for the
        // name.
        p.name = name == "-" ? "" : from_hex(name);
        // For a part without bytes the fourth field may be absent; the string then stays empty and
        // so does the result.
        p.bytes = from_hex(bytes);
        parts.push_back(p);
    }
    return parts;
}

// A name as this system has it: its Shift-JIS bytes where it has them.
std::string in_name_form(const std::string& utf8) { return iconv_convert(utf8, "UTF-8", "CP932").value_or(utf8); }

TEST(PythonPeer, SameFilesAndText) {
    ScratchDir dir;
    const RunResult made = run({"/usr/bin/python3", ZARN_PYTHON_MAILS, dir.path()});
    ASSERT_EQ(made.status, 0) << made.err;
    std::size_t compared = 0;
    for (const std::string& file : list_dir(dir.path())) {
        if (!file.ends_with(".eml")) continue;
        const std::string mail = read_file(dir / file);
        // The four characters of ".eml" are replaced: "a.eml" is checked against "a.parts".
        const std::vector<PythonPart> expected = python_parts(dir / (file.substr(0, file.size() - 4) + ".parts"));
        mime_testing::Reading r;
        mime_testing::ScannerUu uu;
        mime::MessageReader reader(r.events, uu, dezarnx::mail_name_form);
        mime_testing::read_input(reader, mail, r);

        std::vector<PythonPart> files;
        std::string text;
        // The reader gives text out in pieces of its own cutting, so text is compared only as one
        // joined string, while files are compared one by one in order.
        for (const PythonPart& p : expected) {
            if (p.kind == "file") {
                files.push_back(p);
            } else {
                text += p.bytes;
            }
        }
        // An ASSERT, because the loop below indexes both lists with the same i.
        ASSERT_EQ(r.events.attachments.size(), files.size()) << file;
        compared += files.size();
        for (std::size_t i = 0; i < files.size(); ++i) {
            const mime_testing::Attachment& got = r.events.attachments[i];
            EXPECT_TRUE(got.bytes == files[i].bytes) << file << ": file " << i << " (" << got.name << ")";
            EXPECT_EQ(got.type, files[i].type) << file << ": file " << i;
            EXPECT_EQ(got.end, mime::PartEnd::complete) << file << ": file " << i;
            if (!files[i].name.empty()) {
                EXPECT_EQ(got.name, in_name_form(files[i].name)) << file << ": file " << i;
            } else {
                EXPECT_FALSE(got.named) << file << ": file " << i;
            }
        }
        EXPECT_EQ(r.events.decoded_text(), text) << file;
        EXPECT_TRUE(r.events.notices.empty()) << file;
    }
    // Guards against a run that passes because no mail was found. It counts attached files, not
    // mails, so it changes with the cases the script writes.
    EXPECT_EQ(compared, 32u) << "every case was read";
}

}  // namespace
