// enzarn's run: the arguments left to right, each file's text planned, written where
// the switches say and reported on, and the run's end turned into its status.
#include "encoder.hpp"

#include "descriptor.hpp"
#include "encoder_messages.hpp"
#include "fixed_text.hpp"
#include "locale_names.hpp"
#include "mail.hpp"
#include "switches.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace enzarn {

namespace {

constexpr std::size_t output_block = 1 << 18;

// A write that failed, and why (an errno value): it ends the run. The path names the
// file written, or is empty for standard output.
struct OutputFailure {
    int error;
    std::string path;
};
// What a step of the run comes to: nothing while every output takes every write.
using Failure = std::optional<OutputFailure>;

// What the encoder keeps for the run: what the switches chose last, standard output,
// gathered into large blocks, the block files of --output are written through, the block
// the inputs are read into, how names follow the locale, and what the messages share.
struct EncoderState {
    EncoderState(std::span<char> stdout_room, std::span<char> file_block, std::span<unsigned char> input_block)
        : standard_output(STDOUT_FILENO, stdout_room), file_room(file_block), input(input_block) {}
    FileSettings settings;
    host::BlockOutput standard_output;
    std::span<char> file_room;
    std::span<unsigned char> input;  // input_room bytes
    host::LocaleNames names{host::text_charset_is_utf8()};
    std::optional<MailStamp> stamp;   // taken at the first message
    std::uint32_t files = 0;          // files begun, which message ids count
    std::uint32_t mail_on_stdout = 0; // operands whose mail goes to standard output
    bool file_failed = false;         // a named file was not encoded whole
};

// Messages follow the zarn text written before them, also on a shared terminal.
template <typename... Args>
Failure report(EncoderState& s, const host::FixedText& text, Args... args) {
    if (!s.standard_output.flush()) return OutputFailure{errno, {}};
    std::fprintf(stderr, host::spelled(text), args...);
    return std::nullopt;
}

// A named file that was not encoded whole: the message says why, and the run goes on.
template <typename... Args>
Failure file_failed(EncoderState& s, const host::FixedText& text, Args... args) {
    s.file_failed = true;
    return report(s, text, args...);
}

// A file to encode, open.
struct InputFile {
    host::Descriptor owned;  // none for standard input, which stays open
    int fd = -1;
    std::optional<std::uint64_t> size;  // the bytes left to read, where that can be told
};

// The input named by the operand, or nothing when it cannot be encoded (said so).
std::optional<InputFile> open_input(EncoderState& s, const char* operand, Failure& failure) {
    InputFile in;
    const bool standard_input = std::strcmp(operand, "-") == 0;
    if (standard_input) {
        in.fd = STDIN_FILENO;
    } else {
        in.owned.reset(::open(operand, O_RDONLY | O_CLOEXEC));
        if (!in.owned.is_open()) {
            failure = file_failed(s, cannot_open, operand, std::strerror(errno));
            return std::nullopt;
        }
        in.fd = in.owned.get();
    }
    struct stat st;
    if (::fstat(in.fd, &st) == 0) {
        // A directory opens, and would fail only at its first read.
        if (S_ISDIR(st.st_mode)) {
            failure = file_failed(s, cannot_open, operand, std::strerror(EISDIR));
            return std::nullopt;
        }
        const off_t at = S_ISREG(st.st_mode) ? ::lseek(in.fd, 0, SEEK_CUR) : -1;
        if (at >= 0) in.size = static_cast<std::uint64_t>(st.st_size > at ? st.st_size - at : 0);
    }
    if (in.size && *in.size > max_file_bytes) {
        failure = file_failed(s, too_large, operand);
        return std::nullopt;
    }
    return in;
}

const char* temporary_directory() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

// A new file in dir that has no name, gone when it is closed.
host::Descriptor unnamed_file(const char* dir) {
#ifdef O_TMPFILE
    host::Descriptor fd(::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.is_open()) return fd;
#endif
    std::string path = std::string(dir) + "/.enzarn.XXXXXX";
    host::Descriptor made(::mkostemp(path.data(), O_CLOEXEC));
    if (made.is_open()) ::unlink(path.c_str());
    return made;
}

// An input of no size known beforehand (a pipe), copied whole into a temporary file, so
// that its parts can be counted; nothing when that failed (said so).
std::optional<InputFile> spooled(EncoderState& s, const InputFile& in, const char* name, Failure& failure) {
    const char* dir = temporary_directory();
    InputFile copy;
    copy.owned = unnamed_file(dir);
    if (!copy.owned.is_open()) {
        failure = file_failed(s, spool_failed, dir, std::strerror(errno));
        return std::nullopt;
    }
    copy.fd = copy.owned.get();
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(in.fd, s.input.data(), input_block_size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failure = file_failed(s, read_failed, name, std::strerror(errno));
            return std::nullopt;
        }
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        if (total > max_file_bytes) {
            failure = file_failed(s, too_large, name);
            return std::nullopt;
        }
        if (!host::write_all(copy.fd, s.input.data(), static_cast<std::size_t>(got))) {
            failure = file_failed(s, spool_failed, dir, std::strerror(errno));
            return std::nullopt;
        }
    }
    if (::lseek(copy.fd, 0, SEEK_SET) != 0) {
        failure = file_failed(s, spool_failed, dir, std::strerror(errno));
        return std::nullopt;
    }
    copy.size = total;
    return copy;
}

// The last component of a path: what uuenview and mpack store.
std::string_view base_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

TextCharset text_charset(const FileSettings& f) {
    if (f.utf8) return TextCharset::utf8;
    if (f.mail && f.mail_charset == MailCharset::iso_2022_jp) return TextCharset::iso_2022_jp;
    return TextCharset::shift_jis;
}

MailBody mail_body(TextCharset charset) {
    switch (charset) {
    case TextCharset::iso_2022_jp: return {"ISO-2022-JP", "7bit"};
    case TextCharset::utf8: return {"UTF-8", "8bit"};
    case TextCharset::shift_jis: break;
    }
    return {"Shift_JIS", "8bit"};
}

unsigned digits(std::uint32_t n) {
    unsigned d = 1;
    for (; n >= 10; n /= 10) ++d;
    return d;
}

// One file's text as it is to be written, and what its parts need around them.
struct FileText {
    std::string typed;         // the name as typed, for messages
    std::string_view base;     // the last component of it, for the files of --output
    TextPlan plan;
    TextLayout layout;
    std::optional<PartCutter> cutter;
    bool mail = false;
    bool mailbox = false;      // several messages on standard output: each after a From line
    MailBody body{};
    std::string subject, from, to;
    std::uint32_t file = 0;    // the file's number in the run, for message ids
    // What stands around a part depends on the part's number and the count only through
    // their digits (and whether the part is the first or the last): each length is made
    // once. 0: not yet.
    static constexpr std::size_t kinds_of_part = std::size_t{2} * 2 * 11 * 11;
    std::array<std::uint64_t, kinds_of_part> around{};
};

std::string message_header(const EncoderState& s, const FileText& t, std::uint32_t part, std::uint32_t parts) {
    return mail_header({*s.stamp, t.from, t.to, t.subject, t.file, part, parts, t.body});
}

// What part `part` of `parts` holds besides its body lines.
std::uint64_t around_part(const EncoderState& s, FileText& t, std::uint32_t part, std::uint32_t parts, bool last) {
    std::uint64_t& known = t.around[((part == 1 ? 1u : 0u) * 2 + (last ? 1u : 0u)) * 121 + digits(part) * 11 + digits(parts)];
    if (known != 0) return known;
    const TextPlan& p = t.plan;
    std::uint64_t n = t.mail ? message_header(s, t, part, parts).size() : 0;
    n += part == 1 ? header_line(p.type, p.name).size() : part_marker("BEGIN", p.name, part, parts).size();
    n += last ? trailer_lines(static_cast<std::uint32_t>(p.bytes), p.checksum ? std::optional(0u) : std::nullopt).size()
              : part_marker("END", p.name, part, parts).size();
    return known = n;
}

// Where the parts of one text go: standard output, or each its own new file in the
// directory of --output, which is never overwritten.
class TextDestination final : public PartOutputs {
public:
    TextDestination(EncoderState& s, const FileText& text) : s_(s), text_(text) {}
    ~TextDestination() override = default;
    TextDestination(const TextDestination&) = delete;
    TextDestination& operator=(const TextDestination&) = delete;

    // The directory of --output opened; false when it cannot be (said so). The exclusive
    // creation of each part's file is the test that its name is free: a text one of whose
    // names is taken is removed again, all of it.
    bool prepare();
    host::BlockOutput* begin_part(std::uint32_t part) override;
    bool end_part(std::uint32_t part) override;
    bool refused() const override { return refused_; }
    // The files of a text that failed: none of its parts stays.
    void remove_made();

    std::string failed_path;  // the file whose write failed; empty: standard output
    Failure failure;          // standard output could not take a message

private:
    std::string file_name(std::uint32_t part) const;
    std::string path(const std::string& name) const { return s_.settings.output_dir + "/" + name; }
    bool to_files() const { return !s_.settings.output_dir.empty(); }

    EncoderState& s_;
    const FileText& text_;
    host::Descriptor directory_;
    host::Descriptor file_;
    std::optional<host::BlockOutput> file_output_;
    std::uint32_t made_ = 0;  // parts whose files were made
    bool refused_ = false;
};

// NAME.zt for a text whole, NAME.001, NAME.002, ... for its parts (as many digits as
// the count needs, at least three), and .eml after either for a message.
std::string TextDestination::file_name(std::uint32_t part) const {
    std::string name(text_.base);
    const std::uint32_t parts = text_.plan.parts;
    if (parts == 1) {
        name += ".zt";
    } else {
        const std::string number = std::to_string(part);
        const unsigned width = digits(parts) > 3 ? digits(parts) : 3;
        name += '.';
        name.append(width - number.size(), '0');
        name += number;
    }
    if (text_.mail) name += ".eml";
    return name;
}

bool TextDestination::prepare() {
    if (!to_files()) return true;
    directory_.reset(::open(s_.settings.output_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory_.is_open()) return true;
    refused_ = true;
    failure = file_failed(s_, cannot_create, path(file_name(1)).c_str(), std::strerror(errno));
    return false;
}

host::BlockOutput* TextDestination::begin_part(std::uint32_t part) {
    host::BlockOutput* out = &s_.standard_output;
    if (to_files()) {
        const std::string name = file_name(part);
        file_.reset(::openat(directory_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file_.is_open()) {
            refused_ = true;
            failure = file_failed(s_, cannot_create, path(name).c_str(), std::strerror(errno));
            return nullptr;
        }
        made_ = part;
        failed_path = path(name);
        out = &file_output_.emplace(file_.get(), s_.file_room);
    }
    if (!text_.mail) return out;
    std::string header = text_.mailbox ? mailbox_from_line(s_.settings.from, *s_.stamp) : std::string();
    header += message_header(s_, text_, part, text_.plan.parts);
    return out->append(header.data(), header.size()) ? out : nullptr;
}

bool TextDestination::end_part(std::uint32_t) {
    if (text_.mailbox && !s_.standard_output.append("\r\n", 2)) return false;
    if (!to_files()) return true;
    const bool written = file_output_->flush();
    file_output_.reset();
    return file_.close() && written;
}

void TextDestination::remove_made() {
    file_output_.reset();
    file_.reset(-1);
    for (std::uint32_t part = 1; part <= made_; ++part) ::unlinkat(directory_.get(), file_name(part).c_str(), 0);
    made_ = 0;
}

// The name a text carries: the operand as typed, or for standard input the name of
// --name; only its last component with --base-names.
std::string_view carried_name(const FileSettings& f, const char* operand) {
    const std::string_view typed = std::strcmp(operand, "-") == 0 ? std::string_view(f.stdin_name) : operand;
    return f.base_names ? base_name(typed) : typed;
}

// The text of the input by the switches: its name and character set, and with --parts
// how it is cut. false when it cannot be cut so (said so).
bool plan_text(EncoderState& s, FileText& t, const InputFile& in, Failure& failure) {
    const FileSettings& f = s.settings;
    const host::SpelledName name = s.names.shift_jis_form(carried_name(f, t.typed.c_str()));
    TextCharset charset = text_charset(f);
    std::optional<std::string> spelled = name_in(charset, name, s.names.follow_locale());
    // A name with no form in that set keeps the whole text in the format's own.
    if (!spelled) {
        charset = TextCharset::shift_jis;
        spelled = name.bytes;
    }
    t.plan = TextPlan{f.type, &text_form(charset), *spelled, f.checksum};
    t.mail = f.mail;
    if (t.mail) {
        if (!s.stamp) s.stamp = stamp_now();
        t.body = mail_body(charset);
        t.subject = subject_of(name, t.body.charset, s.names.follow_locale());
        t.from = f.from.empty() ? std::string() : address_field(f.from, t.body.charset, s.names);
        t.to = f.to.empty() ? std::string() : address_field(f.to, t.body.charset, s.names);
        t.file = ++s.files;
    }
    if (f.part_size > 0) {
        t.plan.bytes = *in.size;
        t.layout = text_layout(f.type, *t.plan.form, t.plan.bytes);
        t.layout.around = [&s, &t](std::uint32_t part, std::uint32_t parts, bool last) {
            return around_part(s, t, part, parts, last);
        };
        t.plan.parts = count_parts(t.layout, f.part_size);
        if (t.plan.parts == 0) {
            failure = file_failed(s, parts_too_small, t.typed.c_str(), std::to_string(f.part_size).c_str());
            return false;
        }
        t.plan.cutter = &t.cutter.emplace(t.layout, f.part_size, t.plan.parts);
    }
    t.mailbox = t.mail && f.output_dir.empty() && (s.mail_on_stdout > 1 || t.plan.parts > 1);
    return true;
}

// What a text's outcome comes to: its message, and the files of a text that failed go.
Failure settle(EncoderState& s, FileText& t, TextDestination& destination, Outcome outcome, int error) {
    if (outcome != Outcome::complete) destination.remove_made();
    const char* name = t.typed.c_str();
    switch (outcome) {
    case Outcome::complete: return std::nullopt;
    case Outcome::read_error: return file_failed(s, read_failed, name, std::strerror(error));
    case Outcome::too_large: return file_failed(s, too_large, name);
    case Outcome::changed: return file_failed(s, changed_while_read, name);
    case Outcome::part_refused: return destination.failure;
    case Outcome::write_error: break;
    }
    return OutputFailure{error, destination.failed_path};
}

Failure encode_file(EncoderState& s, const char* operand) {
    Failure failure;
    std::optional<InputFile> in = open_input(s, operand, failure);
    if (!in) return failure;
    if (s.settings.part_size > 0 && !in->size) {
        in = spooled(s, *in, operand, failure);
        if (!in) return failure;
    }
    FileText text;
    text.typed = operand;
    text.base = base_name(carried_name(s.settings, operand));
    if (!plan_text(s, text, *in, failure)) return failure;
    TextDestination destination(s, text);
    if (!destination.prepare()) return destination.failure;
    std::uint32_t count = 0;
    const Outcome outcome = write_text(in->fd, text.plan, destination, s.input, count);
    const int error = errno;
    return settle(s, text, destination, outcome, error);
}

void standard_output_failed(int error) {
    std::fprintf(stderr, host::spelled(cannot_write_stdout), std::strerror(error));
}

// The standard output of the run under way, for the memory handler, which operator new
// calls without arguments.
host::BlockOutput* output_under_way = nullptr;

// Where operator new goes when it finds no memory: the one place where the process ends
// itself. operator new cannot return null, and the exception that would say so may find
// no memory either. The blocks are taken with malloc before anything is written, and a
// shortage there is returned like any other failure; what still comes here is a file's
// name put into zarn text's form, and a text's plan. The files encoded whole so far go
// out first, as before any message.
[[noreturn]] void memory_exhausted() {
    if (output_under_way != nullptr && !output_under_way->flush()) standard_output_failed(errno);
    else std::fputs(host::spelled(out_of_memory), stderr);
    std::exit(1);
}

constexpr const char* version_text = "enzarn (zarn tools) " ZARN_PACKAGE_VERSION "\n";

// Help or the version on standard output; 1 when it cannot be written.
int print_text(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        standard_output_failed(errno);
        return 1;
    }
    return 0;
}

// Every switch read once before anything is written, so that a wrong one ends the run
// before it begins; and the operands whose mail goes to standard output counted, since
// several messages there make a mailbox. false at a wrong switch (said so).
bool check_arguments(std::span<char*> arguments, std::uint32_t& mail_on_stdout) {
    FileSettings settings;
    for (char* argument : arguments) {
        switch (read_argument(argument, settings)) {
        case ArgumentKind::invalid: std::fprintf(stderr, host::spelled(bad_switch), argument); return false;
        case ArgumentKind::operand: mail_on_stdout += settings.mail && settings.output_dir.empty() ? 1 : 0; break;
        case ArgumentKind::switched: break;
        }
    }
    return true;
}

// The arguments left to right: a switch sets what the files after it get, any other
// argument names a file.
Failure encode_arguments(EncoderState& s, std::span<char*> arguments) {
    for (char* argument : arguments) {
        if (read_argument(argument, s.settings) != ArgumentKind::operand) continue;
        if (Failure failure = encode_file(s, argument)) return failure;
    }
    if (!s.standard_output.flush()) return OutputFailure{errno, {}};
    return std::nullopt;
}

// The one place where the run's end becomes its status, and a failed write its message.
int finish(const EncoderState& s, const Failure& failure) {
    if (failure) {
        if (failure->path.empty()) standard_output_failed(failure->error);
        else std::fprintf(stderr, host::spelled(cannot_write_file), failure->path.c_str(), std::strerror(failure->error));
        return 1;
    }
    // The files after one that failed were still encoded; a script is told at the end.
    return s.file_failed ? 1 : 0;
}

// A block taken with malloc, given back when it goes. malloc says when there is no
// memory; operator new would need memory for the exception that says so.
struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Block = std::unique_ptr<T[], FreeBlock>;

template <typename T>
Block<T> take_block(std::size_t n) {
    return Block<T>(static_cast<T*>(std::malloc(n)));
}

}  // namespace

int run(std::span<char*> arguments) {
    if (arguments.empty()) {
        std::fputs(usage_text, stderr);
        return 1;
    }
    host::choose_text_charset();
    // Alone they ask for help or the version; beside other arguments they are file names.
    const std::string_view only = arguments.size() == 1 ? arguments[0] : "";
    if (only == "--help" || only == "-h") return print_text(help_text);
    if (only == "--version") return print_text(version_text);
    std::uint32_t mail_on_stdout = 0;
    if (!check_arguments(arguments, mail_on_stdout)) return 1;
    std::set_new_handler(memory_exhausted);
    // The blocks are taken before anything is written.
    Block<char> output = take_block<char>(output_block);
    Block<char> files = take_block<char>(output_block);
    Block<unsigned char> input = take_block<unsigned char>(input_room);
    if (!output || !files || !input) {
        std::fputs(host::spelled(out_of_memory), stderr);
        return 1;
    }
    EncoderState state({output.get(), output_block}, {files.get(), output_block}, {input.get(), input_room});
    state.mail_on_stdout = mail_on_stdout;
    output_under_way = &state.standard_output;
    const int status = finish(state, encode_arguments(state, arguments));
    output_under_way = nullptr;
    return status;
}

}  // namespace enzarn
