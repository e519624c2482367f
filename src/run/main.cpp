/*
 * Passes the command line to TavruneMain and returns its result.
 */
#include "run/entry.h"

int main(int argc, char** argv) { return TavruneMain(argc, argv); }
