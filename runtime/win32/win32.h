// win32.h - the Windows front end: a Win32 window drawn through WGL with the window folder's
// shared presentation, and Windows' keyboard messages as PC key codes.
//
// Everything here runs on the window thread (the main thread once start-up has run the front
// end), apart from the record's frame_published, which capture calls from its own thread, and
// its lock_keys, which the housekeeping thread calls.
#pragma once

#include <cstdint>

struct FrontEnd;

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The Win32 window as a front end: frames from capture, Windows message boxes, lock keys as
// the window thread last saw them, nothing to give back (Windows takes the window back).
extern const FrontEnd win32_front_end;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// One keyboard message (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR or
// WM_SYSCHAR with its wParam and lParam) as presses and releases of PC key codes: keys that
// type a character as that character (released as the character the key typed), cursor,
// editing, function and modifier keys by their virtual key. False for a key it does not know,
// which the window then leaves to Windows.
bool win32_key_message(unsigned message, uintptr_t w, intptr_t l);
