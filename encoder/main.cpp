/*
 * Passes the command's arguments to run and exits with its status.
 */
#include "encoder.hpp"
#include "standard_descriptors.hpp"

int main(int argc, char** argv) {
    host::open_closed_standard_descriptors();
    // With argc 0 both ends are argv: an empty span.
    return enzarn::run({argv + (argc > 0 ? 1 : 0), argv + argc});
}
