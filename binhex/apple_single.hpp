// AppleSingle, the way Mac mailers sent a file whole: a header, a table of entries, and
// the entries (the data fork, the resource fork, the real name, the Finder's data, ...)
// at the offsets the table gives. The reader takes an attachment's bytes as they are
// decoded and hands on the data fork as it passes, named by the real-name entry when
// that comes before it. The other entries are read past; of the resource fork only its
// length is told. Bytes that are no AppleSingle file (an AppleDouble header, anything
// else) are handed on as they are, as the file. Its state is fixed in size: the header,
// the three entries it looks for, a name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace binhex {

inline constexpr std::uint32_t apple_single_magic = 0x00051600;

// The entries' ids that are read.
inline constexpr std::uint32_t data_fork_entry = 1;
inline constexpr std::uint32_t resource_fork_entry = 2;
inline constexpr std::uint32_t real_name_entry = 3;

// A real name longer than this is cut.
inline constexpr std::size_t max_real_name = 255;

enum class AppleSingleCheck : std::uint8_t {
    entry_in_header,  // an entry that begins inside the header or the entry table
    cut_off,          // the bytes ended before the header, the table or an entry was whole
};

struct AppleSingleStart {
    bool apple_single;                     // false: the bytes are the file, as they are
    std::optional<std::string_view> name;  // the real-name entry's bytes, when it came first
    std::uint32_t data_length, resource_length;
};

struct AppleSingleEnd {
    bool apple_single;
    std::uint64_t data_bytes;  // handed on
    std::uint32_t data_length, resource_length;
    std::span<const AppleSingleCheck> problems;  // empty when the file is whole
};

class AppleSingleOutput {
public:
    // Once it is known what the bytes are: at the data fork's first byte, or at the end
    // when the data fork is empty or there is none; at once when they are no AppleSingle.
    virtual void start_file(const AppleSingleStart& start) = 0;
    virtual void data(const unsigned char* bytes, std::size_t n) = 0;
    // At the end of the bytes, always after start_file.
    virtual void end_file(const AppleSingleEnd& end) = 0;

protected:
    ~AppleSingleOutput() = default;
};

class AppleSingleReader {
public:
    explicit AppleSingleReader(AppleSingleOutput& output) : output_(output) {}
    AppleSingleReader(const AppleSingleReader&) = delete;
    AppleSingleReader& operator=(const AppleSingleReader&) = delete;

    // The next bytes of the attachment.
    void take(const unsigned char* bytes, std::size_t n);
    // The attachment has ended; the reader is ready for another.
    void end();

private:
    struct Entry {
        bool present = false;
        std::uint64_t offset = 0, length = 0;
        std::uint64_t end() const { return offset + length; }
    };
    enum class Stage : std::uint8_t { header, table, entries, plain };

    void take_header(const unsigned char*& bytes, std::size_t& n);
    void take_table(const unsigned char*& bytes, std::size_t& n);
    void take_entries(const unsigned char* bytes, std::size_t n);
    void take_as_they_are();
    void start(bool apple_single);
    void add_problem(AppleSingleCheck check);

    AppleSingleOutput& output_;
    static constexpr std::size_t header_size = 26;
    static constexpr std::size_t entry_size = 12;
    // One attachment's: begun again at its end.
    struct Progress {
        Stage stage = Stage::header;
        std::uint64_t position = 0;  // of the next byte, from the attachment's start
        std::array<unsigned char, header_size> header{};
        std::array<unsigned char, entry_size> entry{};
        std::size_t held = 0;  // of the header, or of the table's entry under way
        std::uint32_t entries_left = 0;
        std::uint64_t table_end = header_size;
        Entry data, resource, name;
        std::array<char, max_real_name> name_bytes{};
        std::size_t name_length = 0;
        bool started = false;
        std::uint64_t data_bytes = 0;
        std::array<AppleSingleCheck, 2> problems{};
        std::size_t problem_count = 0;
    } p_;
};

}  // namespace binhex
