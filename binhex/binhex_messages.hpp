// What each check of a BinHex text says when it fails, as dezarnx reports it.
#pragma once

#include "binhex_reader.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace binhex {

// The report of a problem of a file: one named `name' when it started, else the text
// announced at line_number, of which nothing is written.
std::string describe(const Problem& problem, const FileEnd& end, std::string_view name, std::int64_t line_number);

}  // namespace binhex
