#include "run_control.hpp"
#include "standard_descriptors.hpp"

#include <cstdlib>

int main(int argc, char** argv) {
    host::open_closed_standard_descriptors();
    std::exit(dezarnx::run_control(argc, argv));
}
