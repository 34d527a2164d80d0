#include "full_body_lines.hpp"

#include "lines.hpp"
#include "settings.hpp"
#include "vector_units.hpp"
#include "xx_format.hpp"

#include <algorithm>
#include <optional>

namespace dezarnx {

namespace {

// The full body lines of a type: zarn text as enzarn writes it, 72 bytes of cells; and
// the common line of uuencode (once the file's first line has shown that its lines carry
// no mark) and of xxencode, a length character for 45 bytes and 15 groups.
struct FullLine {
    std::size_t text;   // bytes before the line end
    std::size_t bytes;  // bytes decoded
    std::size_t slack;  // bytes the decoder may store past a line's bytes
    int first;          // the byte every such line begins with, or -1
    // The groups' decoder of uuencode or xxencode; none for zarn text.
    bool (*groups)(const unsigned char* p, std::size_t groups, unsigned char* out);
};
constexpr std::size_t full_groups = 15;
constexpr FullLine uu_full_line{1 + 4 * full_groups, 3 * full_groups, 4, 'M', decode_uu_groups};
constexpr FullLine xx_full_line{1 + 4 * full_groups, 3 * full_groups, 4,
                                xxencode::alphabet[3 * full_groups], xxencode::decode_xx_groups};

std::optional<FullLine> full_line_of(const FileUnderWay& file) {
    switch (file.decode_type) {
    case DecodeType::pairs: return FullLine{zarn::max_body_line, zarn::pair_bytes_per_line, 0, -1, nullptr};
    case DecodeType::groups: return FullLine{zarn::max_body_line, zarn::group_bytes_per_line, 0, -1, nullptr};
    case DecodeType::uuencode:
        // With -m such a file may be xxencode: its first good line has said which.
        if (settings.read_mail && file.uu_family == xxencode::Family::xxencode) return xx_full_line;
        if (file.uu_check_mode != UuCheckMode::none) return std::nullopt;
        if (settings.read_mail && file.uu_family != xxencode::Family::uuencode) return std::nullopt;
        return uu_full_line;
    }
    return std::nullopt;
}

// How many of the rows at p (size bytes in all) are lines of the shape, one after the
// other at the stride of the first one's line end (CR LF, or LF where the text lost its
// CRs); 0 when the first is none.
std::size_t full_rows(const unsigned char* p, std::size_t size, const FullLine& line, std::size_t& stride) {
    const std::size_t n = line.text;
    if (size <= n + 1 || (line.first >= 0 && p[0] != line.first)) return 0;
    stride = p[n] == '\n' ? n + 1 : p[n] == '\r' && p[n + 1] == '\n' ? n + 2 : 0;
    if (stride == 0) return 0;
    const std::size_t rows = size / stride;
    for (std::size_t k = 0; k < rows; ++k) {
        const unsigned char* row = p + k * stride;
        const bool ends = stride == n + 1 ? row[n] == '\n' : row[n] == '\r' && row[n + 1] == '\n';
        if (!ends || (line.first >= 0 && row[0] != line.first)) return k;
    }
    return rows;
}

// The rows decoded one after the other into out: how many decoded whole, up to the first
// that holds anything else.
std::size_t decode_full_rows(DecodeType type, const FullLine& line, const unsigned char* p, std::size_t stride,
                             std::size_t rows, unsigned char* out) {
    if (line.groups != nullptr) {
        for (std::size_t k = 0; k < rows; ++k) {
            if (!line.groups(p + k * stride + 1, full_groups, out + k * line.bytes)) return k;
        }
        return rows;
    }
    // A line is most often all of one alphabet; one that mixes them is the pieces'.
    const zarn::UnitDecoder& units = p[0] >= 0x88 ? zarn::kanji_units() : zarn::kana_units();
    if (type == DecodeType::groups) {
        constexpr std::size_t units_per_line = zarn::max_body_line / zarn::group_unit_bytes;
        return units.group_rows(p, stride, units_per_line, rows, out) / units_per_line;
    }
    constexpr std::size_t units_per_line = zarn::max_body_line / zarn::pair_unit_bytes;
    return units.pair_rows(p, stride, units_per_line, rows, out) / units_per_line;
}

}  // namespace

LinesTaken decode_full_body_lines(FileUnderWay& file, LinesAhead ahead) {
    const std::optional<FullLine> line = full_line_of(file);
    if (!line) return {};
    const auto* p = reinterpret_cast<const unsigned char*>(ahead.text.data());
    if (ahead.text.empty() || (file.decode_type != DecodeType::uuencode && p[0] < 0x81)) return {};
    // With -n nothing is written, but the lines are decoded all the same.
    unsigned char scratch[16384];
    unsigned char* out = settings.check_only ? scratch : file.output.spare_room(line->bytes + line->slack);
    if (out == nullptr) return {};
    const std::size_t room = settings.check_only ? sizeof scratch : file.output.spare();
    std::size_t stride = 0;
    std::size_t lines = std::min(full_rows(p, ahead.text.size(), *line, stride), (room - line->slack) / line->bytes);
    lines = decode_full_rows(file.decode_type, *line, p, stride, lines, out);
    if (lines == 0) return {};
    const std::size_t bytes = lines * line->bytes;
    file.digest(out, bytes);
    if (!settings.check_only) file.output.commit(bytes);
    else file.count_crc(out, bytes);
    file.byte_count += static_cast<std::int64_t>(bytes);
    file.received_bytes = true;
    return {lines * stride, static_cast<std::int64_t>(lines)};
}

}  // namespace dezarnx
