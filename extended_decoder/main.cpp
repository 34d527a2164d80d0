#include "run_control.hpp"

int main(int argc, char** argv) { dezarnx::run_control(argc, argv); }
