// The game protocol between server and client: message numbers, protocol levels and the
// bits of the encoded records. The server's writers, the client's parser and the tests'
// decoder all read their numbers from here, so the two sides cannot drift apart.
#pragma once

// Protocol levels: every server announces the standard level; a client that asks for the
// upgrade is moved to the upgraded one.
enum {
    PROTOCOL_STANDARD = 15,
    PROTOCOL_UPGRADED = 16,
};

// Server-to-client messages: the first byte of each. A first byte of 128 or above is an
// entity update instead; 0, 21, 40 and 48 .. 127 are not used.
enum ServerMessage {
    svc_bad = 0,
    svc_nop = 1,
    svc_disconnect = 2,
    svc_updatestat = 3,         // byte stat, long value
    svc_version = 4,            // long protocol level
    svc_setview = 5,            // short entity
    svc_sound = 6,              // byte mask, [byte volume], [byte attenuation x 64], short entity x 8 + channel, byte sound, coord x 3
    svc_time = 7,               // float server time
    svc_print = 8,              // string
    svc_stufftext = 9,          // string: console text the client runs
    svc_setangle = 10,          // angle x 3
    svc_serverinfo = 11,        // long level, byte slots, byte game type, string title, model names, "", sound names, ""
    svc_lightstyle = 12,        // byte style, string pattern
    svc_updatename = 13,        // byte slot, string name
    svc_updatefrags = 14,       // byte slot, short frags
    svc_clientdata = 15,        // short bits, the client-data fields
    svc_stopsound = 16,         // short entity x 8 + channel
    svc_updatecolors = 17,      // byte slot, byte top x 16 + bottom
    svc_particle = 18,          // coord x 3, char x 3 direction x 16, byte count, byte colour
    svc_damage = 19,            // byte armour, byte health, coord x 3 source
    svc_spawnstatic = 20,       // the static entity layout
    svc_spawnbinary = 21,       // obsolete, not used
    svc_spawnbaseline = 22,     // short entity, the static entity layout
    svc_temp_entity = 23,       // byte type, the type's payload
    svc_setpause = 24,          // byte paused
    svc_signonnum = 25,         // byte stage
    svc_centerprint = 26,       // string
    svc_killedmonster = 27,
    svc_foundsecret = 28,
    svc_spawnstaticsound = 29,  // coord x 3, byte sound, byte volume x 255, byte attenuation x 64
    svc_intermission = 30,
    svc_finale = 31,            // string
    svc_cdtrack = 32,           // byte track, byte loop track
    svc_sellscreen = 33,
    svc_cutscene = 34,          // string
    svc_showlmp = 35,           // string tag, string picture, short x, short y
    svc_hidelmp = 36,           // string tag
    svc_skybox = 37,            // string sky name
    svc_changefov = 38,         // byte field of view
    svc_rexec = 39,             // string: a command line the client runs at once
    svc_showlmp_anchored = 41,  // byte anchor, then as svc_showlmp
    svc_showlmp_ex = 42,        // byte anchor, string tag, string picture, short x, short y, byte type, short count, short x step, short y step
    svc_movelmp = 43,           // string tag, byte anchor, short x, short y
    svc_updatelmp = 44,         // string tag, string picture
    svc_spawnstatic_alpha = 45, // the static entity layout, byte alpha
    svc_sound_compact = 46,     // byte sound, coord x 3 (upgraded level only)
    svc_lightstyle_classic = 47, // byte style: the built-in pattern of that index
    SVC_MESSAGE_COUNT = 48,
};

// Client-to-server messages.
enum ClientMessage {
    clc_bad = 0,
    clc_nop = 1,
    clc_disconnect = 2,
    clc_usermove = 3,   // float time, angle x 3 (floats with impaim), short x 3 moves, byte buttons, byte impulse
    clc_command = 4,    // string: a command line
    clc_usermovef = 5,  // as clc_usermove with float angles
};
