// While set, the argument expansion's directory search stays below the current directory.
#pragma once

namespace fuzzing {
extern bool confined;
}
