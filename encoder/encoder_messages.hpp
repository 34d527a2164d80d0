// The encoder's messages. The usage line is English and ASCII; the others are its own
// Japanese texts, in Shift-JIS and in UTF-8.
#pragma once

#include "fixed_text.hpp"

#include <array>

namespace enzarn {

inline constexpr const char* usage_text = "Usage: enzarn [-4649] [-86~] [-24~] [<filename>...]\n";

// What --help prints, alone on the command line, on standard output.
inline constexpr const char* help_text =
    "Usage: enzarn [-4649] [-86~] [-24~] [<filename>...]\n"
    "       enzarn --help | --version\n"
    "Write each named file to standard output as zarn text, in the type chosen by\n"
    "the last switch before it:\n"
    "  -86~    three bytes to four kanji cells (the default)\n"
    "  -4649   each byte to two kanji cells\n"
    "  -24~    each byte to two kana cells\n"
    "Any other argument is a file name; give a file named like a switch, or\n"
    "--help, as ./-4649 or ./--help. Standard input is never read.\n"
    "\n"
    "Exit status: 0 when every named file was encoded whole; 1 when a file could\n"
    "not be opened, read to its end, or holds 4 GiB or more (the files after it\n"
    "are still encoded), and when no argument was given or the run failed.\n"
    "\n"
    "See enzarn(1).\n";

// "enzarn: cannot open file (%s)"
inline constexpr host::FixedText cannot_open = {
    "enzarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xF0\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1\n",
    "enzarn: ファイル(%s)をオープンできません\n"};

// "enzarn: an error occurred while reading file (%s)"
inline constexpr host::FixedText read_failed = {
    "enzarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x92\x86"
    "\x82\xC9\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n",
    "enzarn: ファイル(%s)の読み込み中にエラーが発生しました\n"};

// "enzarn: file (%s) is 4GB or more and cannot be encoded": the size line holds 32 bits.
inline constexpr host::FixedText too_large = {
    "enzarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xCD" "4GB\x88\xC8\x8F\xE3\x82\xA0\x82\xE9"
    "\x82\xCC\x82\xC5\x95\x84\x8D\x86\x89\xBB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\n",
    "enzarn: ファイル(%s)は4GB以上あるので符号化できません\n"};

// "enzarn: cannot write to standard output (%s)", with the system's reason.
inline constexpr host::FixedText cannot_write_stdout = {
    "enzarn: \x95W\x8F\x80\x8Fo\x97\xCD\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82"
    "\xB9\x82\xF1(%s)\n",
    "enzarn: 標準出力に書き込めません(%s)\n"};

// "enzarn: not enough main memory"
inline constexpr host::FixedText out_of_memory = {
    "enzarn: \x83\x81\x83" "C\x83\x93\x83\x81\x83\x82\x83\x8A\x82\xCC\x97" "e\x97\xCA\x82\xAA\x95s"
    "\x91\xAB\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7\n",
    "enzarn: メインメモリの容量が不足しています\n"};

inline constexpr std::array<host::FixedText, 5> all_messages = {
    cannot_open, read_failed, too_large, cannot_write_stdout, out_of_memory};

}  // namespace enzarn
