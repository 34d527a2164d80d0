// The heart of dezarnx: reads one input after another, piece by piece, through a line
// router that finds the encoded files in it among any other text (line_router.hpp), and
// passes every piece the router does not take to a redirected standard output.
#pragma once

#include "failure.hpp"
#include "file_under_way.hpp"
#include "partial_store.hpp"
#include "plain_router.hpp"
#include "sizes.hpp"

#include <memory>

namespace dezarnx {

class MailRouter;
class RunProgress;

// Reads the inputs one after another into its block. It owns the file under way, which
// outlives an input, so that a file can go on in the next one.
// With -m, the mail router reads the pieces; without it the plain router.
class InputScanner {
public:
    InputScanner();
    ~InputScanner();
    InputScanner(const InputScanner&) = delete;
    InputScanner& operator=(const InputScanner&) = delete;

    // Scans the open input to its end, or until the interrupt flag is seen; every piece
    // that the router passes goes to a redirected standard output as it was read. A failed
    // read is Failed::reading_input, with its errno; the input is then ended by end_input
    // once the failure is reported. With -m, the messages sent in fragments that the input
    // made whole are read after it, each as an input of its own.
    Failure scan_stream(int fd);
    // An input that could not be read on ends where it failed, as at its end (-m: a part
    // open in it ends there, and the messages it made whole are read), so that the run can
    // go on with the next. The file under way stays as it is.
    Failure end_input();

    // The run ends, every input read (all_read) or not: what the readers of mail still
    // hold is settled. The file under way is left to finish.
    Failure end_run(bool all_read);

    FileUnderWay& file_under_way() { return file_; }

    // The progress display that hears of what is read, for the rest of the run.
    void show_progress_on(RunProgress& progress) { progress_ = &progress; }

private:
    Failure scan_joined_messages();
    Failure scan_joined_rounds(mime::PartialStore::Joined first);
    Failure scan_joined(const mime::PartialStore::Joined& joined);

    FileUnderWay file_;
    PlainRouter plain_{file_};
    std::unique_ptr<MailRouter> mail_;  // with -m
    RunProgress* progress_ = nullptr;
    std::unique_ptr<FileUnderWay> joined_file_;  // the file under way of joined messages, once one is read
    char block_[input_block_size];
};

// Called once a piece; DOS needed it to notice Ctrl-C, here SIGINT arrives by itself.
inline void poll_break() {}

}  // namespace dezarnx
