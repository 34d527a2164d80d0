// The encoded file under way, from its header line to its end line: how its body is
// decoded, what has been decoded, where it stands among part markers, the run of bad
// lines, and its output file. It outlives an input, so that a file can go on in the next.
#pragma once

#include "block_output.hpp"
#include "bytes_digest.hpp"
#include "descriptor.hpp"
#include "failure.hpp"
#include "line_decoder.hpp"
#include "locale_names.hpp"
#include "name_families.hpp"
#include "sizes.hpp"
#include "temporary_files.hpp"
#include "xx_line_decoder.hpp"

#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <optional>

namespace dezarnx {

// The file an encoded file is decoded into: its names, the directory it is in, its
// descriptor and the block its bytes gather in before they are written whole.
class OutputFile {
public:
    // gathered: the bytes gather in a block of output_block_size and are written whole,
    // in order. Otherwise each write goes straight to its place (write_at): for files
    // written out of order, many of which may be under way at once.
    explicit OutputFile(bool gathered = true);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // output_dir followed by the stripped header name: the path asked for, which the
    // duplicate check walks again at the end line. Below output_dir it is in the form the
    // name rules work on, walked in spelling.
    char requested_path[path_size] = "";
    host::Spelling spelling = host::Spelling::in_shift_jis;
    // The path made, in that form, and as it is spelled on disk and in messages (with -n:
    // the header name as reports show it).
    char name_form[path_size] = "";
    char name[shown_path_size] = "";
    // The file was made under the name asked for, the first of the candidates.
    bool took_name_asked = false;
    // The family of names it was made in, when the run's index knows it, and its
    // candidate there; a hash of its first bytes and its size as they are written.
    NameFamily* family = nullptr;
    Candidate candidate;
    PrefixHash hash;

    // The directory the file is made in, held open (the output owns it from then on), and
    // where its file name starts in name. Every later step is taken in it by that one
    // component, so that a directory of the path swapped for a link meanwhile leads
    // nowhere else. Kept after the file is closed, for the duplicate check, until the
    // next file is placed. Until then the file is name in the current directory.
    void place_in(int directory, std::size_t file_name_at);
    // The same in a directory the run holds open for longer than the output.
    void place_in_borrowed(int directory, std::size_t file_name_at);
    int directory() const { return borrowed_directory_ >= 0 ? borrowed_directory_ : directory_.get(); }
    const char* file_name() const { return name + file_name_at_; }

    // Writing starts on the reservation of a new file's name (the output owns it from
    // then on, locked, which tells other runs that the file is unfinished): its bytes go
    // into a temporary file beside it, which takes the name when the output is closed, so
    // that a file under its name is always whole. False when the temporary file cannot be
    // made (errno tells why); the reservation is then removed.
    bool start(int reservation);
    // Under way: started, and neither put in place nor discarded.
    bool is_open() const { return reservation_.is_open(); }

    // Room for n bytes in the block as it stands, or nullptr when less is left; bytes put
    // there are added by commit.
    unsigned char* spare_room(std::size_t n) {
        room_ = reinterpret_cast<unsigned char*>(blocks_->spare_room(n));
        return room_;
    }
    void commit(std::size_t n) {
        hash.add(room_, n);
        blocks_->commit(n);
    }
    std::size_t spare() const { return blocks_ ? blocks_->spare() : 0; }
    // False when a write failed (errno tells why).
    bool write(const void* bytes, std::size_t n) {
        hash.add(static_cast<const unsigned char*>(bytes), n);
        return blocks_->append(bytes, n);
    }
    bool flush() { return !blocks_ || blocks_->flush(); }
    // Not gathered: the bytes written at the offset from the file's start.
    bool write_at(std::int64_t offset, const void* bytes, std::size_t n);
    // Flushed first, then moved; results not looked at: a section sent again replaces
    // what was written of it.
    void reposition(std::int64_t offset);
    // Flushed, and the pages of the block handed back to the system while the file waits
    // (for the next part of a file posted in parts); a failed flush shows at the next write.
    void release_block();
    // Puts the file in place under its name, with the mode of a new file, and forgets
    // it; false when that failed, and nothing then stays under the name. Bytes still
    // gathered are not written: flush first.
    bool close();
    // The file under way given up: its bytes and the reservation of its name removed.
    void discard();
    // Removes the file put in place from its directory; false when that failed.
    bool remove() const;
    ~OutputFile() { discard(); }

private:
    host::Descriptor directory_{AT_FDCWD};  // the current directory is none to close
    int borrowed_directory_ = -1;
    std::size_t file_name_at_ = 0;
    host::Descriptor reservation_;
    host::TemporaryFile bytes_;
    unsigned char* room_ = nullptr;  // handed out by spare_room
    std::optional<host::BlockOutput> blocks_;
    std::unique_ptr<char[]> block_;  // when gathered
};

// The report of a file found at a line, "[N] name", and its output opened on a new file
// below the output directory (with -n only the name is kept). A failure has left the
// report line as far as it came. The name is a header's, read by the locale's rule, or
// one whose form is known already.
Failure begin_output(OutputFile& output, std::int64_t line_number, const char* name);
Failure begin_output(OutputFile& output, std::int64_t line_number, const host::SpelledName& form);

// A file that never got to its end is given up (not with -n): its output closed and
// deleted, or kept with -k, with the message that says which.
void abandon_output(OutputFile& output);

struct FileUnderWay {
    bool in_file = false;                 // between a header line and its end line
    DecodeType decode_type = DecodeType::uuencode;
    UuCheckMode uu_check_mode = UuCheckMode::undecided;
    // With -m a file framed as uuencode may be xxencode: its first good body line decides.
    xxencode::Family uu_family = xxencode::Family::undecided;
    std::int64_t byte_count = -1;         // decoded so far; after end, until a size line is compared; else -1
    std::int64_t section_start = -1;      // byte_count at the BEGIN line of the current section, or -1
    bool between_sections = false;        // after an END line, until the next BEGIN
    std::int64_t bad_run = 0;             // consecutive bad body lines
    char last_bad_line[path_size] = "";   // the latest of them
    bool received_bytes = false;          // a body line of this file gave a byte
    // With -n there is no file to read back for a checksum its size line states: the
    // CRC-32 of the bytes decoded, as long as no section was sent again.
    std::uint32_t crc = 0;
    bool crc_counted = true;
    OutputFile output;                    // not open with -n

    // A header name that waits for the file's next line to tell in which encoding mail
    // may have re-encoded it (header_names.hpp). Until it is told, the file has no output
    // and no report: both begin then, by the header's line number.
    struct WaitingName {
        bool waits = false;
        std::int64_t line_number = 0;
        char bytes[path_size] = "";
    } waiting_name;

    // A file joined from parts posted in several messages: its decoded bytes are told
    // to the digest of the part under way (when there is one), so that a part sent again
    // can be compared with it; and a size line that disagrees removes it, as a file that
    // lacks a part is (kept with -k).
    BytesDigest* part_digest = nullptr;
    bool joined_from_parts = false;
    void digest(const unsigned char* bytes, std::size_t n) {
        if (part_digest != nullptr) part_digest->add(bytes, n);
    }

    // The files of the run found damaged so far: a size line that disagreed, a file given
    // up after it had received a byte. The run then ends with status 4 where it would end
    // with 0. Like this object, the count outlives each file.
    std::int64_t damaged_files = 0;

    // With -n, bytes decoded counted into crc.
    void count_crc(const unsigned char* bytes, std::size_t n);

    // The file under way is given up: damaged when it had received a byte (a "header"
    // that was only prose, such as "begin 10 minutes early", is not).
    void count_given_up() {
        if (in_file && received_bytes) ++damaged_files;
    }

    // A file whose end line never came is given up (not with -n): its output closed and
    // deleted, or kept with -k, with the message that says which. in_file stays as it is.
    void abandon_output() { dezarnx::abandon_output(output); }
};

}  // namespace dezarnx
