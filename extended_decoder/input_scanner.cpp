#include "input_scanner.hpp"

#include "line_router.hpp"
#include "mail_router.hpp"
#include "piece_reader.hpp"
#include "reports.hpp"
#include "run_progress.hpp"
#include "settings.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace dezarnx {

namespace {

// The read loop: at each line start the router may take the whole lines ahead in the
// block at once; every other piece it takes one by one, and what it passes goes to a
// redirected standard output as it was read, a run of lines in one write.
template <LineRouter Router>
Failure scan(Router& router, int fd, char* block, std::size_t capacity, bool pass_through, RunProgress* progress) {
    PieceReader reader(fd, block, capacity, progress);
    for (;;) {
        if (reader.at_line_start()) {
            const LinesTaken taken = router.take_lines({reader.ahead(), reader.next_line_number()});
            if (taken.lines > 0) {
                if (pass_through && taken.pass_through &&
                    std::fwrite(reader.ahead().data(), 1, taken.bytes, stdout) != taken.bytes)
                    return {Failed::writing_stdout, "stdout"};
                reader.take(taken.bytes, taken.lines);
                if (interrupted) return {};
                continue;
            }
        }
        text::Piece piece;
        switch (reader.next(piece)) {
        case PieceReader::Result::piece: break;
        case PieceReader::Result::error: return {Failed::reading_input, "", errno};
        case PieceReader::Result::end:
        case PieceReader::Result::interrupt: return {};
        }
        poll_break();
        if (interrupted) return {};
        Verdict verdict = router.take(piece);
        if (verdict.has_failed()) return std::move(verdict.failure);
        if (pass_through && verdict.passes_through() &&
            std::fwrite(piece.bytes.data(), 1, piece.bytes.size(), stdout) != piece.bytes.size())
            return {Failed::writing_stdout, "stdout", errno};
    }
}

// At the end of an input (or of a joined message), a header name that waits is told
// nothing: whatever follows is another input, and reported after it. A failure to make
// its output counts where no other came first.
Failure settled(FileUnderWay& file, Failure failure) {
    Failure settling = settle_waiting_name(file);
    return failure ? std::move(failure) : std::move(settling);
}

}  // namespace

InputScanner::InputScanner() = default;
InputScanner::~InputScanner() = default;

Failure InputScanner::scan_stream(int fd) {
    if (settings.read_mail && !mail_) mail_ = std::make_unique<MailRouter>(file_);
    const bool pass_through = settings.echo_to_stdout != 0;
    if (!mail_) {
        plain_.start_input();
        Failure failure = settled(file_, scan(plain_, fd, block_, sizeof block_, pass_through, progress_));
        if (plain_.saw_mime_mail()) run_tally.mime_unread = true;
        return failure;
    }
    mail_->start_input();
    Failure failure = settled(file_, scan(*mail_, fd, block_, sizeof block_, pass_through, progress_));
    if (failure || interrupted) return failure;
    return end_input();
}

Failure InputScanner::end_input() {
    if (!mail_) return {};
    if (Failure failure = mail_->end_input()) return failure;
    return scan_joined_messages();
}

// The messages sent in fragments that the input made whole, each read as an input of its
// own. A joined message may hold the fragments of another, so they are read in rounds,
// a few deep; deeper ones are not read. They are read with a file under way of their own:
// the one the input left open goes on in the next input untouched, and one that they leave
// open is given up after them.
Failure InputScanner::scan_joined_messages() {
    std::optional<mime::PartialStore::Joined> first = mail_->take_joined();
    if (Failure failure = mail_->take_failure()) return failure;
    if (!first) return {};
    if (!joined_file_) joined_file_ = std::make_unique<FileUnderWay>();
    FileUnderWay& joined_file = *joined_file_;
    mail_->read_into(joined_file);
    Failure failure = scan_joined_rounds(std::move(*first));
    mail_->read_into(file_);
    joined_file.count_given_up();
    if (!settings.check_only && joined_file.in_file) joined_file.abandon_output();
    joined_file.in_file = false;
    file_.damaged_files += std::exchange(joined_file.damaged_files, 0);
    return failure;
}

Failure InputScanner::scan_joined_rounds(mime::PartialStore::Joined first) {
    constexpr int max_rounds = 8;
    std::optional<mime::PartialStore::Joined> next = std::move(first);
    for (int round = 0; round < max_rounds; ++round) {
        std::vector<mime::PartialStore::Joined> whole;
        if (next) whole.push_back(std::move(*std::exchange(next, std::nullopt)));
        while (std::optional<mime::PartialStore::Joined> joined = mail_->take_joined()) whole.push_back(std::move(*joined));
        if (Failure failure = mail_->take_failure()) {
            for (const mime::PartialStore::Joined& joined : whole) mail_->remove_joined(joined);
            return failure;
        }
        if (whole.empty()) return {};
        for (const mime::PartialStore::Joined& joined : whole) {
            Failure failure = scan_joined(joined);
            mail_->remove_joined(joined);
            if (failure || interrupted) return failure;
        }
    }
    while (std::optional<mime::PartialStore::Joined> joined = mail_->take_joined()) {
        ++file_.damaged_files;
        const Shown id(joined->id);
        std::fprintf(stderr, "%s: message `%.*s' is sent in fragments inside %d others, not read.\n", settings.program_name,
                     id.width(), id.data(), max_rounds);
        mail_->remove_joined(*joined);
    }
    return {};
}

Failure InputScanner::scan_joined(const mime::PartialStore::Joined& joined) {
    const Shown id(joined.id);
    std::fprintf(stderr, "Decoding from `%.*s', joined from %u fragments ...\n", id.width(), id.data(), joined.total);
    const int fd = mail_->open_joined(joined);
    if (fd < 0) return {Failed::reading_input, joined.id, errno};
    if (progress_ != nullptr) progress_->begin_input(joined.id.c_str(), fd);
    mail_->start_input(true);
    Failure failure = settled(file_, scan(*mail_, fd, block_, sizeof block_, false, progress_));
    ::close(fd);
    if (failure.what == Failed::reading_input) failure.object = joined.id;
    if (failure || interrupted) return failure;
    return mail_->end_input();
}

Failure InputScanner::end_run(bool all_read) { return mail_ ? mail_->end_run(all_read) : Failure{}; }

}  // namespace dezarnx
