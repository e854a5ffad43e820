/*
 * Hands the arguments to run() and exits with its status.
 */
#include "lib/run.h"

int main(int argc, char** argv) { return quillet::run(argc, argv); }
