// The MIME reader driven the way dezarnx -m drives it, without the rest of the scanner:
// each input read in pieces, every attachment written to a file of its own in the output
// directory in 64 KB blocks, the pass-through to standard output. For timing the reader
// against its peers until it is wired into the scanner.
// usage: mime_drive output-directory file...
#include "block_output.hpp"
#include "line_decoder.hpp"
#include "message_reader.hpp"
#include "piece_reader.hpp"
#include "sizes.hpp"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class ScannerUu final : public mime::UuLineDecoder {
public:
    void start() override { mode_ = dezarnx::UuCheckMode::undecided; }
    int decode(const char* line, std::size_t length, unsigned char* out) override {
        return dezarnx::decode_uu_line(line, length, out, mode_);
    }

private:
    dezarnx::UuCheckMode mode_ = dezarnx::UuCheckMode::undecided;
};

class Files final : public mime::Events {
public:
    explicit Files(std::string directory) : directory_(std::move(directory)) {}
    void attachment_start(const mime::PartStart& part) override {
        const std::string path = directory_ + "/" + std::to_string(++count_) + "-" + std::string(part.name);
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) out_ = std::make_unique<host::BlockOutput>(fd_, dezarnx::output_block_size);
    }
    void attachment_bytes(const unsigned char* bytes, std::size_t n) override {
        if (out_) out_->append(bytes, n);
    }
    void attachment_end(mime::PartEnd) override {
        if (!out_) return;
        out_->flush();
        out_.reset();
        ::close(fd_);
    }
    void text_piece(const mime::Piece& piece) override { text_bytes_ += piece.length; }
    void notice(mime::Notice, std::int64_t) override {}

private:
    std::string directory_;
    int count_ = 0;
    int fd_ = -1;
    std::unique_ptr<host::BlockOutput> out_;
    std::size_t text_bytes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: mime_drive output-directory file...\n", stderr);
        return 2;
    }
    static char stdout_buffer[dezarnx::stdout_buffer_size];
    std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    Files files(argv[1]);
    ScannerUu uu;
    mime::PartialStore store(std::string(argv[1]) + "/");
    mime::MessageReader reader(files, uu, &store);
    for (int i = 2; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 2;
        static char input_block[dezarnx::input_block_size];
        dezarnx::PieceReader pieces(fd, input_block, sizeof input_block);
        reader.start_input();
        std::int64_t line = 0;
        bool at_line_start = true;
        const char* bytes;
        std::size_t length;
        while (pieces.next(bytes, length) == dezarnx::PieceReader::Result::piece) {
            if (at_line_start) ++line;
            const mime::Piece piece{bytes, length, line, at_line_start};
            if (reader.take(piece) != mime::Role::decoded) std::fwrite(bytes, 1, length, stdout);
            at_line_start = piece.ends_line();
        }
        reader.end_input();
        ::close(fd);
    }
    return std::fflush(stdout) == 0 ? 0 : 3;
}
