#include "switches.hpp"

#include <array>

namespace enzarn {

namespace {

// The spellings a type switch's tilde may take: ASCII, U+FF5E and U+301C in UTF-8, and
// the Shift-JIS bytes both of those share.
constexpr std::array<std::string_view, 4> tildes = {"~", "\xEF\xBD\x9E", "\xE3\x80\x9C", "\x81\x60"};

bool is_type_switch(std::string_view argument, std::string_view digits) {
    if (!argument.starts_with('-') || argument.substr(1, digits.size()) != digits) return false;
    const std::string_view tilde = argument.substr(1 + digits.size());
    for (std::string_view t : tildes) {
        if (tilde == t) return true;
    }
    return false;
}

// A value of a long switch, "--name=value": the value, or nothing when the argument is
// not that switch; the switch without "=" gives an empty value, which no switch takes.
std::optional<std::string_view> value_of(std::string_view argument, std::string_view name) {
    if (!argument.starts_with(name)) return std::nullopt;
    std::string_view rest = argument.substr(name.size());
    if (rest.empty()) return rest;
    if (rest[0] != '=') return std::nullopt;
    return rest.substr(1);
}

// An address for a mail header: no control byte may break the header line.
bool fits_a_header(std::string_view value) {
    if (value.empty()) return false;
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

std::optional<MailCharset> mail_charset_of(std::string_view value) {
    if (equal_ignoring_case(value, "shift_jis")) return MailCharset::shift_jis;
    if (equal_ignoring_case(value, "iso-2022-jp")) return MailCharset::iso_2022_jp;
    return std::nullopt;
}

// The switches that take a value: the value is taken, or the argument is invalid.
ArgumentKind read_valued(std::string_view argument, FileSettings& settings) {
    if (auto v = value_of(argument, "--parts")) {
        const std::optional<std::uint64_t> size = part_size_of(*v);
        if (!size) return ArgumentKind::invalid;
        settings.part_size = *size;
        return ArgumentKind::switched;
    }
    if (auto v = value_of(argument, "--output")) {
        if (v->empty()) return ArgumentKind::invalid;
        settings.output_dir = *v;
        return ArgumentKind::switched;
    }
    if (auto v = value_of(argument, "--name")) {
        if (!fits_a_header(*v)) return ArgumentKind::invalid;
        settings.stdin_name = *v;
        return ArgumentKind::switched;
    }
    for (auto [name, address] : {std::pair{"--from", &settings.from}, std::pair{"--to", &settings.to}}) {
        if (auto v = value_of(argument, name)) {
            if (!fits_a_header(*v)) return ArgumentKind::invalid;
            *address = *v;
            return ArgumentKind::switched;
        }
    }
    return ArgumentKind::operand;
}

}  // namespace

std::optional<std::uint64_t> part_size_of(std::string_view text) {
    std::uint64_t n = 0;
    std::size_t i = 0;
    // A text of 4 GiB takes less than 16 GiB as zarn text; no part needs to be larger.
    constexpr std::uint64_t most = std::uint64_t{1} << 34;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (n > most) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    const std::string_view unit = text.substr(i);
    if (unit == "k" || unit == "K") n <<= 10;
    else if (unit == "m" || unit == "M") n <<= 20;
    else if (!unit.empty()) return std::nullopt;
    if (n == 0 || n > most) return std::nullopt;
    return n;
}

ArgumentKind read_argument(std::string_view argument, FileSettings& settings) {
    if (argument == "-4649") settings.type = zarn::type_4649;
    else if (is_type_switch(argument, "86")) settings.type = zarn::type_86;
    else if (is_type_switch(argument, "24")) settings.type = zarn::type_24;
    else if (argument == "--base-names") settings.base_names = true;
    else if (argument == "--checksum") settings.checksum = true;
    else if (argument == "--utf8") settings.utf8 = true;
    else if (argument == "--mail" || argument.starts_with("--mail=")) {
        // Alone it is the convention's character set, given again or not.
        const std::optional<MailCharset> charset =
            argument == "--mail" ? MailCharset::iso_2022_jp : mail_charset_of(argument.substr(7));
        if (!charset) return ArgumentKind::invalid;
        settings.mail = true;
        settings.mail_charset = *charset;
    } else {
        return read_valued(argument, settings);
    }
    return ArgumentKind::switched;
}

}  // namespace enzarn
