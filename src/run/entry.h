#pragma once

// The whole life of one process; gives the exit status (ladder code modulo 256).
int TavruneMain(int argc, char** argv);
