// front_end_choice_web.cpp - the one place the process picks its front end in the browser: the
// page, which is the only one there.
#include "runtime/process/process.h"

#include "runtime/web/web.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// A page has no environment to ask and no terminal to fall back on.
const FrontEnd* runtime_choose_front_end(const char*, bool (*)(), bool, bool) {
    return &web_front_end;
}
