// The part numbers and keys read from lines and Subjects, as tables: every form a poster
// or a program writes, and the look-alikes that are none.
#include "part_identity.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace dezarnx;

struct LineCase {
    const char* line;
    unsigned number, total;  // 0, 0: none
    const char* name;
};

template <typename Parse>
void check_lines(const LineCase* begin, const LineCase* end, Parse parse) {
    for (const LineCase* c = begin; c != end; ++c) {
        const std::optional<PartLine> part = parse(c->line);
        if (c->total == 0) {
            EXPECT_FALSE(part) << c->line;
            continue;
        }
        ASSERT_TRUE(part) << c->line;
        EXPECT_EQ(part->part, (PartNumber{c->number, c->total})) << c->line;
        EXPECT_EQ(part->name, c->name) << c->line;
    }
}

TEST(PartIdentity, MarkerLines) {
    const LineCase cases[] = {
        // As enzarn writes them between parts, with the name.
        {"BEGIN --- pic.jpg part 2/3 ---", 2, 3, "pic.jpg"},
        {"END --- pic.jpg part 1/3 ---", 1, 3, "pic.jpg"},
        {"BEGIN --- my pic.jpg part 10/12 ---", 10, 12, "my pic.jpg"},
        // Numbers anywhere after the word, "i of N" too; no name where none is framed.
        {"BEGIN --- part 2/3 ---", 2, 3, ""},
        {"END ------ cut here (part 1 of 4) ------", 1, 4, ""},
        {"BEGIN-2/5", 2, 5, ""},
        {"BEGIN --- 002/004 ---", 2, 4, ""},
        // No part number: the sections of today, the trailer, numbers out of range.
        {"BEGIN --- cut here ---", 0, 0, ""},
        {"END--cut here--cut here", 0, 0, ""},
        {"END --- part 4/3 ---", 0, 0, ""},
        {"END --- part 0/3 ---", 0, 0, ""},
        {"BEGIN --- part 2/99999 ---", 0, 0, ""},
        {"BEGIN --- 2024/05/06 ---", 0, 0, ""},
        {"end --- part 1/3 ---", 0, 0, ""},
        {"BEGINNING 1/2", 1, 2, ""},  // a line that begins with BEGIN is a marker
    };
    check_lines(std::begin(cases), std::end(cases), marker_part);
}

TEST(PartIdentity, UuenviewAndSectionLines) {
    const LineCase uuenview[] = {
        {"_=_ Part 002 of 004 of file pic.jpg", 2, 4, "pic.jpg"},
        {"_=_ Part 1 of 1 of file a name.txt  ", 1, 1, "a name.txt"},
        {"_=_ part 3 of 12 of file x", 3, 12, "x"},
        {"_=_ ", 0, 0, ""},
        {"_=_ Part 002 of 004", 0, 0, ""},
        {"_=_ Part 005 of 004 of file pic.jpg", 0, 0, ""},
        {"_=_ Part 2 of 4 of file ", 0, 0, ""},
    };
    check_lines(std::begin(uuenview), std::end(uuenview), uuenview_part);
    const LineCase section[] = {
        {"section 2 of 4 of file pic.jpg  < uuencode by Dr. Who >", 2, 4, "pic.jpg"},
        {"Section 1 of 3 of file archive.zip", 1, 3, "archive.zip"},
        {"section 2 of uuencode 5.25 of file foo.zip", 0, 0, ""},
        {"sections 2 of 4 of file x", 0, 0, ""},
        {"section 2 of 4 of files x", 0, 0, ""},
    };
    check_lines(std::begin(section), std::end(section), section_part);
}

// The lines of dashes BinHex posters put before each piece: the number alone between
// the dashes, nothing else.
TEST(PartIdentity, DashedPartLines) {
    const LineCase cases[] = {
        {"--- part 2 of 3 ---", 2, 3, ""},
        {"---- Part 10/12 ----", 10, 12, ""},
        {"  ---part 1 of 4---  ", 1, 4, ""},
        {"------ PART 004 OF 004 ------", 4, 4, ""},
        {"--- part 2 of 3", 0, 0, ""},              // no dashes after
        {"-- part 2 of 3 --", 0, 0, ""},            // two are a signature's
        {"--- end of part 1 ---", 0, 0, ""},        // the end of a part, not its number
        {"--- pic.sit part 2 of 3 ---", 0, 0, ""},
        {"--- part 2 of 3 --- cut here", 0, 0, ""},
        {"--- part 4 of 3 ---", 0, 0, ""},
        {"--- part 2 ---", 0, 0, ""},
        {"--- parts 2 of 3 ---", 0, 0, ""},
    };
    check_lines(std::begin(cases), std::end(cases), [](std::string_view line) -> std::optional<PartLine> {
        const std::optional<PartNumber> part = dashed_part_line(line);
        if (!part) return std::nullopt;
        return PartLine{*part, {}};
    });
    // The Subject's rest, with or without a number.
    EXPECT_EQ(subject_rest("Re: [mac-ml:0042] Stuffit 4.5 for the Mac"), "Stuffit 4.5 for the Mac");
    EXPECT_EQ(subject_rest("[mac-ml:0042] Stuffit.sit.hqx (2/3)"), "Stuffit.sit.hqx");
}

TEST(PartIdentity, Subjects) {
    struct Case {
        const char* subject;
        unsigned number, total;  // 0, 0: none
        const char* rest;
    };
    const Case cases[] = {
        {"pic.jpg (2/4)", 2, 4, "pic.jpg"},
        {"[ pic.jpg ] (001/004)", 1, 4, "[ pic.jpg ]"},
        {"my picture (003/004) - [ pic.jpg ]", 3, 4, "my picture - [ pic.jpg ]"},
        {"pic.jpg [2/4]", 2, 4, "pic.jpg"},
        {"pic.jpg - part 2 of 4", 2, 4, "pic.jpg"},
        {"pic.jpg: Part 10 of 12", 10, 12, "pic.jpg"},
        {"pic.jpg 2/4", 2, 4, "pic.jpg"},
        // "(i/N)" before "[i/N]", the last of a form when it stands twice.
        {"pic.jpg [1/2] (3/4)", 3, 4, "pic.jpg [1/2]"},
        {"pic (1/2) again (2/2)", 2, 2, "pic (1/2) again"},
        // List tags are no part numbers, and go from the key; so does Re:.
        {"[pics-ml:01207] pic.jpg (2/4)", 2, 4, "pic.jpg"},
        {"[ml 123] pic.jpg [2/4]", 2, 4, "pic.jpg"},
        {"Re: [ml:5] Re: pic.jpg (2/4)", 2, 4, "pic.jpg"},
        {"[pics-ml:01207] pic.jpg", 0, 0, ""},
        // Blanks run together.
        {"  pic.jpg\t ( 2 / 4 )  ", 2, 4, "pic.jpg"},
        // Look-alikes: dates, versions, a description (part 0), numbers out of range.
        {"meeting 2024/05/06", 0, 0, ""},
        {"release v1/2", 0, 0, ""},
        {"pic.jpg (0/4)", 0, 0, ""},
        {"pic.jpg (5/4)", 0, 0, ""},
        {"departure 2 of 4", 0, 0, ""},
        {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        const std::optional<SubjectPart> part = subject_part(c.subject);
        if (c.total == 0) {
            EXPECT_FALSE(part) << c.subject;
            continue;
        }
        ASSERT_TRUE(part) << c.subject;
        EXPECT_EQ(part->part, (PartNumber{c.number, c.total})) << c.subject;
        EXPECT_EQ(part->rest, c.rest) << c.subject;
    }
}

}  // namespace
