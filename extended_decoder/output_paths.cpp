#include "output_paths.hpp"

#include "reports.hpp"
#include "settings.hpp"

#include <cstdio>

namespace dezarnx {

OutputPlace output_place() {
    const NameRules rules{settings.strip_level, settings.long_names != 0, settings.upper_names != 0};
    return {settings.output_dir, rules, settings.names};
}

Failure set_output_dir(const char* argument) { return set_output_dir(settings.output_dir, argument, settings.names); }

std::string shown_name(const char* name) { return shown_name(name, settings.names); }

bool make_output_dir(char (&path)[path_size]) { return make_output_dir(path, output_place()); }

void drop_duplicate(const OutputFile& output) {
    const std::optional<std::string> earlier = drop_if_duplicate(output, output_place());
    if (!earlier) return;
    ++run_tally.copies_removed;
    const Shown new_name(output.name);
    const Shown old_name(*earlier);
    std::fprintf(stderr, "%s: `%.*s' and `%.*s' are the same, `%.*s' is deleted.\n", settings.program_name,
                 new_name.width(), new_name.data(), old_name.width(), old_name.data(), new_name.width(), new_name.data());
}

}  // namespace dezarnx
