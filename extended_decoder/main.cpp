/*
 * Secures the standard descriptors, then runs the program.
 */
#include "run_control.hpp"
#include "standard_descriptors.hpp"

int main(int argc, char** argv) {
    // Comes first: a file opened as descriptor 2 would receive diagnostics.
    host::open_closed_standard_descriptors();
    dezarnx::run_control(argc, argv);
}
