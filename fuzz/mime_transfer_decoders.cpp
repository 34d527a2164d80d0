// The streaming base64 and quoted-printable decoders on any text cut into any pieces,
// against the plain models: the same bytes, the same soft breaks, by every path. And the text's bytes as
// base64's groups by every path of the group kernels.
#include "fuzz_support.hpp"
#include "group_paths.hpp"
#include "transfer_decoder_models.hpp"
#include "transfer_decoders.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace {

// The piece sizes: a small generator seeded by the first byte, so the same input is cut
// the same way each time.
struct Cuts {
    unsigned state;
    std::size_t next(std::size_t left) {
        state = state * 1103515245u + 12345u;
        return std::min<std::size_t>(left, (state >> 16) % 80);
    }
};

// Exactly the room the decoder asks for, so that a byte stored past it is seen.
std::unique_ptr<unsigned char[]> room(std::size_t n) { return std::make_unique<unsigned char[]>(n); }

void check_base64(std::string_view text, Cuts cuts) {
    mime::Base64Decoder decoder;
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = cuts.next(text.size() - at);
        auto buffer = room(mime::Base64Decoder::room_for(n));
        out.append(reinterpret_cast<const char*>(buffer.get()), decoder.decode(text.data() + at, n, buffer.get()));
        at += n;
    }
    auto last = room(2);
    out.append(reinterpret_cast<const char*>(last.get()), decoder.finish(last.get()));
    fuzzing::require(out == mime::models::base64(text), "base64 gives the bytes of the plain rule");
}

void check_quoted_printable(simd::Path path, std::string_view text, Cuts cuts) {
    // Line by line, each line cut into pieces.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        mime::QuotedPrintableDecoder decoder(path);
        std::string out;
        bool soft = false;
        for (std::size_t at = 0;;) {
            const std::size_t n = cuts.next(line.size() - at);
            const bool last = at + n == line.size();
            auto buffer = room(mime::QuotedPrintableDecoder::room_for(n));
            out.append(reinterpret_cast<const char*>(buffer.get()), decoder.decode(line.data() + at, n, last, buffer.get(), soft));
            at += n;
            if (last) break;
        }
        const mime::models::QpLine expected = mime::models::quoted_printable_line(line);
        fuzzing::require(out == expected.bytes, "quoted-printable gives the bytes of the plain rule");
        fuzzing::require(soft == expected.soft, "quoted-printable finds the soft breaks of the plain rule");
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    Cuts cuts{data[0]};
    if (data[0] & 1) {
        check_base64(text, cuts);
        fuzzing::check_group_paths(mime::base64_characters, data + 1, size - 1);
    } else {
        // Every path the processor has, the plain one first: each against the model.
        for (simd::Path path : {simd::Path::scalar, simd::Path::ssse3}) {
            if (simd::processor_has(path)) check_quoted_printable(path, text, cuts);
        }
    }
    return 0;
}
