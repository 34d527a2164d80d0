// Zarn text as a whole, for code that uses all of it: the alphabets, the lines and their
// literals, the packing, the cell lookups and the re-encoded forms. Each has a header of
// its own; include the one you need.
#pragma once

#include "alphabets.hpp"
#include "cell_lookup.hpp"
#include "lines.hpp"
#include "packing.hpp"
#include "reencoded_forms.hpp"
