/*
 * Turns a recorded Problem into one English sentence: the quoted file name, its part number where
 * there is one, then a text chosen by the check. The numbers of a Problem have no fixed meaning,
 * so each case places them by what the reader stored for that check, and a new check needs a case
 * here that agrees with how the reader fills it.
 */
#include "yenc_messages.hpp"

#include "report_text.hpp"

#include <cinttypes>

namespace yenc {

using text::format;
using text::plural;

std::string describe(const Problem& p, std::string_view name, std::uint32_t part) {
    // "`name'" or "`name' part N"; a name is at most max_name bytes, so the line fits.
    std::string who(1, '`');
    who.append(name);
    who += '\'';
    if (part != 0) who += format(" part %" PRIu32, part);
    // w points into who, so who must not change from here on. A name from a header line holds no
    // NUL, so %s prints it whole.
    const char* w = who.c_str();
    switch (p.check) {
    case Check::no_trailer: return format("%s: no `=yend' line.", w);
    case Check::unreadable_trailer: return format("%s: its `=yend' line cannot be read.", w);
    case Check::trailer_part: return format("%s: its `=yend' line is of part %" PRIu64 ".", w, p.found);
    case Check::size:
        return format("%s should have been %" PRIu64 " byte%s long but was %" PRIu64 " byte%s.", w, p.expected, plural(p.expected), p.found,
                      plural(p.found));
    case Check::trailer_size:
        return format("%s: its `=yend' line says %" PRIu64 " byte%s, its header %" PRIu64 ".", w, p.found, plural(p.found), p.expected);
    // Leading zeros fill eight digits: a CRC of 0x1a2b reads 00001a2b.
    case Check::part_crc: return format("%s: pcrc32 should have been %08" PRIx64 " but was %08" PRIx64 ".", w, p.expected, p.found);
    case Check::file_crc: return format("%s: crc32 should have been %08" PRIx64 " but was %08" PRIx64 ".", w, p.expected, p.found);
    case Check::no_range: return format("%s: no `=ypart' line, not written.", w);
    case Check::unreadable_range: return format("%s: its `=ypart' line cannot be read, not written.", w);
    case Check::bad_range:
        // Here expected and found are the two ends of the range: 90, 120 and a size of 100 read as
        // bytes 90 to 120 of a file of 100.
        return format("%s: bytes %" PRIu64 " to %" PRIu64 " are no range of a file of %" PRIu64 " byte%s, not written.", w, p.expected, p.found,
                      p.at, plural(p.at));
    case Check::second_range: return format("%s: a second `=ypart' line gives another range.", w);
    case Check::overlap: return format("%s: bytes %" PRIu64 " to %" PRIu64 " overlap bytes that came before, not written.", w, p.expected, p.found);
    case Check::too_many_files: return format("%s: not written, %" PRIu64 " files are under way already.", w, p.at);
    case Check::too_many_ranges: return format("%s: not written, too many gaps between the parts that came.", w);
    case Check::other_bytes_again:
        return format("%s: sent again with other bytes (crc32 %08" PRIx64 ", first %08" PRIx64 "), the first copy is kept.", w, p.found, p.expected);
    case Check::missing:
        return format("%s: %" PRIu64 " byte%s never came, in %" PRIu64 " gap%s from byte %" PRIu64 ".", w, p.expected, plural(p.expected), p.found,
                      plural(p.found), p.at);
    }
    // The switch names every Check, so only a value outside the enumeration gets here.
    return who;
}

}  // namespace yenc
