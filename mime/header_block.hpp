// A header block as it streams past, line by line: its fields unfolded and kept, up to a
// bound, so that the few that matter can be read once the block has ended.
#pragma once

#include "line_ends.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace mime {

class HeaderBlock {
public:
    // The fields of one block are kept up to this many bytes; a field that does not fit
    // is left out whole, and later ones still go in where they fit.
    static constexpr std::size_t bound = 65536;

    enum class Line {
        field,         // "Name: value"
        continuation,  // a blank first: more of the field before it
        end,           // an empty line: the block ends here, the body follows
        not_a_field,   // anything else: the block has ended before this line
    };

    HeaderBlock();

    void clear();
    // One piece of a line; the first piece of a line tells what the line is, the others
    // go on with it (and give the same answer).
    Line add(const text::Piece& piece);

    // The value of the first field of that name (any case), blanks around it removed.
    std::optional<std::string_view> field(std::string_view name) const;
    // Every field in order: f(name, value).
    template <typename F>
    void for_each(F f) const;

    // Fields were left out for the bound.
    bool overflowed() const { return overflowed_; }

private:
    void append(std::string_view bytes);
    void close_record();

    // Records "name:value\n"; the value has its line ends removed and its lines joined.
    std::unique_ptr<char[]> data_;
    std::size_t used_ = 0;
    std::size_t record_start_ = 0;  // of the field under way
    Line line_ = Line::end;         // what the line under way is
    bool field_open_ = false;       // a field is under way: a continuation goes on with it
    bool storing_ = false;          // and it is being kept (it still fits)
    bool overflowed_ = false;
};

// The parts of one record.
struct HeaderField {
    std::string_view name, value;
};
HeaderField split_record(std::string_view record);

template <typename F>
void HeaderBlock::for_each(F f) const {
    std::string_view rest(data_.get(), used_);
    while (!rest.empty()) {
        // The record under way has no line feed yet.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const HeaderField field = split_record(rest.substr(0, end));
        f(field.name, field.value);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
}

}  // namespace mime
