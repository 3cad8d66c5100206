// chain.cpp - the receiving side of a chain hand-off from another program.

#include "runtime/frame/frame.h"

void runtime_chain_receive() {}
