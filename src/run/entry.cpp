#include "run/entry.h"

int TavruneMain(int, char**) { return 9999 % 256; }
