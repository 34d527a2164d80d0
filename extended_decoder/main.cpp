#include "run_control.hpp"
#include "settings.hpp"
#include "standard_descriptors.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

int main(int argc, char** argv) {
    host::open_closed_standard_descriptors();
    try {
        std::exit(dezarnx::run_control(argc, argv));
    } catch (const std::bad_alloc&) {
        // The run is unwound first: the temporary files it holds are removed on the way.
        std::fprintf(stderr, "%s: memory exhausted.\n", dezarnx::settings.program_name);
        return 1;
    }
}
