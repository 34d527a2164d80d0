/*
 * Turns one failed check of the reader into one sentence for the user. The split is whether the
 * header came whole and passed its CRC: before that the text is known by its line number alone and
 * nothing is written, after it the file's name leads the sentence. Checks that cannot occur on a
 * given side of that split fall out of its switch to a general "damaged" sentence.
 */
#include "binhex_messages.hpp"

#include "report_text.hpp"

#include <cinttypes>

namespace binhex {

using text::format;
using text::plural;

namespace {

const char* where(Stage stage) {
    switch (stage) {
    case Stage::header: return "in its header";
    case Stage::data_fork: return "in its data fork";
    case Stage::data_crc: return "in its data fork's CRC";
    case Stage::resource_fork: return "in its resource fork";
    case Stage::resource_crc: return "in its resource fork's CRC";
    // Shares the return below, so every path yields a text.
    case Stage::whole: break;
    }
    return "after its end";
}

// Of a text whose header never came whole, or failed its check.
std::string describe_unstarted(const Problem& p, std::int64_t line_number) {
    const auto line = static_cast<long long>(line_number);
    switch (p.check) {
    case Check::header_crc:
        // Expected is the CRC stored in the text, found the one computed from its bytes; a CRC of
        // 0x1F prints as 001F.
        return format("BinHex at line %lld: the header's CRC should have been %04" PRIX64 " but was %04" PRIX64 ", nothing is written.", line,
                      p.expected, p.found);
    case Check::orphan_run: return format("BinHex at line %lld: it begins with a run of no byte, nothing is written.", line);
    case Check::too_short: return format("BinHex at line %lld: the closing colon came in its header, nothing is written.", line);
    case Check::cut_off: return format("BinHex at line %lld: cut off in its header, nothing is written.", line);
    case Check::data_crc:
    case Check::resource_crc:
    case Check::too_long: break;
    }
    return format("BinHex at line %lld: damaged, nothing is written.", line);
}

}  // namespace

std::string describe(const Problem& p, const FileEnd& end, std::string_view name, std::int64_t line_number) {
    if (!end.started) return describe_unstarted(p, line_number);
    // "`name'"; a name is at most max_name bytes, so the line fits.
    std::string who(1, '`');
    who.append(name);
    who += '\'';
    // Points into who, which must stay unchanged until the sentence is formatted.
    const char* w = who.c_str();
    switch (p.check) {
    case Check::data_crc: return format("%s: the data fork's CRC should have been %04" PRIX64 " but was %04" PRIX64 ".", w, p.expected, p.found);
    case Check::resource_crc:
        return format("%s: the resource fork's CRC should have been %04" PRIX64 " but was %04" PRIX64 ".", w, p.expected, p.found);
    case Check::too_short:
    case Check::cut_off: {
        // With 400 of 1000 bytes handed on, this gives "after 400 of its 1000". An empty fork
        // never stands in this stage, as next_stage goes straight on to its CRC.
        const char* what = p.check == Check::cut_off ? "cut off" : "the closing colon came";
        // In the data fork, how much of it came; after it, the data fork is whole.
        if (end.stage == Stage::data_fork)
            return format("%s: %s in its data fork, after %" PRIu64 " of its %" PRIu32 " byte%s.", w, what, end.data_bytes, end.data_length,
                          plural(end.data_length));
        return format("%s: %s %s.", w, what, where(end.stage));
    }
    // Zero bytes there are padding and raise no problem.
    case Check::too_long: return format("%s: more bytes than its header gives follow its resource fork.", w);
    case Check::header_crc:
    case Check::orphan_run: break;
    }
    return format("%s: damaged.", w);
}

}  // namespace binhex
