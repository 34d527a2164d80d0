// What -m adds to the scanner: the readers of mail, between the pieces of an input and
// classify_line. A piece of plain text is read for a header line of zarn text or
// uuencode first, then by the yEnc reader, then by classify_line. On input that holds no
// mail structure and no yEnc, nothing changes.
#pragma once

#include "failure.hpp"
#include "file_under_way.hpp"
#include "input_scanner.hpp"
#include "yenc_files.hpp"
#include "yenc_reader.hpp"

#include <cstddef>

namespace dezarnx {

class MailReading {
public:
    // The file under way is the scanner's: text read here goes on with it.
    explicit MailReading(FileUnderWay& file);
    MailReading(const MailReading&) = delete;
    MailReading& operator=(const MailReading&) = delete;

    // A new input begins.
    void start_input();
    // One piece of input (as read, its line end included) and its line: the decode result
    // as classify_line gives it, negative when the piece passes through. What could not
    // be done is told in failure.
    int take(const char* piece, std::size_t length, const Line& line, Failure& failure);
    // The input has ended.
    Failure end_input();
    // The run ends, every input read (all_read) or not: a yEnc file still lacking parts
    // ends damaged.
    Failure end_run(bool all_read);

private:
    int read_text(const char* piece, std::size_t length, const Line& line, Failure& failure);

    FileUnderWay& file_;
    YencFiles yenc_files_;
    yenc::Reader yenc_;
};

}  // namespace dezarnx
