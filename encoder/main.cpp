#include "encoder.hpp"

int main(int argc, char** argv) {
    return enzarn::run({argv + (argc > 0 ? 1 : 0), argv + argc});
}
