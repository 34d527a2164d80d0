// Messages sent in fragments (message/partial, RFC 2046 5.2.2): the fragments of each id
// gathered across all inputs of a run, in any order, in temporary files, and joined into
// the whole message once fragments 1 to total are all there. Nothing of a message goes
// anywhere but its temporary files before then.
#pragma once

#include "descriptor.hpp"
#include "header_block.hpp"
#include "temporary_files.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {
class BlockOutput;
}

namespace mime {

class PartialStore {
public:
    // Bounds on what outside input can make the store hold.
    static constexpr unsigned max_number = 10000;       // fragment numbers and totals
    static constexpr std::size_t max_id = 255;          // bytes of an id
    static constexpr std::size_t max_fragments = 1024;  // fragments stored at once, and ids

    // The temporary files go into directory (empty: the current directory; else it ends
    // in '/'), made there anew as host::TemporaryFile makes them.
    explicit PartialStore(std::string directory);
    // The same in the directory that make_directory gives, which it makes where missing
    // (it is asked before each temporary file): held open, and its path as reports name
    // it (empty, or ending in '/'); nullopt when it cannot be had.
    struct Place {
        host::Descriptor directory;
        std::string path;
    };
    using DirectoryMaker = std::function<std::optional<Place>()>;
    explicit PartialStore(DirectoryMaker make_directory);
    ~PartialStore();  // removes every temporary file still there
    PartialStore(const PartialStore&) = delete;
    PartialStore& operator=(const PartialStore&) = delete;

    struct Fragment {
        std::string_view id;
        unsigned number;  // 1 to max_number
        unsigned total;   // 0 when this fragment does not say
    };
    enum class Begun { stored, refused, failed };
    // A fragment begins; enclosing is the header block of the message that carries it.
    // refused: it breaks a bound, or says nothing usable; failed: its file could not be
    // made or written (errno tells why). Either way it is not stored.
    Begun begin_fragment(const Fragment& fragment, const HeaderBlock& enclosing);
    // Bytes of its body; false once writing failed (errno tells why: it is then dropped).
    bool add(const char* bytes, std::size_t n);
    // The fragment ends: kept when whole (replacing one of the same number), dropped when
    // cut off. False when its last bytes could not be written.
    bool end_fragment(bool whole);

    // A message whose fragments are all there, joined into a temporary file with the
    // header merged (RFC 2046 5.2.2.1), to be scanned as an input and then handed to
    // remove_joined. Its fragments are gone. nullopt when no message is whole, or when
    // the join failed (errno tells why; that message's fragments stay).
    struct Joined {
        std::string path;  // of the temporary file, as reports name it
        std::string id;
        unsigned total;    // the fragments it was joined from
    };
    std::optional<Joined> take_joined();
    // A descriptor for reading the joined message, which the caller closes; -1 when it
    // cannot be opened (errno tells why).
    int open_joined(const Joined& joined) const;
    void remove_joined(const Joined& joined);

    // What is missing at the end of the run, for each id still incomplete.
    struct Missing {
        std::string id;
        unsigned total;                // 0 when no fragment said
        std::vector<unsigned> numbers; // missing below the highest known; with total 0, more may be
    };
    std::vector<Missing> missing() const;
    // Forgets every fragment, removing its files, and removes the joined messages handed
    // out and not yet handed back.
    void clear();

private:
    struct Stored {
        unsigned number;
        std::unique_ptr<host::TemporaryFile> file;  // closed, kept
    };
    struct Set {
        std::string id;
        unsigned total = 0;
        std::vector<Stored> fragments;  // sorted by number
        bool whole() const;
    };
    std::unique_ptr<host::TemporaryFile> join(const Set& set, std::string& path);

    std::unique_ptr<host::TemporaryFile> make_temporary(std::string_view kind, std::string& path);

    DirectoryMaker make_directory_;
    std::vector<Set> sets_;
    std::size_t stored_ = 0;
    // The fragment under way.
    std::unique_ptr<host::BlockOutput> output_;
    std::unique_ptr<host::TemporaryFile> file_;
    std::size_t set_ = 0;
    unsigned number_ = 0;
    // Handed out, not yet removed.
    struct Handed {
        std::string path;
        std::unique_ptr<host::TemporaryFile> file;
    };
    std::vector<Handed> joined_;
};

// Numbers as ranges for a report: "2, 4-6, 9".
std::string number_ranges(const std::vector<unsigned>& numbers);

}  // namespace mime
