// Which part of which file a message or a line says it holds, for files posted in
// several messages: "part i of N", read from the lines posters and their programs write,
// and a key that tells the parts of one file from those of another. Pure functions of
// the text: no state, nothing kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dezarnx {

// A part number: number 1 to total, total at most max_part_number.
struct PartNumber {
    unsigned number = 0;
    unsigned total = 0;
    bool operator==(const PartNumber&) const = default;
};
inline constexpr unsigned max_part_number = 10000;

// What a line says of the part it starts or ends: its number, and the file's name when
// the line gives one (within the line; empty when it gives none).
struct PartLine {
    PartNumber part;
    std::string_view name;
};

// A part marker of zarn text, a line that begins with "BEGIN" or "END", that carries a
// part number: "i/N" or "i of N" anywhere after its first word, as in
// "BEGIN --- pic.jpg part 2/3 ---" (the name is what stands between "--- " and " part").
std::optional<PartLine> marker_part(std::string_view line);

// uuenview's line before each part, "_=_ Part 002 of 004 of file pic.jpg".
std::optional<PartLine> uuenview_part(std::string_view line);

// The line other posters write, "section 2 of 4 of file pic.jpg < uuencode by ... >"
// (the name is the word after "of file").
std::optional<PartLine> section_part(std::string_view line);

// A line of dashes around a part number, as posters of BinHex put one before each piece
// of its block: "--- part 2 of 3 ---" (three dashes or more at each end, "part 2/3" too,
// blanks between); nothing else stands in it.
std::optional<PartNumber> dashed_part_line(std::string_view line);

// What a Subject says: the part number, by the first of these forms that it holds (its
// last place when it holds it twice): "(i/N)", "[i/N]", "part i of N", "i/N"; and the
// Subject itself with that number, list tags such as "[ml:01207]" or "[ml 123]" (which
// are no part numbers), a "Re:" in front and a " -" or ":" left at the end taken out,
// blanks run together: what the parts of one file have in common. Part 0, a description
// posted before the parts, is no part.
struct SubjectPart {
    PartNumber part;
    std::string rest;
};
std::optional<SubjectPart> subject_part(std::string_view subject);
// A Subject's rest as subject_part takes it, whether it holds a part number or not.
std::string subject_rest(std::string_view subject);

}  // namespace dezarnx
