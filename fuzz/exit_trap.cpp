#include "exit_trap.hpp"

extern "C" [[noreturn]] void __real_exit(int status);

// Every call of exit in the target comes here.
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (fuzzing::detail::exit_target != nullptr) {
        fuzzing::detail::exit_status = status;
        std::longjmp(*fuzzing::detail::exit_target, 1);
    }
    __real_exit(status);
}

namespace fuzzing::detail {

std::jmp_buf* exit_target = nullptr;
int exit_status = 0;

}  // namespace fuzzing::detail
