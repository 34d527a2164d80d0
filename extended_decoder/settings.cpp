/*
 * Defines the process-wide settings and the interrupt flag, which starts clear.
 */
#include "settings.hpp"

namespace dezarnx {

Settings settings;
volatile std::sig_atomic_t interrupted = 0;

}  // namespace dezarnx
