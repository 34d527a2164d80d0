#include "output_paths.hpp"

#include "reports.hpp"
#include "run_control.hpp"
#include "settings.hpp"

#include <cstdio>
#include <optional>
#include <string>

namespace dezarnx {

namespace {

// What the run keeps of its outputs beyond any one file: the families of their names,
// its output directory once made, and the files it passed over.
struct RunOutputs {
    NameFamilies families;
    HeldOutputDirectory output_directory;
    int passed_over = 0;
};

std::optional<RunOutputs> run_outputs;

RunOutputs& outputs_of_run() {
    if (!run_outputs) run_outputs.emplace();
    return *run_outputs;
}

}  // namespace

void start_outputs_of_run() { run_outputs.emplace(); }

OutputPlace output_place() {
    const NameRules rules{settings.strip_level, settings.long_names != 0, settings.upper_names != 0};
    RunOutputs& run = outputs_of_run();
    return {settings.output_dir, rules, settings.names, &run.families, &run.output_directory};
}

Failure set_output_dir(const char* argument) { return set_output_dir(settings.output_dir, argument, settings.names); }

std::string shown_name(const char* name) { return shown_name(name, settings.names); }

bool make_output_dir(char (&path)[path_size]) { return make_output_dir(path, output_place()); }

bool pass_over_output(const Failure& failure) {
    if (!settings.read_mail || (failure.what != Failed::making_output && failure.what != Failed::opening_output))
        return false;
    report_failure(failure);
    ++outputs_of_run().passed_over;
    return true;
}

int outputs_passed_over() { return outputs_of_run().passed_over; }

void report_leftover(const char* path) {
    const Shown shown(path);
    std::string line = settings.program_name;
    line.append(": `").append(shown.data(), static_cast<std::size_t>(shown.width()));
    print_report(line + "' is left over from a run that was cut off, it is deleted.\n");
}

void drop_duplicate(OutputFile& output) {
    const std::optional<std::string> earlier = drop_if_duplicate(output, output_place());
    if (!earlier) return;
    ++run_tally.copies_removed;
    const Shown new_name(output.name);
    const Shown old_name(*earlier);
    std::fprintf(stderr, "%s: `%.*s' and `%.*s' are the same, `%.*s' is deleted.\n", settings.program_name,
                 new_name.width(), new_name.data(), old_name.width(), old_name.data(), new_name.width(), new_name.data());
}

}  // namespace dezarnx
