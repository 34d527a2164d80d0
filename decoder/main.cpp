#include "decoder.hpp"

int main(int argc, char** argv) {
    return dezarn::run({argv + (argc > 0 ? 1 : 0), argv + argc});
}
