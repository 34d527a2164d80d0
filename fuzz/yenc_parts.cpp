// The yEnc reader on any input, cut into pieces the way the scanner cuts it, across two
// inputs: the keyword lines, the data and the bookkeeping of parts. An Output that checks
// every call: writes only within the file, in order within a part, through a handle still
// open; every file ends once; a file that ends complete had every byte written; every
// problem has its report line.
#include "fuzz_support.hpp"
#include "yenc_messages.hpp"
#include "yenc_reader.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class CheckingOutput : public yenc::Output {
public:
    int start_part(const yenc::PartStart& p) override {
        fuzzing::require(!in_part_, "a part starts only after the one before ended");
        fuzzing::require(!p.name.empty() && p.name.size() <= yenc::max_name, "a part has a name of at most max_name bytes");
        in_part_ = true;
        next_ = -1;
        if (p.placement == yenc::Placement::file_under_way) {
            fuzzing::require(p.handle < 0 || files_.count(p.handle) == 1, "a part under way names its file, or none");
            return p.handle;
        }
        if (p.placement == yenc::Placement::not_written || p.placement == yenc::Placement::file_complete) return -1;
        const int handle = next_handle_++;
        // A file that fails to open now and then: its parts are never written.
        if (handle % 7 == 6) return -1;
        files_[handle] = File{p.size, std::vector<bool>(p.size <= 4096 ? p.size : 0)};
        return handle;
    }
    void write(int handle, std::uint64_t offset, const unsigned char*, std::size_t n) override {
        fuzzing::require(in_part_, "bytes are written only inside a part");
        fuzzing::require(files_.count(handle) == 1, "bytes go to an open file");
        File& f = files_[handle];
        fuzzing::require(n > 0 && offset <= f.size && n <= f.size - offset, "bytes stay within the file");
        fuzzing::require(next_ < 0 || offset == static_cast<std::uint64_t>(next_), "a part's writes follow each other");
        next_ = static_cast<std::int64_t>(offset + n);
        for (std::size_t i = 0; i < n && offset + i < f.written.size(); ++i) f.written[offset + i] = true;
    }
    void end_part(const yenc::PartEnd& p) override {
        fuzzing::require(in_part_, "a part ends once");
        in_part_ = false;
        fuzzing::require(!p.counted || p.problems.empty(), "a part with problems does not count");
        for (const yenc::Problem& problem : p.problems) fuzzing::require(!yenc::describe(problem, p.name, p.part).empty(), "every problem has a report line");
    }
    void end_file(const yenc::FileEnd& e) override {
        fuzzing::require(!in_part_, "a file ends after its part");
        for (const yenc::Problem& problem : e.problems) fuzzing::require(!yenc::describe(problem, e.name, 0).empty(), "every problem has a report line");
        if (e.handle < 0) return;
        fuzzing::require(files_.count(e.handle) == 1, "a file ends once");
        const File& f = files_[e.handle];
        if (!e.damaged && f.size <= 4096) {
            for (bool w : f.written) fuzzing::require(w, "a complete file had every byte written");
        }
        files_.erase(e.handle);
    }
    bool all_ended() const { return files_.empty() && !in_part_; }

private:
    struct File {
        std::uint64_t size;
        std::vector<bool> written;
    };
    std::map<int, File> files_;
    int next_handle_ = 0;
    bool in_part_ = false;
    std::int64_t next_ = -1;
};

// Pieces of at most 255 bytes: a line with its LF, 255 bytes of a longer one, or the last
// line without one.
void read_input(yenc::Reader& reader, const std::string& input) {
    bool at_line_start = true;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t lf = input.find('\n', at);
        const std::size_t length = std::min<std::size_t>(255, (lf == std::string::npos ? input.size() : lf + 1) - at);
        reader.take_piece(text::piece_of({input.data() + at, length}, 1, at_line_start));
        at_line_start = input[at + length - 1] == '\n';
        at += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A NUL byte, where there is one, ends the first input and starts the second.
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = all.find('\0');
    CheckingOutput output;
    auto reader = std::make_unique<yenc::Reader>(output);
    read_input(*reader, all.substr(0, cut));
    if (cut != std::string::npos) read_input(*reader, all.substr(cut + 1));
    reader->finish_run();
    fuzzing::require(output.all_ended(), "at the end of the run every file has ended");
    return 0;
}
