// The allocation calls of the argument expansion. They never come back without memory:
// when the system has none, the program ends with the module's own message.
#pragma once

#include <cstddef>

namespace xargs {

void* xargs_alloc(std::size_t size);
void* xargs_realloc(void* block, std::size_t size);
// Writes "xargs: " and "not enought mem\r\n" to standard error, then exits with status 1.
[[noreturn]] void xargs_fail();

// A NUL-terminated copy of the first length bytes of text, from xargs_alloc.
char* copy_text(const char* text, std::size_t length);
char* copy_text(const char* text);

}  // namespace xargs
