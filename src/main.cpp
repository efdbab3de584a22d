#include "lib.h"

int program_main() { kivo::run(); }

int main() { return program_main(); }
