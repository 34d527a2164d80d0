// The Japanese messages of enzarn and dezarn in each locale: Shift-JIS in the C and POSIX
// locales, UTF-8 in a UTF-8 one, for every program alike.
#include "decoder_support.hpp"
#include "encoder_messages.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

using namespace testing_support;

// Gives a copy, so that callers can fill in the %s of a message without touching the shared text.
std::string spelled(const host::FixedText& text, bool utf8) { return utf8 ? text.utf8 : text.shift_jis; }

// A run of a program that writes messages, and what it writes in either spelling.
struct Program {
    const char* name;
    // Gets the locale in the options, and must copy them before setting its own directory, or the
    // locale would be lost.
    std::function<RunResult(const ScratchDir&, const RunOptions&)> run;
    std::function<std::string(bool utf8)> expected;
};

const Program programs[] = {
    {"enzarn, a file that cannot be opened",
     [](const ScratchDir& dir, const RunOptions& options) {
         RunOptions in_dir = options;
         in_dir.cwd = dir.path();
         return run({enzarn_path, "nofile"}, in_dir);
     },
     [](bool utf8) {
         std::string text = spelled(enzarn::cannot_open, utf8);
         // Each replace takes the first %s still there: the file name fills one, and the next
         // search finds the place of the reason.
         text.replace(text.find("%s"), 2, "nofile");
         return text.replace(text.find("%s"), 2, "No such file or directory");
     }},
    {"dezarn, an unreadable cell, then a file that decodes",
     [](const ScratchDir& dir, const RunOptions& options) {
         // The header of b comes before any footer of a, so a is broken off after its unreadable
         // cell, and b must still decode.
         write_file(dir / "in", header(86, "a") + cells_of(86, "abc") + kana(0) + "\r\n" + zarn_text(86, "b", "x") +
                                    "``\r\nend\r\nsize 9\r\n");
         RunOptions in_dir = options;
         ::mkdir((dir / "work").c_str(), 0777);
         // The run starts in a directory of its own, so what it decodes does not land beside the
         // input, which is named through dir.
         in_dir.cwd = dir / "work";
         return run({dezarn_path, dir / "in"}, in_dir);
     },
     [](bool utf8) {
         std::string first = spelled(dezarn::unreadable_char, utf8);
         // The unreadable character goes in as the same bytes in both spellings; only the message
         // around it changes.
         first.replace(first.find("%s"), 2, kana(0));
         return first + spelled(dezarn::text_broken_off, utf8) + decoder_testing::decoded(1);
     }},
};

TEST(Messages, FollowTheLocale) {
    struct Locale { const char* setting; bool utf8; };
    for (const Program& program : programs) {
        // LC_ALL overrides the other locale variables, so the caller's own settings do not matter.
        // POSIX is another name for the C locale and must give the same bytes.
        for (const Locale& locale : {Locale{"LC_ALL=C", false}, Locale{"LC_ALL=POSIX", false}, Locale{"LC_ALL=C.UTF-8", true}}) {
            ScratchDir dir;
            RunOptions options;
            options.env = {locale.setting};
            EXPECT_EQ(program.run(dir, options).err, program.expected(locale.utf8)) << program.name << ", " << locale.setting;
        }
    }
}

}  // namespace
