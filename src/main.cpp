/*
 * Hands the process's arguments to kol::process_entry, whose result becomes the exit status.
 */
#include "src/lib/start_runtime.h"

int main(int argc, char** argv) { return kol::process_entry(argc, argv); }
