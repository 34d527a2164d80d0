// The heart of dezarnx: reads one input line by line, finds the encoded files in it among
// any other text, decodes them into their output files, follows part markers, reports by
// line number, checks sizes, and passes every other line through to a redirected
// standard output.
#pragma once

#include "failure.hpp"
#include "file_under_way.hpp"
#include "line_decoder.hpp"
#include "partial_store.hpp"
#include "sizes.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace dezarnx {

// One piece of input as the classification sees it: the line (leading CRs and the line
// end removed, possibly holding NUL bytes, not NUL-terminated) and where it stands.
struct Line {
    const char* text;
    std::size_t length;
    std::int64_t number;  // of its physical line in the input, from 1
    bool at_line_start;   // the first piece of its physical line
    bool complete;        // at line start and not unfinished
};

// Classifies one piece by the first rule that applies: a header line, a part marker, an
// end line, a body line, a bad line, a size line, or other text. It acts on the file
// under way: a header starts it, a body line is decoded into its output, the end line
// closes it. Reports go to standard error. Any reader of input may drive it line by line.
// Returns the decode result: the bytes of a body line, 0 for one that gives none, and
// negative for every piece that passes through. What could not be done (which ends the
// run) is told in failure, which is left alone otherwise.
int classify_line(FileUnderWay& file, const Line& line, Failure& failure);

// The line of a piece as the classification sees it: its leading CRs and, when it ends in
// CR or LF, all its trailing CRs and LFs removed. unfinished: the piece has bytes left and
// does not end with LF (a line longer than a piece, or the input's last without a line end).
Line line_of(const char* piece, std::size_t length, std::int64_t number, bool at_line_start, bool& unfinished);

// A file under way whose end line did not come is given up at a line that starts another
// file: the bad run ends, the output is deleted or kept (not with -n), and it counts as
// damaged when it had received a byte.
void give_up_file(FileUnderWay& file, const Line& line);

class MailReading;

// Reads the inputs one after another into its block. It owns the file under way, which
// outlives an input, so that a file can go on in the next one.
// With -m, the readers of mail stand between the pieces and classify_line.
class InputScanner {
public:
    InputScanner();
    ~InputScanner();
    InputScanner(const InputScanner&) = delete;
    InputScanner& operator=(const InputScanner&) = delete;

    // Scans the open input to its end, or until the interrupt flag is seen; every piece
    // that gives no bytes goes to a redirected standard output as it was read. A failed
    // read is Failed::reading_input (errno tells why). With -m, the messages sent in
    // fragments that the input made whole are read after it, each as an input of its own.
    Failure scan_stream(int fd);

    // The run ends, every input read (all_read) or not: what the readers of mail still
    // hold is settled. The file under way is left to finish.
    Failure end_run(bool all_read);

    FileUnderWay& file_under_way() { return file_; }

private:
    Failure scan(int fd, bool pass_through);
    Failure scan_joined_messages();
    Failure scan_joined(const mime::PartialStore::Joined& joined);

    FileUnderWay file_;
    std::unique_ptr<MailReading> mail_;  // with -m
    char block_[input_block_size];
};

// A header line: "begin ", blanks, then "4649 ", "86~ ", "24~ " or an octal mode and a
// blank, then blanks and the name. Gives the decode type and stores the mode and the name
// (trailing blanks and control bytes removed); nothing for a line that is no header. A
// name that holds a NUL byte is no name.
std::optional<DecodeType> parse_header(std::string_view line, std::int16_t& mode, char (&name)[path_size]);

// Called once a piece; DOS needed it to notice Ctrl-C, here SIGINT arrives by itself.
inline void poll_break() {}

}  // namespace dezarnx
