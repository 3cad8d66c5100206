// texts.cpp - every passage the game prints, kept together so that their shapes can be checked.
#include "game/game.h"

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The tables behind the passages; each line is one PRINT.

static const GameText intro_lines[] = {
    game_text("It is the first week back at school, and already you find school boring."),
    game_text("Over the summer holidays you took up gaming with your friends, and today the"),
    game_text("whole gang has decided to cut class and sneak into the computer lab. They're"),
    game_text("already waiting there for you. All that you have to do now is sneak down the"),
    game_text("hall to meet them."),
};

// Rows 1 to 13 of every turn's screen; the reader prints the time left on row 2.
static const GameText header_lines[] = {
    GAME_BARE_PRINT,
    GAME_BARE_PRINT,
    game_text("                                                                          "),
    game_text("                                                                          "),
    game_text("                                                                          "),
    game_text("                           The Great Hallway Dash                         "),
    game_text("                                                                          "),
    game_text("                                 Brought to you by                        "),
    game_text("                                                                          "),
    game_text("                  Story and programming by the class of '94 lab rats"),
    GAME_BARE_PRINT,
    game_text("                 With thanks to everyone who ever cut class for a game"),
    GAME_BARE_PRINT,
};

// Location 1's text: room_text prints it when room is 1, as statements 190 and 191, and its RETURN
// then falls on statement 192, that is first_line plus count.
static const GameText room_1_lines[] = {
    game_text("You are standing in the hallway just outside the maths class."),
    game_text("The teacher went to get a coffee. Go now!"),
};
// A single line, so location 2's passage is statement 195 alone and its RETURN is statement 196.
static const GameText room_2_lines[] = {
    game_text("The hall is quite and not a soul in sight."),
};
// Statements 199 and 200; the RETURN for location 3 is statement 201.
static const GameText room_3_lines[] = {
    game_text("The air smells of pink sawdust and bleach. It must be fish day in"),
    game_text("the school cafeteria."),
};
// Three lines make statements 204 to 206, so location 4's RETURN moves to 207.
static const GameText room_4_lines[] = {
    game_text("Laughter and loud talk echo from the classrooms on all sides"),
    game_text("of you. You break out in a cold sweat, afraid of being caught"),
    game_text("here..."),
};
static const GameText room_5_lines[] = {
    game_text("You walk down a short hallway lined on both sides with rows of"),
    game_text("old dented grey metal lockers."),
};
static const GameText room_6_lines[] = {
    game_text("For a moment you are quite sure you will be caught, but you put it"),
    game_text("down to nerves and go on."),
};
// Location 7's lines are statements 220 and 221, with its RETURN at 222.
static const GameText room_7_lines[] = {
    game_text("You stop dead in your tracks. A teacher is standing in the middle"),
    game_text("of the hallway, right in front of you. It's Mr. Kern..."),
};
static const GameText room_8_lines[] = {
    game_text("You run down the hall, as fast and quietly as you can, until the"),
    game_text("lab door is in view."),
};
// Location 9 prints at 230 and 231 and returns at 232.
static const GameText room_9_lines[] = {
    game_text("You are finally in the computer lab! Your friends are all sitting"),
    game_text("at the back of the room, and you walk over to join them."),
};

// Thirteen entries, printed as statements 91 to 103 through help_passage.
static const GameText help_lines[] = {
    game_text("HERE ARE SOME BASIC COMMANDS THAT CAN BE USED IN THE GAME..."),
    GAME_BARE_PRINT,
    game_text("NORTH, EAST ,SOUTH, AND WEST - MOVE TO AN AVAILABLE LOCATION"),
    game_text("EXAMINE (OBJECT)             - EXAMINE AN OBJECT"),
    game_text("USE (OBJECT)                 - USE AN OBJECT"),
    game_text("TAKE (OBJECT)                - TAKE OR MOVE AN OBJECT"),
    game_text("INVENTORY                    - VIEW YOUR INVENTORY"),
    game_text("DRINK                        - DRINK BEER"),
    game_text("UNLOCK                       - UNLOCK DOOR"),
    game_text("HELP                         - VIEW THIS SCREEN"),
    game_text("END                          - END GAME"),
    GAME_BARE_PRINT,
    game_text("PRESS ANY KEY..."),
};

// Statements 144 and 145 through teacher_reply_passage.
static const GameText teacher_reply_lines[] = {
    game_text("\"What are you doing out of class, young man?\" yells Mr. Kern. \"Get"),
    game_text("back to class at once, or you will get a thrashing!\""),
};
// Three lines, printed as statements 151 to 153.
static const GameText teacher_description_lines[] = {
    game_text("Mr. Kern smells as if he has been drinking all morning, and he looks"),
    game_text("as if all hope in the world is lost to him. The poor old man holds"),
    game_text("a hot cup of coffee in one of his big shaking hands."),
};
// Printed as statements 159 and 160.
static const GameText floppy_lines[] = {
    game_text("A 3.5-inch high density floppy diskette holding what can only be"),
    game_text("called the very greatest computer game in the world."),
};
// Four lines, printed as statements 166 to 169.
static const GameText coffee_lines[] = {
    game_text("Not knowing what else to do, you grab the teacher's hot coffee and"),
    game_text("throw it straight in his face. He screams and staggers, blinded for"),
    game_text("life. You had better get moving, before someone comes to see what"),
    game_text("all the fuss is about."),
};

// Statements 237 to 239, so that ending_won's close can use 240 for its empty line and 241 for the
// key wait, with END at 242.
static const GameText won_lines[] = {
    game_text("You spend the rest of the day playing games with your pals."),
    game_text("Every so often you wonder what ever happened to Mr. Kern, but"),
    game_text("at the moment you don't care. It's time for games with friends."),
};
// Statements 247 to 249; ending_returned then closes at 250 and 251 and ends at 252.
static const GameText returned_lines[] = {
    game_text("You walk back to class and sit down, feeling like a total fool."),
    game_text("The day soon comes to its end. On the bus home, your friends are"),
    game_text("nowhere to be seen. Maybe they got caught in the lab after all."),
};
// Printed as statements 292 to 294.
static const GameText timeout_lines[] = {
    game_text("You took much too long sneaking to the computer lab. School is now over."),
    game_text("With a sigh, you think that maybe tomorrow you could play on the school"),
    game_text("computers."),
};

// set_exit_name copies entry index minus 1 into exit_names(index), and compass_point searches the
// current location's entry with INSTR for NORTH, WEST, EAST and SOUTH. For example, location 2's
// entry contains EAST and SOUTH but not NORTH or WEST, so its compass shows E and S with blanks
// elsewhere. Location 1's entry shows only N.
const GameText exit_name_texts[9] = {
    game_text("NORTH"),         game_text("NEAST OR SOUTH"), game_text("EAST OR WEST"),
    game_text("WEST OR SOUTH"), game_text("NORTH OR EAST"),  game_text("WEST OR SOUTH"),
    game_text("NORTH OR EAST"), game_text("WEST OR EAST"),   game_text("WEST"),
};

// Five lines from 28 fill statements 28 to 32, which leaves 33 for game_introduction's own PRINT
// and 35 for its key wait.
const GamePassage intro_passage = game_passage("introduction", 28, intro_lines);
// Thirteen entries from 40 fill statements 40 to 52, between game_turn's screen clear at 39 and
// draw_compass, which starts at 53.
const GamePassage header_passage = game_passage("header", 40, header_lines);
// room_text reads entry location minus 1, so the order here must match room numbers 1 to 9. Each
// first line leaves room after the passage for the RETURN statement that room_text issues at
// first_line plus count.
const GamePassage room_passages[9] = {
    game_passage("room 1", 190, room_1_lines), game_passage("room 2", 195, room_2_lines),
    game_passage("room 3", 199, room_3_lines), game_passage("room 4", 204, room_4_lines),
    game_passage("room 5", 210, room_5_lines), game_passage("room 6", 215, room_6_lines),
    game_passage("room 7", 220, room_7_lines), game_passage("room 8", 225, room_8_lines),
    game_passage("room 9", 230, room_9_lines),
};
const GamePassage help_passage = game_passage("help", 91, help_lines);
const GamePassage teacher_reply_passage = game_passage("teacher reply", 144, teacher_reply_lines);
const GamePassage teacher_description_passage =
    game_passage("teacher description", 151, teacher_description_lines);
const GamePassage floppy_passage = game_passage("floppy", 159, floppy_lines);
const GamePassage coffee_passage = game_passage("coffee", 166, coffee_lines);
// ending_won prints this between its screen clear at 236 and ending_close at 240.
const GamePassage won_passage = game_passage("won", 237, won_lines);
// ending_returned prints this between its screen clear at 246 and ending_close at 250.
const GamePassage returned_passage = game_passage("returned", 247, returned_lines);
const GamePassage timeout_passage = game_passage("time-out", 292, timeout_lines);
