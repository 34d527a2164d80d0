#include "decoder.hpp"
#include "standard_descriptors.hpp"

#include <csignal>

int main(int argc, char** argv) {
    host::open_closed_standard_descriptors();
    // A write past the file size limit fails with EFBIG, and is reported as any failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    dezarn::remove_unfinished_files_on_signals();
    return dezarn::run({argv + (argc > 0 ? 1 : 0), argv + argc});
}
