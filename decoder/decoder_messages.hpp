// The decoder's messages. The usage line and the result line are English and ASCII; the
// others are its own Japanese texts, in Shift-JIS and in UTF-8. Every one is a printf format.
#pragma once

#include "fixed_text.hpp"

#include <array>

namespace dezarn {

inline constexpr const char* usage_text = "Usage: dezarn <filename>\n";

// What --help (or -h) prints, alone on the command line, on standard output.
inline constexpr const char* help_text =
    "Usage: dezarn <filename>\n"
    "       dezarn --help | -h | --version\n"
    "Recreate in the current directory every file encoded as zarn text in the\n"
    "named file, under the name its header line gives, and check each byte count\n"
    "(and checksum, where the size line has one). Text re-encoded as UTF-8,\n"
    "EUC-JP or ISO-2022-JP is read too. A file is written beside its name and\n"
    "put in place once whole, so a file it replaces stays as it was until then.\n"
    "The names go to standard output, the messages to standard error. Standard\n"
    "input is never read; give a file named --help as ./--help.\n"
    "\n"
    "Exit status: 0 when every encoded file was written whole; 1 when one was\n"
    "passed over, broke off, or its size line differed (the run goes on to the\n"
    "end of the input), and when the run failed. SIGINT, SIGTERM and SIGHUP\n"
    "take the file being written with them.\n"
    "\n"
    "See dezarn(1).\n";

// After a file whose size line agreed: its byte count.
inline constexpr const char* size_agrees = " %lu bytes.\n";

// The progress display, on a terminal only: back to the start of the line, a blank and
// the count so far; where the input's size is known, then how much of it has been read
// and that size.
inline constexpr const char* progress_text = "\033[80D %lu";
inline constexpr const char* progress_of_total = "\033[80D %lu (%u%% of %llu)";
// Back to the start of the line and erase it, once a body has been decoded.
inline constexpr const char* progress_erase = "\033[80D\033[0K";

// "dezarn: not enough main memory"
inline constexpr host::FixedText out_of_memory = {
    "dezarn: \x83\x81\x83" "C\x83\x93\x83\x81\x83\x82\x83\x8A\x82\xCC\x97" "e\x97\xCA\x82\xAA\x95s"
    "\x91\xAB\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7\n",
    "dezarn: メインメモリの容量が不足しています\n"};

// "dezarn: cannot open file (%s) (%s)": the input's name, then the system's reason.
inline constexpr host::FixedText cannot_open = {
    "dezarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xF0\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC"
    "\x82\xB9\x82\xF1(%s)\n",
    "dezarn: ファイル(%s)をオープンできません(%s)\n"};

// "dezarn: an error occurred while reading file (%s) (%s)", with the system's reason.
inline constexpr host::FixedText read_failed = {
    "dezarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x92\x86\x82\xC9"
    "\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD (%s)\n",
    "dezarn: ファイル(%s)の読み込み中にエラーが発生しました (%s)\n"};

// "dezarn: cannot write file (%s)": a name refused, or one that names what is no
// regular file.
inline constexpr host::FixedText cannot_write = {
    "dezarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xAA\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
    "\x82\xF1\n",
    "dezarn: ファイル(%s)が書き込めません\n"};

// The same after a system call that failed, with the system's reason.
inline constexpr host::FixedText cannot_write_because = {
    "dezarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xAA\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
    "\x82\xF1 (%s)\n",
    "dezarn: ファイル(%s)が書き込めません (%s)\n"};

// "dezarn: no zarn text found": the input held no header line.
inline constexpr host::FixedText nothing_found = {
    "dezarn: zarn text\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n",
    "dezarn: zarn textが見つかりません\n"};

// "dezarn: the checksum of file (%s) is wrong (it says crc32 %s but it is %s)": the
// size line's CRC-32, then that of the bytes written.
inline constexpr host::FixedText checksum_differs = {
    "dezarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xCC" "checksum\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7"
    "(crc32 %s\x82\xC6\x8F\x91\x82\xA2\x82\xC4\x82\xE9\x82\xAF\x82\xC7%s)\n",
    "dezarn: ファイル(%s)のchecksumが異常です(crc32 %sと書いてるけど%s)\n"};

// "dezarn: the zarn text breaks off"
inline constexpr host::FixedText text_broken_off = {
    "dezarn: zarn text\x82\xAA\x93r\x90\xD8\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\n",
    "dezarn: zarn textが途切れています\n"};

// "dezarn: the footer is wrong"
inline constexpr host::FixedText bad_footer = {
    "dezarn: \x83t\x83" "b\x83^\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7\n",
    "dezarn: フッタが異常です\n"};

// "dezarn: the file size is wrong (it says %lu but there are only %lu)": the size line's
// number, then the bytes written.
inline constexpr host::FixedText size_differs = {
    "dezarn: \x83t\x83@\x83" "C\x83\x8B\x83T\x83" "C\x83Y\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7"
    "(%lu\x82\xC6\x8F\x91\x82\xA2\x82\xC4\x82\xE9\x82\xAF\x82\xC7%lu\x82\xBE\x82\xAF)\n",
    "dezarn: ファイルサイズが異常です(%luと書いてるけど%luだけ)\n"};

// "dezarn: file (%s) is cut off part-way"
inline constexpr host::FixedText cut_off = {
    "dezarn: \x83t\x83@\x83" "C\x83\x8B(%s)\x82\xAA\x93r\x92\x86\x82\xC5\x90\xD8\x82\xEA\x82\xDC\x82"
    "\xB5\x82\xBD\n",
    "dezarn: ファイル(%s)が途中で切れました\n"};

// "dezarn: there is a character that cannot be read (%s)": the two bytes as they stood
// (a control byte as '?'; on a UTF-8 terminal a Shift-JIS character in UTF-8).
inline constexpr host::FixedText unreadable_char = {
    "dezarn: \x93\xC7\x82\xDF\x82\xC8\x82\xA2\x8E\x9A\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7(%s)\n",
    "dezarn: 読めない字があります(%s)\n"};

inline constexpr std::array<host::FixedText, 12> all_messages = {
    out_of_memory, cannot_open,    read_failed, cannot_write,  cannot_write_because, text_broken_off,
    bad_footer,    size_differs,   cut_off,     unreadable_char, nothing_found,      checksum_differs};

}  // namespace dezarn
