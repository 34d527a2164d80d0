#include "mail_reading.hpp"

#include "keyword_lines.hpp"
#include "lines.hpp"

#include <string_view>

namespace dezarnx {

namespace {

std::string_view text_of(const Line& line) { return {line.text, line.length}; }

// A header line of zarn text or uuencode.
bool is_header(const Line& line) {
    if (!line.complete || !text_of(line).starts_with(zarn::header_begin)) return false;
    std::int16_t mode = 0;
    char name[path_size];
    return parse_header(text_of(line), mode, name).has_value();
}

// A header line that the yEnc reader takes: a yEnc file starts.
bool is_yenc_header(const Line& line, bool ends_line) {
    yenc::HeaderLine header;
    return line.at_line_start && ends_line && yenc::keyword_of(text_of(line)) == yenc::Keyword::header &&
           yenc::read_header(text_of(line), header);
}

// A piece ends its line with its line feed, or as the input's last; a piece without one
// that is shorter than the longest is the last.
bool ends_line(const char* piece, std::size_t length) {
    return length > 0 && (piece[length - 1] == '\n' || length < max_piece);
}

}  // namespace

MailReading::MailReading(FileUnderWay& file) : file_(file), yenc_files_(file.damaged_files), yenc_(yenc_files_) {}

void MailReading::start_input() {}

int MailReading::take(const char* piece, std::size_t length, const Line& line, Failure& failure) {
    return read_text(piece, length, line, failure);
}

Failure MailReading::end_input() { return {}; }

Failure MailReading::end_run(bool) {
    yenc_.finish_run();
    return yenc_files_.take_failure();
}

// A line of plain text. A header line of zarn text or uuencode ends a yEnc part under
// way; a yEnc header gives up a file under way, as a header line does.
int MailReading::read_text(const char* piece, std::size_t length, const Line& line, Failure& failure) {
    if (is_header(line)) {
        yenc_files_.at_line(line.number);
        yenc_.abandon_part();
        failure = yenc_files_.take_failure();
        return failure ? line_refused : classify_line(file_, line, failure);
    }
    const bool ends = ends_line(piece, length);
    if (file_.in_file && is_yenc_header(line, ends)) give_up_file(file_, line);
    yenc_files_.at_line(line.number);
    const yenc::PieceKind kind = yenc_.take_piece(piece, length, line.at_line_start, ends);
    if ((failure = yenc_files_.take_failure())) return line_refused;
    switch (kind) {
    case yenc::PieceKind::keyword_line: return line_refused;  // passed through, as header and end lines are
    case yenc::PieceKind::data_line: return 0;
    case yenc::PieceKind::other: break;
    }
    return classify_line(file_, line, failure);
}

}  // namespace dezarnx
