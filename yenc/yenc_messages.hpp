// The report line of each problem the yEnc reader finds, for the scanner to print after
// the program's name and ": ".
#pragma once

#include "yenc_reader.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace yenc {

// One line without its line end, naming the file and, for a part of many, the part.
std::string describe(const Problem& problem, std::string_view name, std::uint32_t part);

}  // namespace yenc
