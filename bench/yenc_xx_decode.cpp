// A stand-in for dezarnx's scanner while the yEnc and xxencode readers are not yet wired
// into it, for the benchmark: the inputs read through dezarnx's piece reader, each piece
// given to the reader, the other pieces passed through to standard output, the files
// written in 64 KiB blocks below the output directory. No name rules, no reports.
// usage: yenc_xx_decode yenc|xx output-directory input...
#include "input_scanner.hpp"
#include "line_decoder.hpp"
#include "piece_reader.hpp"
#include "sizes.hpp"
#include "xx_line_decoder.hpp"
#include "yenc_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The bytes under way gather in one block, written whole at its offset in its file.
class Block {
public:
    // Bytes that continue the block in the same file are added to it; any others first send the
    // block out. With 100 bytes held from offset 0, a put at 100 joins them, while one at 200
    // flushes and starts a new block there.
    void put(int fd, std::uint64_t offset, const unsigned char* bytes, std::size_t n) {
        if (used_ > 0 && (fd != fd_ || offset != at_ + used_)) flush();
        // Only an empty block takes a new place. When the loop below fills the block part-way
        // through the input, flush has already moved at_ on, so the rest lands right behind.
        if (used_ == 0) fd_ = fd, at_ = offset;
        while (n > 0) {
            const std::size_t take = std::min(n, sizeof bytes_ - used_);
            std::memcpy(bytes_ + used_, bytes, take);
            used_ += take, bytes += take, n -= take;
            if (used_ == sizeof bytes_) flush();
        }
    }
    void flush() {
        // The explicit offset lets parts be written in any order without seeking. A failed or
        // short write is reported and the run goes on.
        if (used_ > 0 && ::pwrite(fd_, bytes_, used_, static_cast<off_t>(at_)) != static_cast<ssize_t>(used_)) std::perror("write");
        at_ += used_;
        used_ = 0;
    }

private:
    int fd_ = -1;
    // Offset in the file of the first byte held.
    std::uint64_t at_ = 0;
    std::size_t used_ = 0;
    unsigned char bytes_[65536];
};

Block block;
std::string directory;

int create(std::string_view name) {
    // O_EXCL makes an existing file an error, so nothing already in the output directory is
    // overwritten.
    const int fd = ::open((directory + "/" + std::string(name)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) std::perror("open");
    return fd;
}

class Files : public yenc::Output {
public:
    // A part of the file under way keeps that file's handle; a placement that is neither this nor
    // a new file gets -1.
    int start_part(const yenc::PartStart& p) override {
        if (p.placement == yenc::Placement::file_under_way) return p.handle;
        return p.placement == yenc::Placement::new_file ? create(p.name) : -1;
    }
    void write(int handle, std::uint64_t offset, const unsigned char* bytes, std::size_t n) override { block.put(handle, offset, bytes, n); }
    // Flushed here because end_file closes the handle without writing the block out.
    void end_part(const yenc::PartEnd&) override { block.flush(); }
    void end_file(const yenc::FileEnd& f) override {
        if (f.damaged) std::fprintf(stderr, "damaged: %.*s\n", static_cast<int>(f.name.size()), f.name.data());
        if (f.handle >= 0) ::close(f.handle);
    }
};

void pass_through(const char* piece, std::size_t n) {
    if (std::fwrite(piece, 1, n, stdout) != n) std::perror("stdout");
}

// uuencode framing, the body lines uuencode or xxencode as the first one decides.
struct UuOrXx {
    int fd = -1;
    // Bytes decoded for the current file so far, which is the offset of the next body line.
    std::uint64_t written = 0;
    xxencode::Family family = xxencode::Family::undecided;
    dezarnx::UuCheckMode uu_check_mode = dezarnx::UuCheckMode::undecided;

    // The returned rule refers to the caller's mode, so what one line settles holds for the next;
    // it must not outlive that mode.
    static auto uu_rule(dezarnx::UuCheckMode& mode) {
        return [&mode](const char* line, std::size_t length, unsigned char* out) {
            return dezarnx::decode_uu_line(line, length, out, mode);
        };
    }

    // Only whole lines are looked at as header, end or body; pieces of longer lines pass through.
    // The header and end lines pass through as well.
    void take(const char* piece, std::size_t length, bool whole) {
        std::string_view line(piece, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        std::int16_t mode;
        char name[dezarnx::path_size];
        if (whole && dezarnx::parse_header(line, mode, name)) {
            // If the file cannot be made, fd is -1 and the body lines go to standard output like
            // other text.
            fd = create(name);
            written = 0;
            family = xxencode::Family::undecided;
            uu_check_mode = dezarnx::UuCheckMode::undecided;
        } else if (whole && fd >= 0 && line == "end") {
            // The block may still hold bytes for this descriptor, so it is written before the
            // close.
            block.flush();
            ::close(fd);
            fd = -1;
        } else if (whole && fd >= 0) {
            unsigned char out[dezarnx::decoded_line_size];
            const int n = xxencode::decode_uu_or_xx_line(family, uu_rule(uu_check_mode), line.data(), line.size(), out);
            if (n > 0) {
                block.put(fd, written, out, static_cast<std::size_t>(n));
                written += static_cast<std::uint64_t>(n);
                return;
            }
            // Zero means a line that gave no bytes, and it is dropped; a negative result falls
            // through to standard output.
            if (n == 0) return;
        }
        pass_through(piece, length);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: yenc_xx_decode yenc|xx output-directory input...\n", stderr);
        return 1;
    }
    const bool yenc_mode = std::string_view(argv[1]) == "yenc";
    directory = argv[2];
    static char stdout_block[dezarnx::stdout_buffer_size];
    // The buffer is static because stdout still uses it when the process exits.
    std::setvbuf(stdout, stdout_block, _IOFBF, sizeof stdout_block);
    Files files;
    static yenc::Reader reader(files);
    UuOrXx uu_or_xx;
    for (int i = 3; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY);
        if (fd < 0) {
            std::perror(argv[i]);
            return 2;
        }
        static char input_block[dezarnx::input_block_size];
        dezarnx::PieceReader pieces(fd, input_block, sizeof input_block);
        const char* piece;
        std::size_t length;
        bool at_line_start = true;
        while (pieces.next(piece, length) == dezarnx::PieceReader::Result::piece) {
            // A piece without LF still ends its line if it is shorter than max_piece; at that
            // length the line is taken to go on.
            const bool ends_line = piece[length - 1] == '\n' || length < dezarnx::max_piece;
            if (yenc_mode) {
                if (reader.take_piece(piece, length, at_line_start, ends_line) != yenc::PieceKind::data_line) pass_through(piece, length);
            } else {
                uu_or_xx.take(piece, length, at_line_start && piece[length - 1] == '\n');
            }
            at_line_start = piece[length - 1] == '\n';
        }
        ::close(fd);
    }
    // The reader may still hand over bytes while finishing, so the block is flushed after it. That
    // flush also writes the last bytes of an xx body that had no end line.
    reader.finish_run();
    block.flush();
    return std::fflush(stdout) == 0 ? 0 : 3;
}
