// A way back from a program's exit, for a target whose code under test ends the process
// itself (the target is linked with --wrap=exit: zarn_add_fuzzer's EXITS).
#pragma once

#include <csetjmp>

namespace fuzzing {

namespace detail {
extern std::jmp_buf* exit_target;
extern int exit_status;
}  // namespace detail

// Runs f. An exit called inside it does not end the process: it comes back here, and
// the status it was given is returned; -1 when f returned.
template <typename F>
int trapping_exit(F&& f) {
    std::jmp_buf target;
    detail::exit_target = &target;
    if (setjmp(target) != 0) {
        detail::exit_target = nullptr;
        return detail::exit_status;
    }
    f();
    detail::exit_target = nullptr;
    return -1;
}

}  // namespace fuzzing
