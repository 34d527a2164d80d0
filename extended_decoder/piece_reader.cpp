#include "piece_reader.hpp"

#include "settings.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/select.h>
#include <unistd.h>

namespace dezarnx {

PieceReader::PieceReader(int fd, char* block, std::size_t capacity)
    : fd_(fd), block_(block), capacity_(capacity) {
    ::sigprocmask(SIG_SETMASK, nullptr, &waiting_);
    ::sigdelset(&waiting_, SIGINT);
}

PieceReader::Result PieceReader::next_other_piece(const char*& piece, std::size_t& length) {
    for (;;) {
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
        piece = at;
        start_ += length;
        return Result::piece;
    }
}

// One read of whatever the input has. The run holds SIGINT back (so that no write is cut
// short by it) but lets it in while waiting here, so an interrupt during a wait on an idle
// pipe or terminal ends the wait at once.
PieceReader::Result PieceReader::fill() {
    for (;;) {
        if (interrupted) return Result::interrupt;
        if (fd_ < FD_SETSIZE) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd_, &readable);
            if (::pselect(fd_ + 1, &readable, nullptr, nullptr, nullptr, &waiting_) < 0 && errno == EINTR) continue;
        }
        ssize_t got = ::read(fd_, block_ + end_, capacity_ - end_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Result::error;
        if (got == 0) at_end_ = true;
        end_ += static_cast<std::size_t>(got);
        return Result::piece;
    }
}

}  // namespace dezarnx
