// texts.cpp - every passage the game prints, kept together so that their shapes can be checked.
#include "game/game.h"

// A literal with its length fixed at compile time, as every literal of the program has.
#define TEXT(s)                                                                                    \
    GameText {                                                                                     \
        s, int32_t(sizeof(s) - 1)                                                                  \
    }
// A PRINT without items: it only ends the line.
#define BARE_PRINT                                                                                 \
    GameText {                                                                                     \
        nullptr, 0                                                                                 \
    }

namespace {

const GameText intro_lines[] = {
    TEXT("It is the first week back at school, and already you find school boring."),
    TEXT("Over the summer holidays you took up gaming with your friends, and today the"),
    TEXT("whole gang has decided to cut class and sneak into the computer lab. They're"),
    TEXT("already waiting there for you. All that you have to do now is sneak down the"),
    TEXT("hall to meet them."),
};

// Rows 1 to 13 of every turn's screen; the reader prints the time left on row 2.
const GameText header_lines[] = {
    BARE_PRINT,
    BARE_PRINT,
    TEXT("                                                                          "),
    TEXT("                                                                          "),
    TEXT("                                                                          "),
    TEXT("                           The Great Hallway Dash                         "),
    TEXT("                                                                          "),
    TEXT("                                 Brought to you by                        "),
    TEXT("                                                                          "),
    TEXT("                  Story and programming by the class of '94 lab rats"),
    BARE_PRINT,
    TEXT("                 With thanks to everyone who ever cut class for a game"),
    BARE_PRINT,
};

const GameText room_1_lines[] = {
    TEXT("You are standing in the hallway just outside the maths class."),
    TEXT("The teacher went to get a coffee. Go now!"),
};
const GameText room_2_lines[] = {
    TEXT("The hall is quite and not a soul in sight."),
};
const GameText room_3_lines[] = {
    TEXT("The air smells of pink sawdust and bleach. It must be fish day in"),
    TEXT("the school cafeteria."),
};
const GameText room_4_lines[] = {
    TEXT("Laughter and loud talk echo from the classrooms on all sides"),
    TEXT("of you. You break out in a cold sweat, afraid of being caught"),
    TEXT("here..."),
};
const GameText room_5_lines[] = {
    TEXT("You walk down a short hallway lined on both sides with rows of"),
    TEXT("old dented grey metal lockers."),
};
const GameText room_6_lines[] = {
    TEXT("For a moment you are quite sure you will be caught, but you put it"),
    TEXT("down to nerves and go on."),
};
const GameText room_7_lines[] = {
    TEXT("You stop dead in your tracks. A teacher is standing in the middle"),
    TEXT("of the hallway, right in front of you. It's Mr. Kern..."),
};
const GameText room_8_lines[] = {
    TEXT("You run down the hall, as fast and quietly as you can, until the"),
    TEXT("lab door is in view."),
};
const GameText room_9_lines[] = {
    TEXT("You are finally in the computer lab! Your friends are all sitting"),
    TEXT("at the back of the room, and you walk over to join them."),
};

const GameText help_lines[] = {
    TEXT("HERE ARE SOME BASIC COMMANDS THAT CAN BE USED IN THE GAME..."),
    BARE_PRINT,
    TEXT("NORTH, EAST ,SOUTH, AND WEST - MOVE TO AN AVAILABLE LOCATION"),
    TEXT("EXAMINE (OBJECT)             - EXAMINE AN OBJECT"),
    TEXT("USE (OBJECT)                 - USE AN OBJECT"),
    TEXT("TAKE (OBJECT)                - TAKE OR MOVE AN OBJECT"),
    TEXT("INVENTORY                    - VIEW YOUR INVENTORY"),
    TEXT("DRINK                        - DRINK BEER"),
    TEXT("UNLOCK                       - UNLOCK DOOR"),
    TEXT("HELP                         - VIEW THIS SCREEN"),
    TEXT("END                          - END GAME"),
    BARE_PRINT,
    TEXT("PRESS ANY KEY..."),
};

const GameText teacher_reply_lines[] = {
    TEXT("\"What are you doing out of class, young man?\" yells Mr. Kern. \"Get"),
    TEXT("back to class at once, or you will get a thrashing!\""),
};
const GameText teacher_description_lines[] = {
    TEXT("Mr. Kern smells as if he has been drinking all morning, and he looks"),
    TEXT("as if all hope in the world is lost to him. The poor old man holds"),
    TEXT("a hot cup of coffee in one of his big shaking hands."),
};
const GameText floppy_lines[] = {
    TEXT("A 3.5-inch high density floppy diskette holding what can only be"),
    TEXT("called the very greatest computer game in the world."),
};
const GameText coffee_lines[] = {
    TEXT("Not knowing what else to do, you grab the teacher's hot coffee and"),
    TEXT("throw it straight in his face. He screams and staggers, blinded for"),
    TEXT("life. You had better get moving, before someone comes to see what"),
    TEXT("all the fuss is about."),
};

const GameText won_lines[] = {
    TEXT("You spend the rest of the day playing games with your pals."),
    TEXT("Every so often you wonder what ever happened to Mr. Kern, but"),
    TEXT("at the moment you don't care. It's time for games with friends."),
};
const GameText returned_lines[] = {
    TEXT("You walk back to class and sit down, feeling like a total fool."),
    TEXT("The day soon comes to its end. On the bus home, your friends are"),
    TEXT("nowhere to be seen. Maybe they got caught in the lab after all."),
};
const GameText timeout_lines[] = {
    TEXT("You took much too long sneaking to the computer lab. School is now over."),
    TEXT("With a sigh, you think that maybe tomorrow you could play on the school"),
    TEXT("computers."),
};

// The passage record of a table; the count follows from the table itself.
template <int32_t N>
constexpr GamePassage passage(const char* name, int32_t first_line, const GameText (&lines)[N]) {
    return GamePassage{name, first_line, lines, N};
}

} // namespace

const GameText exit_name_texts[9] = {
    TEXT("NORTH"),         TEXT("NEAST OR SOUTH"), TEXT("EAST OR WEST"),
    TEXT("WEST OR SOUTH"), TEXT("NORTH OR EAST"),  TEXT("WEST OR SOUTH"),
    TEXT("NORTH OR EAST"), TEXT("WEST OR EAST"),   TEXT("WEST"),
};

const GamePassage intro_passage = passage("introduction", 28, intro_lines);
const GamePassage header_passage = passage("header", 40, header_lines);
const GamePassage room_passages[9] = {
    passage("room 1", 190, room_1_lines), passage("room 2", 195, room_2_lines),
    passage("room 3", 199, room_3_lines), passage("room 4", 204, room_4_lines),
    passage("room 5", 210, room_5_lines), passage("room 6", 215, room_6_lines),
    passage("room 7", 220, room_7_lines), passage("room 8", 225, room_8_lines),
    passage("room 9", 230, room_9_lines),
};
const GamePassage help_passage = passage("help", 91, help_lines);
const GamePassage teacher_reply_passage = passage("teacher reply", 144, teacher_reply_lines);
const GamePassage teacher_description_passage =
    passage("teacher description", 151, teacher_description_lines);
const GamePassage floppy_passage = passage("floppy", 159, floppy_lines);
const GamePassage coffee_passage = passage("coffee", 166, coffee_lines);
const GamePassage won_passage = passage("won", 237, won_lines);
const GamePassage returned_passage = passage("returned", 247, returned_lines);
const GamePassage timeout_passage = passage("time-out", 292, timeout_lines);
