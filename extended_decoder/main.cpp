#include <cstdio>

int main() {
    std::fputs("usage: dezarnx [-O output_dir] [-p strip_level] [-/UVkn] file... [> ofile]\n", stderr);
    return 1;
}
