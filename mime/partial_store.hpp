// Messages sent in fragments (message/partial, RFC 2046 5.2.2): the fragments of each id
// gathered across all inputs of a run, in any order, in temporary files, and joined into
// the whole message once fragments 1 to total are all there. Nothing of a message goes
// anywhere but its temporary files before then.
#pragma once

#include "descriptor.hpp"
#include "header_block.hpp"
#include "temporary_files.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
    // The joined messages that wait to be read, by the bytes of their ids and paths; past
    // it a whole message waits as its fragments until the waiting ones are read.
    static constexpr std::size_t max_waiting_bytes = 262144;
    // Ids of messages joined or given up in the run that are remembered, so that a
    // fragment of one that comes again starts no new message.
    static constexpr std::size_t max_done_ids = 16384;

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
    enum class Begun {
        stored,         // its body goes on with add()
        unusable,       // it says nothing usable: no id, or a number above the total
        past_bound,     // it breaks a bound: its message is given up, nothing of it is written
        done,           // its message was joined or given up in this run already: read past
        failed,         // its file could not be made or written: see fault()
    };
    // A fragment begins; enclosing is the header block of the message that carries it.
    // Only a stored one is under way.
    Begun begin_fragment(const Fragment& fragment, const HeaderBlock& enclosing);
    // Bytes of its body. A failed write is kept in fault(), and the fragment is dropped.
    void add(const char* bytes, std::size_t n);
    enum class Ended {
        kept,               // stored; its message joined if it is now whole
        dropped,            // cut off, or nothing was under way
        same_again,         // its number came before with the same bytes: that copy stays
        other_bytes_again,  // its number came before with other bytes: that first copy stays
        failed,             // its last bytes could not be written, or its message joined: see fault()
    };
    // The fragment ends, whole or cut off; the id and number of the one that ended are
    // given where the caller wants them for its reports.
    Ended end_fragment(bool whole, std::string* id = nullptr, unsigned* number = nullptr);

    // A temporary file that could not be made (making: the path is its directory's) or
    // written, with its path as reports name it and the errno of the call that failed;
    // taken once by the caller, who reports it.
    struct Fault {
        bool making;
        std::string path;
        int error = 0;
    };
    bool failed() const { return fault_.has_value(); }
    std::optional<Fault> take_fault() { return std::exchange(fault_, std::nullopt); }

    // A message whose fragments are all there, joined into a temporary file with the
    // header merged (RFC 2046 5.2.2.1), to be scanned as an input and then handed to
    // remove_joined; the messages in the order their first fragments came. A message is
    // joined as soon as it is whole, so that its fragments make room for others; nullopt
    // when none waits (or a join failed: see fault()).
    struct Joined {
        std::string path;  // of the temporary file, as reports name it
        std::string id;
        unsigned total;    // the fragments it was joined from
        std::uint64_t order = 0;
    };
    std::optional<Joined> take_joined();
    // A descriptor for reading the joined message, which the caller closes; -1 when it
    // cannot be opened (errno tells why).
    int open_joined(const Joined& joined) const;
    void remove_joined(const Joined& joined);

    // What is missing at the end of the run, for each id still incomplete in the order
    // they came: f(missing) with the numbers missing below the highest known as ranges,
    // "2, 4-6, 9", walked without keeping a list of them.
    struct Missing {
        std::string_view id;
        unsigned total;            // 0 when no fragment said
        std::string_view numbers;  // with total 0, more may be missing after them
        unsigned count;            // how many numbers are in them
    };
    template <typename F>
    void for_each_missing(F f) const;
    // Forgets every fragment, removing its files, and removes the joined messages handed
    // out and not yet handed back.
    void clear();

private:
    struct Stored {
        unsigned number;
        std::unique_ptr<host::TemporaryFile> file;  // closed, kept
        std::uint64_t length, hash;  // of its body, to tell a copy sent again from other bytes
    };
    struct Set {
        std::string id;
        unsigned total = 0;
        std::uint64_t order = 0;
        std::vector<Stored> fragments;  // sorted by number
        bool whole() const;
    };
    std::unique_ptr<host::TemporaryFile> join(const Set& set, std::string& path);
    bool join_set(std::size_t index, Joined& joined, std::unique_ptr<host::TemporaryFile>& file);
    void join_whole(std::size_t index);
    static std::size_t waiting_cost(const Joined& joined);
    void give_up(std::string_view id);
    void remember_done(std::string_view id);
    bool is_done(std::string_view id) const;
    void fail(bool making, std::string path, int error);
    std::size_t missing_numbers(const Set& set, std::string& out) const;

    std::unique_ptr<host::TemporaryFile> make_temporary(std::string_view kind, std::string& path);

    DirectoryMaker make_directory_;
    std::vector<Set> sets_;
    std::size_t stored_ = 0;
    std::uint64_t sets_begun_ = 0;
    // The fragment under way.
    std::unique_ptr<host::BlockOutput> output_;
    std::unique_ptr<host::TemporaryFile> file_;
    std::string path_;
    std::size_t set_ = 0;
    unsigned number_ = 0;
    std::uint64_t length_ = 0, hash_ = 0;
    // Joined and waiting to be handed out, by order; handed out, not yet removed.
    struct Handed {
        Joined joined;
        std::unique_ptr<host::TemporaryFile> file;
    };
    std::vector<Handed> waiting_;
    std::size_t waiting_bytes_ = 0;
    std::vector<Handed> joined_;
    std::vector<std::uint64_t> done_;  // hashes of the ids joined or given up, sorted
    std::optional<Fault> fault_;
};

template <typename F>
void PartialStore::for_each_missing(F f) const {
    std::string numbers;
    for (const Set& set : sets_) {
        const std::size_t count = missing_numbers(set, numbers);
        f(Missing{set.id, set.total, numbers, static_cast<unsigned>(count)});
    }
}

}  // namespace mime
