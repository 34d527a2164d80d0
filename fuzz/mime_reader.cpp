// The MIME reader on any input, read once whole or as two inputs, in a scratch directory
// where messages sent in fragments are stored and joined: every piece gets its part, the
// events come in order, what comes out is never more than went in, the names are safe,
// and nothing is left behind or written outside.
#include "fuzz_support.hpp"
#include "reader_support.hpp"
#include "temporary_files.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzing::require;

// One input through the reader; joined messages are read in turn, a few deep.
void read(mime::MessageReader& reader, mime_testing::Recording& events, const std::string& input) {
    reader.start_input();
    for (const text::Piece& piece : mime_testing::pieces_of(input)) {
        // The attachment is under way, or begins with this piece (a line that is no field
        // ends a header block and is the first line of the body).
        const bool open_before = events.attachment_open;
        const std::size_t attachments = events.attachments.size();
        const mime::Role role = reader.take(piece);
        if (role == mime::Role::content)
            require(events.attachment_open && (open_before || events.attachments.size() == attachments + 1),
                    "a piece decoded belongs to the attachment under way");
    }
    reader.end_input();
    require(!events.attachment_open, "every attachment ends with its input");
}

void check(const mime_testing::Recording& events, std::size_t input_size) {
    require(events.faults.empty(), "the events come in order");
    std::size_t bytes = 0;
    for (const mime_testing::Attachment& a : events.attachments) {
        bytes += a.bytes.size();
        require(a.ended, "every attachment ends");
        require(!a.name.empty() && a.name.find('/') == std::string::npos, "an attachment's name is one component");
        for (char c : a.name) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "no control character in a name");
    }
    require(bytes <= input_size, "attachments are never more than the input");
    require(events.decoded_text().size() <= 2 * input_size, "decoded text is never much more than the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Scratch scratch;
    if (size < 1) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    {
        mime::PartialStore store("");
        mime_testing::ScannerUu uu;
        mime_testing::Recording events;
        mime::MessageReader reader(events, uu, dezarnx::mail_name_form, &store);
        // Two inputs where the first byte says, so fragments meet across them.
        const std::size_t split = data[0] & 1 ? input.size() * data[0] / 256 : input.size();
        read(reader, events, input.substr(0, split));
        if (split < input.size()) read(reader, events, input.substr(split));
        std::size_t joined_size = 0;
        for (int depth = 0; depth < 3; ++depth) {
            auto taken = store.take_joined();
            if (!taken) break;
            const std::string joined = fuzzing::contents_of(taken->path);
            joined_size += joined.size();
            require(joined.size() <= 2 * input.size() + 1024, "a joined message is made of what came in");
            read(reader, events, joined);
            store.remove_joined(*taken);
        }
        check(events, input.size() + joined_size);
        store.for_each_missing([](const mime::PartialStore::Missing&) {});
    }
    // All but the lock file the run holds while it lives (".zarn-tmp.<run>").
    std::vector<std::string> left = fuzzing::names_in(".");
    std::erase_if(left, [](const std::string& name) {
        return name.starts_with(host::temporary_prefix) && name.find('.', host::temporary_prefix.size()) == std::string::npos;
    });
    require(left.empty(), "the store leaves nothing behind");
    scratch.clear_and_check();
    return 0;
}
