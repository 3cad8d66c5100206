// paste.cpp - a pasted block given to the program one key at a time, each line once the program
// is back at its prompt: the rule every front end that takes pastes keeps.
#include "runtime/input/input.h"

#include "runtime/platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// True when the program has taken every key event of the last pasted key, or, reading only the
// BIOS buffer, has emptied that buffer.
static bool last_key_taken(const KeyPasteGate& gate) {
    KeyWaiting waiting = key_waiting_counts();
    return waiting.events == 0 ||
           (waiting.bios_entries == 0 && waiting.events >= gate.events_after_send);
}

// After a pasted Enter whose keys the program has taken: true once the program has gone on to
// wait for a key or for time (its next prompt's loop), or PASTE_PROMPT_WAIT_MS passed first.
// The first look only notes where the count stood.
static bool back_at_prompt(KeyPasteGate* gate) {
    uint32_t waits = key_program_waits.load();
    uint64_t now = platform_clock_ms();
    if (!gate->enter_taken) {
        gate->enter_taken = true;
        gate->waits_when_taken = waits;
        gate->taken_at_ms = now;
        return false;
    }
    return waits != gate->waits_when_taken || now - gate->taken_at_ms >= PASTE_PROMPT_WAIT_MS;
}

bool key_paste_may_pass(KeyPasteGate* gate, bool pasted) {
    if ((pasted || gate->after_pasted_enter) && !last_key_taken(*gate)) return false;
    return !gate->after_pasted_enter || back_at_prompt(gate);
}

void key_paste_passed(KeyPasteGate* gate, bool pasted, bool enter) {
    gate->after_pasted_enter = pasted && enter;
    gate->enter_taken = false;
    if (pasted) gate->events_after_send = key_waiting_counts().events;
}
