/*
 * Gives its callers memory or ends the process: both allocation calls check the system's answer
 * and go to xargs_fail on null, so callers need no test of their own. The text copies are built on
 * the same calls.
 */
#include "xargs_memory.hpp"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace xargs {

namespace {

void write_unbuffered(const char* text, std::size_t length) {
    // Nothing is left to do about a standard error that refuses the message.
    if (::write(2, text, length) < 0) return;
}

}  // namespace

void* xargs_alloc(std::size_t size) {
    // A size of 0 is raised to 1, since malloc(0) may return null and would look like exhausted
    // memory.
    void* block = std::malloc(size > 0 ? size : 1);
    if (block == nullptr) xargs_fail();
    return block;
}

void* xargs_realloc(void* block, std::size_t size) {
    void* grown = std::realloc(block, size > 0 ? size : 1);
    if (grown == nullptr) xargs_fail();
    return grown;
}

void xargs_fail() {
    static constexpr char prefix[] = "xargs: ";
    static constexpr char message[] = "not enought mem\r\n";
    write_unbuffered(prefix, sizeof prefix - 1);
    write_unbuffered(message, sizeof message - 1);
    std::exit(1);
}

char* copy_text(const char* text, std::size_t length) {
    char* copy = static_cast<char*>(xargs_alloc(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* copy_text(const char* text) { return copy_text(text, std::strlen(text)); }

}  // namespace xargs
