#include "piece_reader.hpp"

#include "run_progress.hpp"
#include "settings.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dezarnx {

namespace {

// A regular file never keeps a read waiting: the interrupt flag, tested after every
// piece, is seen soon enough without a wait that lets the signals in.
bool reads_may_wait(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
}

}  // namespace

PieceReader::PieceReader(int fd, char* block, std::size_t capacity, RunProgress* progress)
    : fd_(fd), progress_(progress != nullptr && progress->is_on() ? progress : nullptr), block_(block),
      capacity_(capacity), reads_may_wait_(reads_may_wait(fd)) {
    sigemptyset(&interrupts_);
    for (int s : interrupt_signals) sigaddset(&interrupts_, s);
}

PieceReader::Result PieceReader::next_other_piece(text::Piece& piece) {
    for (;;) {
        std::size_t length = 0;
        const std::size_t available = end_ - start_;
        const std::size_t limit = available < max_piece ? available : max_piece;
        const char* at = block_ + start_;
        if (const void* lf = std::memchr(at, '\n', limit)) {
            length = static_cast<std::size_t>(static_cast<const char*>(lf) - at) + 1;
        } else if (available >= max_piece) {
            length = max_piece;
        } else if (at_end_) {
            if (available == 0) return Result::end;
            length = available;
        } else {
            // Too little for a piece: the rest moves to the front and more is read after it.
            std::memmove(block_, at, available);
            start_ = 0;
            end_ = available;
            Result r = fill();
            if (r != Result::piece) return r;
            continue;
        }
        start_ += length;
        piece = cut(at, length);
        return Result::piece;
    }
}

// One read of whatever the input has, once there is something to read.
PieceReader::Result PieceReader::fill() {
    for (;;) {
        if (reads_may_wait_ && !wait_for_input()) return Result::interrupt;
        ssize_t got = ::read(fd_, block_ + end_, capacity_ - end_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Result::error;
        if (got == 0) at_end_ = true;
        if (progress_ != nullptr) progress_->read(static_cast<std::size_t>(got));
        end_ += static_cast<std::size_t>(got);
        return Result::piece;
    }
}

// Waits until the input has bytes, its end or an error; false when an interrupt came
// first. A read restarts after an interrupt, so an idle pipe or terminal is waited for
// here, where an interrupt ends the wait: the interrupt signals are held back from the
// test of the flag until the wait lets them in, so that one coming in between is not
// missed. One held back while the input was ready comes in when they are let in again.
// With a progress display, the wait is cut into short ones, so that it goes on meanwhile.
bool PieceReader::wait_for_input() {
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &interrupts_, &previous);
    sigset_t waiting = previous;
    for (int s : interrupt_signals) sigdelset(&waiting, s);
    pollfd input{fd_, POLLIN, 0};
    constexpr timespec a_while = {0, RunProgress::wait_ms * 1000000L};
    const timespec* timeout = progress_ != nullptr ? &a_while : nullptr;
    while (!interrupted) {
        const int ready = ::ppoll(&input, 1, timeout, &waiting);
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
        if (ready == 0) progress_->waiting();
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return !interrupted;
}

}  // namespace dezarnx
