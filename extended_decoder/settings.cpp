/*
 * Defines the process-wide state once, starting from its default values.
 */
#include "settings.hpp"

namespace dezarnx {

Settings settings;
RunTally run_tally;
volatile std::sig_atomic_t interrupted = 0;

}  // namespace dezarnx
