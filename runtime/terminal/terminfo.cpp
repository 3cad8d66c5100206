// terminfo.cpp - the terminal's escape sequences: what terminfo gives for the terminal TERM
// names, xterm's where it has no entry, and the colours NO_COLOR and COLORTERM ask for.
#include "runtime/terminal/terminal.h"

#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <term.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Bracketed paste has no terminfo name in most entries; terminals that lack it ignore it.
constexpr const char* PASTE_ON = "\x1b[?2004h";
constexpr const char* PASTE_OFF = "\x1b[?2004l";

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

TerminalCodes terminal_xterm_codes() {
    TerminalCodes codes;
    codes.take = std::string("\x1b[?1049h\x1b[?7l\x1b[?25l") + PASTE_ON;
    codes.give_back = std::string(PASTE_OFF) + "\x1b[?7h\x1b[?25h\x1b[?1049l";
    codes.clear = "\x1b[0m\x1b[2J";
    codes.reset = "\x1b[0m";
    codes.cursor_on = "\x1b[?25h";
    codes.cursor_off = "\x1b[?25l";
    codes.colours = 16;
    codes.colour_mode = TerminalColours::basic;
    return codes;
}

// text with terminfo's delays ("$<5>", "$<2*/>") left out: no terminal the game plays on is
// hardware that needs them, and they are no escape sequences.
static std::string without_delays(const char* text) {
    std::string out;
    for (const char* c = text; *c != '\0'; ++c) {
        const char* end = c[0] == '$' && c[1] == '<' ? std::strchr(c, '>') : nullptr;
        if (end != nullptr)
            c = end;
        else
            out.push_back(*c);
    }
    return out;
}

// terminfo's string capability name, or empty when the terminal has none.
static std::string capability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
    return without_delays(value);
}

// True for GNU screen's terminal names: "screen" and its variants ("screen-256color",
// "screen.xterm-256color").
static bool screen_family(const char* term) {
    constexpr size_t length = 6; // "screen"
    return std::strncmp(term, "screen", length) == 0 &&
           (term[length] == '\0' || term[length] == '-' || term[length] == '.');
}

int terminal_escape_delay(const char* value) {
    if (value == nullptr || *value == '\0') return ESCAPE_ALONE_MS;
    char* end = nullptr;
    long ms = std::strtol(value, &end, 10);
    if (*end != '\0' || ms < 0 || ms > 10000) return ESCAPE_ALONE_MS;
    return static_cast<int>(ms);
}

bool terminal_read_codes(const char* term, const char* no_color, const char* colorterm,
                         TerminalCodes* codes) {
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
    TerminalCodes found = terminal_xterm_codes();
    int error = 0;
    // setupterm reads the entry into curses' one current terminal; only this thread uses it.
    if (setupterm(const_cast<char*>(term), -1, &error) == OK) {
        std::string move = capability("cup");
        if (move.empty() || tigetflag(const_cast<char*>("hc")) > 0) {
            del_curterm(cur_term);
            return false;
        }
        found.move = move;
        std::string enter = capability("smcup"), leave = capability("rmcup");
        std::string no_wrap = capability("rmam"), wrap = capability("smam");
        std::string visible = capability("cnorm"), invisible = capability("civis");
        std::string clear = capability("clear"), reset = capability("sgr0");
        found.cursor_on = visible;
        found.cursor_off = invisible;
        found.reset = reset;
        found.clear = reset + (clear.empty() ? "\x1b[2J" : clear);
        found.take = enter + no_wrap + invisible + PASTE_ON;
        found.give_back = std::string(PASTE_OFF) + wrap + visible + leave;
        found.bold = capability("bold");
        found.blink = capability("blink");
        found.foreground = capability("setaf");
        found.background = capability("setab");
        int colours = tigetnum(const_cast<char*>("colors"));
        found.colours = colours > 0 ? colours : 0;
        if (found.foreground.empty() || found.background.empty() || found.colours < 8)
            found.colour_mode = TerminalColours::none;
        // Everything needed is copied: the entry itself is not kept (tiparm needs none).
        del_curterm(cur_term);
    }
    bool colour_off = no_color != nullptr && *no_color != '\0';
    bool deep = colorterm != nullptr &&
                (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
    // COLORTERM comes from whoever started the shell, not from the terminal the game draws in:
    // it may only deepen colours the terminal has, and GNU screen passes it on from the
    // terminal around it while showing no 24-bit colour itself.
    bool may_deepen =
        found.colour_mode == TerminalColours::basic && found.colours >= 8 && !screen_family(term);
    if (colour_off)
        found.colour_mode = TerminalColours::none;
    else if (deep && may_deepen)
        found.colour_mode = TerminalColours::true_colour;
    *codes = found;
    return true;
}

std::string terminal_expand(const std::string& capability_text, int first, int second) {
    const char* text = tiparm(capability_text.c_str(), first, second);
    return text == nullptr ? "" : without_delays(text);
}
