// files.cpp - the least file layer: binary reads of the chain hand-off file and close-all.

#include "runtime/frame/frame.h"

void runtime_close_all_files() {}
