// The encoder's messages. The usage line is English and ASCII; the others are its own
// Japanese texts, in Shift-JIS and in UTF-8.
#pragma once

#include "fixed_text.hpp"

#include <array>

namespace enzarn {

inline constexpr const char* usage_text =
    "Usage: enzarn [-4649] [-86~] [-24~] [--parts=SIZE] [--output=DIR]\n"
    "              [--mail[=shift_jis]] [--from=ADDR] [--to=ADDR] [--name=NAME]\n"
    "              [--base-names] [--checksum] [--utf8] [<filename> | -]...\n";

// What --help (or -h) prints, alone on the command line, on standard output.
inline constexpr const char* help_text =
    "Usage: enzarn [-4649] [-86~] [-24~] [--parts=SIZE] [--output=DIR]\n"
    "              [--mail[=shift_jis]] [--from=ADDR] [--to=ADDR] [--name=NAME]\n"
    "              [--base-names] [--checksum] [--utf8] [<filename> | -]...\n"
    "       enzarn --help | -h | --version\n"
    "Write each named file as zarn text, in the type chosen by the last switch\n"
    "before it; every switch applies to the files after it:\n"
    "  -86~    three bytes to four kanji cells (the default)\n"
    "  -4649   each byte to two kanji cells\n"
    "  -24~    each byte to two kana cells\n"
    "  --parts=SIZE   cut each text into parts of at most SIZE bytes (64k, 1m)\n"
    "  --output=DIR   write each text into DIR as NAME.zt, or NAME.001, ...\n"
    "  --mail         each part a mail (ISO-2022-JP; --mail=shift_jis: Shift_JIS)\n"
    "  --from=ADDR, --to=ADDR   the mail's From and To\n"
    "  --name=NAME    the name of standard input, given as - (default: stdin)\n"
    "  --base-names   only the last component of each path goes into the text\n"
    "  --checksum     a CRC-32 on the size line, which dezarn and dezarnx check\n"
    "  --utf8         the text in UTF-8 instead of Shift-JIS\n"
    "A value switch given again replaces its value. Any other argument is a file\n"
    "name; give a file named like a switch as ./-4649 or ./--help.\n"
    "\n"
    "Exit status: 0 when every named file was encoded whole; 1 when a file could\n"
    "not be opened, read to its end, or holds 4 GiB or more, or an output file\n"
    "could not be made (the files after it are still encoded), and when no\n"
    "argument was given, a switch was wrong or the run failed.\n"
    "\n"
    "See enzarn(1).\n";

// "enzarn: cannot open file (%s) (%s)": the name, then the system's reason (a directory
// gives "Is a directory").
inline constexpr host::FixedText cannot_open = {
    "enzarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xF0\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1 (%s)\n",
    "enzarn: ファイル(%s)をオープンできません (%s)\n"};

// "enzarn: an error occurred while reading file (%s) (%s)", with the system's reason.
inline constexpr host::FixedText read_failed = {
    "enzarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x92\x86"
    "\x82\xC9\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD (%s)\n",
    "enzarn: ファイル(%s)の読み込み中にエラーが発生しました (%s)\n"};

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

// "enzarn: switch (%s) is not right": a long switch without a value it can take.
inline constexpr host::FixedText bad_switch = {
    "enzarn: \x83X\x83" "C\x83" "b\x83`(%s)\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n",
    "enzarn: スイッチ(%s)が正しくありません\n"};

// "enzarn: file (%s) cannot be cut into parts of %s bytes": a part would not hold a body
// line with what has to stand around it.
inline constexpr host::FixedText parts_too_small = {
    "enzarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xF0%s\x83o\x83" "C\x83g\x82\xB8\x82\xC2\x82\xC9\x95\xAA\x82\xAF"
    "\x82\xE7\x82\xEA\x82\xDC\x82\xB9\x82\xF1\n",
    "enzarn: ファイル(%s)を%sバイトずつに分けられません\n"};

// "enzarn: cannot create file (%s) (%s)": an output file of --output, with the system's
// reason ("File exists": nothing is overwritten).
inline constexpr host::FixedText cannot_create = {
    "enzarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xF0\x8D\xEC\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1 (%s)\n",
    "enzarn: ファイル(%s)を作成できません (%s)\n"};

// "enzarn: cannot write to file (%s) (%s)": an output file of --output, with the
// system's reason.
inline constexpr host::FixedText cannot_write_file = {
    "enzarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1 (%s)\n",
    "enzarn: ファイル(%s)に書き込めません (%s)\n"};

// "enzarn: file (%s) changed while it was read": its parts were cut for the size it
// had when it was opened.
inline constexpr host::FixedText changed_while_read = {
    "enzarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xAA\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x92\x86\x82\xC9\x95\xCF"
    "\x82\xED\x82\xE8\x82\xDC\x82\xB5\x82\xBD\n",
    "enzarn: ファイル(%s)が読み込み中に変わりました\n"};

// "enzarn: cannot write the temporary file (%s) (%s)": where an input of unknown size
// is kept to be cut into parts, with the system's reason.
inline constexpr host::FixedText spool_failed = {
    "enzarn: \x88\xEA\x8E\x9E\x83t\x83@\x83" "C\x83\x8B(%s)\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC"
    "\x82\xB9\x82\xF1 (%s)\n",
    "enzarn: 一時ファイル(%s)に書き込めません (%s)\n"};

inline constexpr std::array<host::FixedText, 11> all_messages = {
    cannot_open,     read_failed,   too_large,         cannot_write_stdout, out_of_memory, bad_switch,
    parts_too_small, cannot_create, cannot_write_file, changed_while_read,  spool_failed};

}  // namespace enzarn
