#include "charset.hpp"

#include <cerrno>
#include <iconv.h>

namespace host {

namespace {

// The conversion descriptor, closed however the conversion ends.
class Converter {
public:
    Converter(const char* from, const char* to) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // The failure value iconv_open gives is (iconv_t)-1.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }  // NOLINT(performance-no-int-to-ptr)
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

}  // namespace

std::optional<std::string> convert_charset(std::string_view text, const char* from, const char* to) {
    Converter converter(from, to);
    if (!converter.valid()) return std::nullopt;
    std::string out;
    char block[256];
    char* in = const_cast<char*>(text.data());  // iconv's prototype; it never writes there
    std::size_t in_left = text.size();
    // The last round, with no input, writes what a stateful set needs to close (an
    // ISO-2022-JP escape back to ASCII).
    for (bool closing = false;;) {
        char* put = block;
        std::size_t room = sizeof block;
        std::size_t r = closing ? ::iconv(converter.get(), nullptr, nullptr, &put, &room)
                                : ::iconv(converter.get(), &in, &in_left, &put, &room);
        out.append(block, static_cast<std::size_t>(put - block));
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            return std::nullopt;  // EILSEQ, or EINVAL: a character cut off at the end
        }
        // glibc counts characters converted in some other, inexact way here: a
        // replacement is no form of the character.
        if (r > 0) return std::nullopt;
        if (closing) return out;
        closing = true;
    }
}

}  // namespace host
