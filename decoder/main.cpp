#include <cstdio>

int main() {
    std::fputs("Usage: dezarn <filename>\n", stderr);
    return 1;
}
