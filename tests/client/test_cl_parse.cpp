// The server message parser: messages cut short at every field, refused server information,
// the scoreboard's colour translations, entity updates against their baselines, static
// entities, light styles, stats, the message statistics and the world entity's keys.
#include <cmath>

#include "client_fixture.h"

#include "kit/messages.h"
#include "render/render.h"
#include "support/console_capture.h"

namespace {

const std::string kBadMessage = "CL_ParseServerMessage: Bad server message";

// Every field of an entity update.
constexpr uint32_t kAllUpdateBits = ENT_MODEL | ENT_FRAME | ENT_COLOUR_MAP | ENT_SKIN | ENT_EFFECTS | ENT_ORIGIN_X |
                                    ENT_ORIGIN_Y | ENT_ORIGIN_Z | ENT_PITCH | ENT_YAW | ENT_ROLL | ENT_ALPHA |
                                    ENT_SCALE | ENT_GLOW_BITS | ENT_FRAME_HIGH;
// Every field of the client data.
constexpr int kAllClientDataBits = CD_VIEW_HEIGHT | CD_IDEAL_PITCH | CD_PUNCH_PITCH | CD_PUNCH_YAW | CD_PUNCH_ROLL |
                                   CD_VELOCITY_X | CD_VELOCITY_Y | CD_VELOCITY_Z | CD_ITEMS | CD_ON_GROUND |
                                   CD_IN_WATER | CD_WEAPON_FRAME | CD_ARMOUR | CD_WEAPON_MODEL;

Wire FullEntityUpdate(int number)
{
    Wire w;
    w.Update(kAllUpdateBits, number);
    w.B(kPlayerModel).B(7).B(1).B(2).B(0x40);
    w.C(10).B(16).C(20).B(32).C(30).B(64);
    w.F(0.5f).F(2.0f).F(100).F(0.25f).F(0.5f).F(0.75f).B(1);
    return w;
}

Wire FullClientData()
{
    Wire w;
    w.B(svc_clientdata).S(kAllClientDataBits);
    w.B(30).B(5).B(1).B(2).B(3).B(4).B(5).B(6).L(0x4001).B(9).B(50).B(2);
    return w.S(75).B(20).B(1).B(2).B(3).B(4).B(8);
}

// A message cut anywhere is a bad message: the parse stops with its Host_Error, reads nothing
// past the message, and the client, disconnected, joins again and reads the whole message.
TEST_F(ClientTest, MessagesCutShortAtEveryFieldAreBad)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    struct Case {
        const char* name;
        Wire message;
        bool after_serverinfo;  // the message needs a level (player slots) first
    };
    Wire lightstyle, name, frags, colours, sound, compact;
    Case cases[] = {
        {"serverinfo", ServerInfo(1, {"misc/hum.wav"}), false},
        {"clientdata", FullClientData(), true},
        {"lightstyle", lightstyle.B(svc_lightstyle).B(3).T("abc"), true},
        {"updatename", name.B(svc_updatename).B(0).T("Ranger"), true},
        {"updatefrags", frags.B(svc_updatefrags).B(0).S(5), true},
        {"updatecolors", colours.B(svc_updatecolors).B(0).B(0x4c), true},
        {"sound", sound.B(svc_sound).B(3).B(200).B(128).S(1 * 8 + 2).B(1).C(1).C(2).C(3), true},
        {"sound_compact", compact.B(svc_sound_compact).B(1).C(1).C(2).C(3), true},
        {"entity update", FullEntityUpdate(300), true},
    };
    int cuts = 0;
    for (const Case& c : cases) {
        const kit::Bytes& whole = c.message.bytes;
        for (size_t cut = 1; cut < whole.size(); cut++, cuts++) {
            ConnectScripted();
            if (c.after_serverinfo)
                Parse(ServerInfo().bytes);
            const kit::Bytes part(whole.begin(), whole.begin() + (long)cut);
            std::string error;
            CaptureConsole([&] { error = ParseError(part); });
            EXPECT_EQ(error, kBadMessage) << c.name << " cut to " << cut << " bytes";
            EXPECT_EQ(client_session.state, 1) << c.name;
        }
        ConnectScripted();
        if (c.after_serverinfo)
            Parse(ServerInfo().bytes);
        EXPECT_EQ(ParseError(whole), "<none>") << c.name << " whole";
    }
    EXPECT_EQ(cuts, 165) << "every cut of the nine messages";
}

TEST_F(ClientTest, CompleteMessagesApply)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo(4).bytes);
    cl.time = 3;
    Parse(FullClientData().bytes);
    EXPECT_EQ(cl.view_height, 30);
    EXPECT_EQ(cl.ideal_pitch, 5);
    EXPECT_EQ(cl.punch_angle[0], 1);
    EXPECT_EQ(cl.message_velocity[0][0], 2 * 16);
    EXPECT_EQ(cl.punch_angle[2], 5);
    EXPECT_EQ(cl.message_velocity[0][2], 6 * 16);
    EXPECT_EQ(cl.items, 0x4001);
    EXPECT_EQ(cl.item_get_time[0], 3);
    EXPECT_EQ(cl.item_get_time[14], 3);
    EXPECT_EQ(cl.on_ground, 1);
    EXPECT_EQ(cl.in_water, 1);
    const int stats[][2] = {{STAT_WEAPON_FRAME, 9}, {STAT_ARMOUR, 50}, {STAT_WEAPON_MODEL, 2}, {STAT_HEALTH, 75},
                            {STAT_AMMO, 20},        {STAT_SHELLS, 1},  {STAT_NAILS, 2},        {STAT_ROCKETS, 3},
                            {STAT_CELLS, 4},        {STAT_ACTIVE_WEAPON, 8}};
    for (const auto& s : stats)
        EXPECT_EQ(cl.stats[s[0]], s[1]) << "stat " << s[0];

    // Left out: 22, 0, not on ground; the fields of the bits.
    Wire bare;
    Parse(bare.B(svc_clientdata).S(CD_ITEMS).L(0x4001).S(60).B(0).B(0).B(0).B(0).B(0).B(0).bytes);
    EXPECT_EQ(cl.view_height, 22);
    EXPECT_EQ(cl.message_velocity[1][0], 2 * 16) << "the previous velocity is kept";
    EXPECT_EQ(cl.message_velocity[0][0], 0);
    EXPECT_EQ(cl.stats[STAT_ARMOUR], 0);
    EXPECT_EQ(cl.stats[STAT_HEALTH], 60);
    EXPECT_EQ(cl.on_ground, 0);

    std::string long_name(40, 'n');
    std::string long_pattern(70, 'z');
    Wire texts;
    Parse(texts.B(svc_updatename).B(3).T(long_name).B(svc_lightstyle).B(254).T(long_pattern).bytes);
    EXPECT_EQ(std::string(cl.scores[3].name), std::string(31, 'n'));
    EXPECT_EQ(std::string(cl_lightstyles[254].pattern), std::string(63, 'z'));
    EXPECT_EQ(cl_lightstyles[254].length, 63);
}

// Style 255 is a game error, not the end of the program; the classic styles take the built-in
// patterns 0 .. 11 and leave the others alone.
TEST_F(ClientTest, LightStyles)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo().bytes);
    Wire classic;
    Parse(classic.B(svc_lightstyle_classic).B(2).B(svc_lightstyle_classic).B(11).bytes);
    EXPECT_STREQ(cl_lightstyles[2].pattern, "abcdefghijklmnopqrstuvwxyzyxwvutsrqponmlkjihgfedcba");
    EXPECT_EQ(cl_lightstyles[2].length, 51);
    EXPECT_STREQ(cl_lightstyles[11].pattern, "abcdefghijklmnopqrrqponmlkjihgfedcba");
    Wire set, twelve;
    Parse(set.B(svc_lightstyle).B(12).T("az").bytes);
    Parse(twelve.B(svc_lightstyle_classic).B(12).bytes);
    EXPECT_STREQ(cl_lightstyles[12].pattern, "az");

    Wire high, high_classic;
    EXPECT_EQ(ParseError(high.B(svc_lightstyle).B(255).T("m").bytes), "svc_lightstyle > MAX_LIGHTSTYLES");
    ConnectScripted();
    EXPECT_EQ(ParseError(high_classic.B(svc_lightstyle_classic).B(255).bytes), "svc_lightstyle > MAX_LIGHTSTYLES");
}

// Refused server information leaves no player slots: every slot message is refused, and an
// entity's colour map number falls back to the default colour map.
TEST_F(ClientTest, RefusedServerInformationRefusesSlots)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    struct Case {
        int level, maxclients;
        const char* print;
    };
    const Case cases[] = {
        {14, 1, "Server version 14, not 15 compatible\n"},
        {15, 0, "Bad maxclients (0) from server\n"},
        {15, 17, "Bad maxclients (17) from server\n"},
        {16, 200, "Bad maxclients (200) from server\n"},
    };
    for (const Case& c : cases) {
        ConnectScripted();
        Wire info;
        info.B(svc_serverinfo).L(c.level);
        if (c.level >= 15)
            info.B(c.maxclients);
        EXPECT_EQ(CaptureConsole([&] { Parse(info.bytes); }), c.print) << c.maxclients;
        EXPECT_EQ(cl.maxclients, 0);
        EXPECT_EQ(cl.scores, nullptr);

        Wire update;
        update.Update(ENT_COLOUR_MAP, 5).B(5);
        Parse(update.bytes);
        EXPECT_EQ(cl_entities[5].colormap, host_colour_map);

        Wire name, frags, colours;
        EXPECT_EQ(ParseError(name.B(svc_updatename).B(0).T("x").bytes),
                  "CL_ParseServerMessage: svc_updatename > cl.maxclients");
        ConnectScripted();
        EXPECT_EQ(ParseError(frags.B(svc_updatefrags).B(0).S(1).bytes),
                  "CL_ParseServerMessage: svc_updatefrags > cl.maxclients");
        ConnectScripted();
        EXPECT_EQ(ParseError(colours.B(svc_updatecolors).B(0).B(1).bytes),
                  "CL_ParseServerMessage: svc_updatecolors > cl.maxclients");
    }
}

// A level whose models do not all load, or whose first model is no map, is left at once.
TEST_F(ClientTest, ALevelWithoutItsModelsIsLeft)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Wire missing;
    missing.B(svc_serverinfo).L(15).B(1).B(0).T("").T("maps/test.bsp").T("progs/nosuch.mdl").T("").T("");
    std::string error;
    const std::string text = CaptureConsole([&] { error = ParseError(missing.bytes); });
    EXPECT_NE(text.find("Model progs/nosuch.mdl not found\n"), std::string::npos) << text;
    EXPECT_EQ(error, "CL_ReadServerInfo: the level's models did not load");
    EXPECT_EQ(client_session.state, 1);

    for (const char* first : {"", "progs/player.mdl"}) {
        ConnectScripted();
        Wire no_map;
        no_map.B(svc_serverinfo).L(15).B(1).B(0).T("");
        if (first[0])
            no_map.T(first);
        no_map.T("").T("");
        CaptureConsole([&] { error = ParseError(no_map.bytes); });
        EXPECT_EQ(error, "CL_ReadServerInfo: the server sent no map") << first;
        EXPECT_EQ(cl.world_model, nullptr);
    }
}

TEST_F(ClientTest, TooManyPrecacheNamesStopTheServerInformation)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Wire info;
    info.B(svc_serverinfo).L(15).B(1).B(0).T("").T("maps/test.bsp");
    for (int i = 2; i <= 256; i++)
        info.T("m" + std::to_string(i));
    const std::string text = CaptureConsole([&] { Parse(info.bytes); });
    EXPECT_NE(text.find("Server sent too many model precaches\n"), std::string::npos) << text;
    EXPECT_EQ(model_name_count, 256);
    EXPECT_EQ(cl.world_model, nullptr) << "nothing is loaded";
    EXPECT_STREQ(model_names[255], "m255");
}

// On a 4-player server colour map number n in 1 .. 4 is player n's translation, above 4 it
// wraps, and what wraps to 0 is the default colour map.
TEST_F(ClientTest, ColourMapsOfASmallServer)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo(4).bytes);
    const int cases[][2] = {{0, -1}, {1, 0}, {4, 3}, {5, 0}, {6, 1}, {8, -1}, {255, 2}};
    for (const auto& c : cases) {
        Wire update;
        update.Update(ENT_COLOUR_MAP, 9).B(c[0]);
        Parse(update.bytes);
        const uint8_t* expected = c[1] < 0 ? host_colour_map : &cl.scores[c[1]].translation[0][0];
        EXPECT_EQ(cl_entities[9].colormap, expected) << c[0];
    }
    // The baseline's number, signed, is used when the update leaves it out.
    Wire baseline, update;
    Parse(baseline.B(svc_spawnbaseline).S(9).B(kPlayerModel).B(0).B(2).B(0).C(0).B(0).C(0).B(0).C(0).B(0).bytes);
    Parse(update.Update(0, 9).bytes);
    EXPECT_EQ(cl_entities[9].colormap, &cl.scores[1].translation[0][0]);
}

// A player's translation: rows of the colour map with the shirt (16 .. 31) and trousers
// (96 .. 111) ranges taken from the player's colours, reversed for colours of 8 and up.
TEST_F(ClientTest, ColourTranslationRows)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo(2).bytes);
    for (int colours : {0x00, 0x4c, 0xc4, 0xff}) {
        Wire w;
        Parse(w.B(svc_updatecolors).B(1).B(colours).bytes);
        const ScoreboardEntry& entry = cl.scores[1];
        EXPECT_EQ(entry.colours, colours);
        const int top = colours & 0xF0, bottom = (colours & 0x0F) * 16;
        for (int row = 0; row < 64; row++) {
            const uint8_t* source = host_colour_map + row * 256;
            for (int j = 0; j < 16; j++) {
                ASSERT_EQ(entry.translation[row][16 + j], source[top < 128 ? top + j : top + 15 - j])
                    << colours << " row " << row << " entry " << 16 + j;
                ASSERT_EQ(entry.translation[row][96 + j], source[bottom < 128 ? bottom + j : bottom + 15 - j])
                    << colours << " row " << row << " entry " << 96 + j;
            }
            EXPECT_EQ(entry.translation[row][0], source[0]);
            EXPECT_EQ(entry.translation[row][255], source[255]);
        }
    }
}

TEST_F(ClientTest, EntityUpdatesAgainstTheBaseline)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo(1).bytes);
    Wire baseline;
    Parse(baseline.B(svc_spawnbaseline).S(300).B(kPlayerModel).B(3).B(0).B(1).C(8).B(64).C(16).B(0).C(24).B(0).bytes);
    ClientEntity* e = &cl_entities[300];
    EXPECT_EQ(cl.entity_count, 301);
    EXPECT_EQ(e->alpha, 1);

    // First seen: placed at once, its trail starting afresh.
    cl.message_times[1] = 1.0;
    cl.message_times[0] = 1.1;
    e->trail_life = 0;
    e->trail_time = 5;
    Parse(FullEntityUpdate(300).bytes);
    EXPECT_EQ(e->model, cl.model_precache[kPlayerModel]);
    EXPECT_EQ(e->message_time, 1.1);
    EXPECT_EQ(e->trail_life, 9);
    EXPECT_EQ(e->trail_time, 0);
    EXPECT_EQ(e->force_link, 1);
    EXPECT_EQ(e->frame, 7 | 1 << 8);
    EXPECT_EQ(e->skin, 2);
    EXPECT_EQ(e->effects, 0x40);
    EXPECT_EQ(e->origin[0], 10);
    EXPECT_EQ(e->message_origins[1][1], 20);
    EXPECT_EQ(e->angles[2], 64 * 1.40625f);
    EXPECT_EQ(e->alpha, 0.5f);
    EXPECT_EQ(e->scale, 2.0f);
    EXPECT_EQ(e->glow_size, 100);
    EXPECT_EQ(e->glow_colour[0], 0.25f);
    EXPECT_EQ(e->glow_colour[2], 0.75f);

    // In the next update too: interpolated from there; what the update leaves out is the
    // baseline's, alpha and scale 1.
    e->force_link = 0;
    cl.message_times[1] = 1.1;
    cl.message_times[0] = 1.2;
    Wire next;
    Parse(next.Update(ENT_ORIGIN_X, 300).C(12).bytes);
    EXPECT_EQ(e->trail_life, 9);
    EXPECT_EQ(e->force_link, 0);
    EXPECT_EQ(e->message_origins[0][0], 12);
    EXPECT_EQ(e->message_origins[1][0], 10);
    EXPECT_EQ(e->message_origins[0][1], 16) << "the baseline's";
    EXPECT_EQ(e->frame, 3);
    EXPECT_EQ(e->alpha, 1);
    EXPECT_EQ(e->scale, 1);
    EXPECT_EQ(e->glow_size, 0);
    EXPECT_EQ(e->glow_colour[0], 0);

    // Glow size -1: no light, the red field is the effect code and the light's red stays.
    e->glow_colour[0] = 0.3f;
    Wire code;
    Parse(code.Update(ENT_GLOW_SIZE | ENT_GLOW_RED, 300).F(-1).F(20).bytes);
    EXPECT_EQ(e->glow_size, 0);
    EXPECT_EQ(e->effect_code, 20);
    EXPECT_EQ(e->glow_colour[0], 0.3f);
    Wire keep;
    Parse(keep.Update(ENT_GLOW_SIZE, 300).F(50).bytes);
    EXPECT_EQ(e->effect_code, 20) << "only glow size -1 changes the code";
    EXPECT_EQ(e->glow_size, 50);

    // An effect code that is no number, or too large for one, is clamped.
    for (float bad : {NAN, 1e30f, -1e30f}) {
        Wire w;
        Parse(w.Update(ENT_GLOW_SIZE | ENT_GLOW_RED, 300).F(-1).F(bad).bytes);
        EXPECT_EQ(e->effect_code, std::isnan(bad) ? 0 : bad > 0 ? INT32_MAX : INT32_MIN);
    }

    // No interpolation asked for.
    Wire step;
    Parse(step.Update(ENT_NO_LERP, 300).bytes);
    EXPECT_EQ(e->force_link, 1);

    // A model the level does not have: none.
    Wire unknown;
    Parse(unknown.Update(ENT_MODEL, 300).B(200).bytes);
    EXPECT_EQ(e->model, nullptr);
}

// The update of an entity number outside the table, and the setview and sound entities.
TEST_F(ClientTest, EntityNumbersOutOfRange)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo().bytes);
    Wire update;
    EXPECT_EQ(ParseError(update.Update(0, 2048).bytes), "CL_EntityNum: 2048 is an invalid number");
    ConnectScripted();
    Wire view;
    EXPECT_EQ(ParseError(view.B(svc_setview).S(2048).bytes), "svc_setview >= MAX_EDICTS\n");
    ConnectScripted();
    Wire negative;
    EXPECT_EQ(ParseError(negative.B(svc_setview).S(-1).bytes), "svc_setview >= MAX_EDICTS\n");
    ConnectScripted();
    Wire sound;
    EXPECT_EQ(ParseError(sound.B(svc_sound).B(0).S(-8).B(1).C(0).C(0).C(0).bytes),
              "CL_ParseStartSoundPacket: ent = -1");

    ConnectScripted();
    Wire views;
    Parse(views.B(svc_setview).S(3).B(svc_setview).S(7).bytes);
    EXPECT_EQ(cl.view_entity, 7);
    EXPECT_EQ(cl.first_view_entity, 3);
}

// Static entities: the alpha byte of message 45, and entities whose model index names nothing.
TEST_F(ClientTest, StaticEntities)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo().bytes);
    struct Case {
        int model;
        int alpha;  // -1: message 20 without one
        float expected_alpha;
    };
    const Case cases[] = {{kPlayerModel, 128, 128 / 255.0f}, {kPlayerModel, 0, 1}, {kPlayerModel, 255, 1},
                          {0, 7, 7 / 255.0f},                {200, -1, 1},        {kPlayerModel, -1, 1}};
    for (const Case& c : cases) {
        Wire w;
        w.B(c.alpha < 0 ? svc_spawnstatic : svc_spawnstatic_alpha).B(c.model).B(4).B(0).B(255);
        w.C(8).B(0).C(16).B(0).C(24).B(0);
        if (c.alpha >= 0)
            w.B(c.alpha);
        const int index = cl.static_count;
        Parse(w.bytes);
        ASSERT_EQ(cl.static_count, index + 1);
        const ClientEntity& e = cl_static_entities[index];
        EXPECT_EQ(e.model, c.model == kPlayerModel ? cl.model_precache[kPlayerModel] : nullptr) << c.model;
        EXPECT_FLOAT_EQ(e.alpha, c.expected_alpha) << c.model << " " << c.alpha;
        EXPECT_EQ(e.skin, -1);
        EXPECT_EQ(e.frame, 4);
        EXPECT_EQ(e.origin[2], 24);
        EXPECT_EQ(e.colormap, host_colour_map);
    }
    EXPECT_NEAR(cl_static_entities[0].alpha, 0.502, 0.001);

    cl.static_count = CL_MAX_STATIC_ENTITIES;
    Wire full;
    EXPECT_EQ(ParseError(full.B(svc_spawnstatic).B(1).B(0).B(0).B(0).C(0).B(0).C(0).B(0).C(0).B(0).bytes),
              "Too many static entities");
}

TEST_F(ClientTest, StatsAndCounters)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo().bytes);
    // Index 255 consumes its long and changes nothing; the next message is read.
    Wire w;
    Parse(w.B(svc_updatestat).B(255).L(7).B(svc_updatestat).B(254).L(-3).B(svc_setpause).B(1).bytes);
    EXPECT_EQ(cl.stats[254], -3);
    EXPECT_EQ(cl.paused, 1);

    Wire kills;
    Parse(kills.B(svc_killedmonster).B(svc_killedmonster).B(svc_foundsecret).bytes);
    EXPECT_EQ(cl.stats[STAT_MONSTERS], 2);
    EXPECT_EQ(cl.stats[STAT_SECRETS], 1);

    // A mission pack's weapon byte is a bit number; numbers past the word give no weapon.
    com_talvo_pack = 1;
    for (const auto& c : std::vector<std::pair<int, int>>{{3, 8}, {0, 1}, {31, INT32_MIN}, {32, 0}, {255, 0}}) {
        Wire data;
        Parse(data.B(svc_clientdata).S(CD_ITEMS).L(0).S(1).B(0).B(0).B(0).B(0).B(0).B(c.first).bytes);
        EXPECT_EQ(cl.stats[STAT_ACTIVE_WEAPON], c.second) << c.first;
    }
    com_talvo_pack = 0;
}

TEST_F(ClientTest, IntermissionsTakeTheCompletedTime)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo().bytes);
    cl.time = 65.9;
    Wire w;
    Parse(w.B(svc_intermission).bytes);
    EXPECT_EQ(cl.intermission, 1);
    EXPECT_EQ(cl.completed_time, 65);
    cl.time = 1e300;
    Wire finale;
    Parse(finale.B(svc_finale).T("The end").bytes);
    EXPECT_EQ(cl.intermission, 2);
    EXPECT_EQ(cl.completed_time, INT32_MAX);
    EXPECT_STREQ(scr_center_text, "The end");
    Wire cut;
    Parse(cut.B(svc_cutscene).T("").bytes);
    EXPECT_EQ(cl.intermission, 3);
}

TEST_F(ClientTest, IllegibleNumbersAreSkipped)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Wire w;
    const std::string text = CaptureConsole([&] { Parse(w.B(21).B(40).B(127).B(svc_setpause).B(1).bytes); });
    EXPECT_EQ(text,
              "CL_ParseServerMessage: Illegible server message\nmessage: 21\n"
              "CL_ParseServerMessage: Illegible server message\nmessage: 40\n"
              "CL_ParseServerMessage: Illegible server message\nmessage: 127\n");
    EXPECT_EQ(cl.paused, 1);
}

// The statistics since stage 4, by number; the listing's name table ends at position 43.
TEST_F(ClientTest, MessageStatistics)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo().bytes);
    client_session.signon = 3;
    Wire w;
    w.B(svc_signonnum).B(4);  // clears the counts; its own bytes are added after
    w.B(svc_setpause).B(0).B(svc_setpause).B(1);
    w.B(41).B(0).T("tag").T("pic").S(1).S(2);
    w.B(svc_updatelmp).T("tag").T("pic");
    w.B(svc_spawnstatic_alpha).B(0).B(0).B(0).B(0).C(0).B(0).C(0).B(0).C(0).B(0).B(0);
    Parse(w.bytes);
    EXPECT_EQ(message_counts[svc_setpause], 2);
    EXPECT_EQ(message_bytes[svc_setpause], 4);
    EXPECT_EQ(message_counts[svc_signonnum], 0);
    EXPECT_EQ(message_bytes[svc_signonnum], 2);
    const std::string text = CaptureConsole([] { Cmd_ExecuteLine("cl_messages", 1); });
    EXPECT_EQ(text,
              "24:svc_setpause: 2 msgs: 0.00k\n"
              "41:svc_updatelmp: 1 msgs: 0.01k\n"
              "44:(null): 1 msgs: 0.01k\n"
              "45:(null): 1 msgs: 0.01k\n");
}

// The keys of a map's world entity.
TEST_F(ClientTest, WorldspawnKeys)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    CL_ParseWorldspawnKeys("{ \"classname\" \"worldspawn\" \"sky \" \"night\" \"fog\" \"0.1 0.2 0.3 0.4\" "
                           "\"_fog_end\" \"900\" }");
    EXPECT_STREQ(sky_box_name, "night");
    EXPECT_STREQ(gl_fogred.string, "0.200000");
    EXPECT_STREQ(gl_foggreen.string, "0.300000");
    EXPECT_STREQ(gl_fogblue.string, "0.400000");
    EXPECT_STREQ(gl_fogend.string, "900.000000");
    CL_ParseWorldspawnKeys("{ \"_fog_color\" \"50 25 100\" \"fog_red\" \"0.75\" }");
    EXPECT_STREQ(sky_box_name, "");
    EXPECT_STREQ(gl_fogred.string, "0.750000");
    EXPECT_STREQ(gl_foggreen.string, "0.250000");
    EXPECT_STREQ(gl_fogblue.string, "1.000000");
    R_SetSkyBox("day");
    CL_ParseWorldspawnKeys(nullptr);
    EXPECT_STREQ(sky_box_name, "");
    // Unterminated texts end the reading.
    CL_ParseWorldspawnKeys("{ \"sky\"");
    CL_ParseWorldspawnKeys("{ \"sky\" \"x");

    // A wad list: each file name in the theme folder, whatever path came with it.
    const std::string text = CaptureConsole(
        [] { CL_ParseWorldspawnKeys("{ \"wad\" \"c:\\\\q\\\\a.wad;/abs/b.wad;;c.wad\" }"); });
    EXPECT_EQ(text,
              " *Loading wad data 'textures/a.wad'  \n"
              " *Loading wad data 'textures/b.wad'  \n"
              " *Loading wad data 'textures/c.wad'  \n");
}

// The parser hands the temporary entities, the damage message and the camera model's static
// entities to their readers: a message of every temporary-entity type, a damage message and a
// camera reads whole; an unknown type and a temporary entity or damage message cut short end
// the connection and leave no damage shift.
TEST_F(ClientTest, TemporaryEntitiesDamageAndCameraPointsReachTheirReaders)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    constexpr int kCameraModel = kPlayerModel + 1;
    Wire info;
    info.B(svc_serverinfo).L(PROTOCOL_STANDARD).B(1).B(0).T("Hall");
    info.T("maps/test.bsp").T("*1").T("progs/player.mdl").T("progs/fx_infocam.mdl").T("").T("");
    const auto join = [&] {
        ConnectScripted();
        Parse(info.bytes);
        ASSERT_EQ(cl.model_precache[kCameraModel] != nullptr, true);
    };

    join();
    std::vector<kit::Bytes> parts;
    for (int type : kit::TempEntityTypes())
        parts.push_back(kit::SampleTempEntity(type));
    parts.push_back(kit::ServerMessage(svc_damage, {0, 40, 0, -100, 0}));
    Wire camera;
    camera.B(svc_spawnstatic).B(kCameraModel).B(0).B(0).B(0).C(64).B(0).C(0).B(64).C(32).B(0);
    parts.push_back(camera.bytes);
    const kit::Bytes all = kit::Join(parts);
    EXPECT_EQ(ParseError(all), "<none>");
    EXPECT_EQ(client_session.state, 2);
    EXPECT_EQ(msg_read_pos, (int)all.size());
    EXPECT_EQ(cl.colour_shifts[CSHIFT_DAMAGE].percent, 60);
    int bolts = 0;
    for (const Beam& b : cl_beams)
        bolts += b.model && b.model == cl_bolt_models[0];
    EXPECT_GE(bolts, 1);
    ASSERT_EQ(camera_points[1].used, 1);
    EXPECT_EQ(camera_points[1].origin[0], 64);
    EXPECT_EQ(camera_points[1].origin[2], 32);
    EXPECT_FLOAT_EQ(camera_points[1].angles[1], 90);

    kit::Bytes cut_explosion = kit::SampleTempEntity(3);
    cut_explosion.pop_back();
    kit::Bytes cut_damage = kit::ServerMessage(svc_damage, {0, 40, 0, -100, 0});
    cut_damage.pop_back();
    struct Case {
        const char* name;
        kit::Bytes message;
        std::string error;
    } cases[] = {
        {"unknown type", kit::TempEntityMessage(60, {1, 2, 3}), "CL_ParseTEnt: bad type"},
        {"cut explosion", cut_explosion, kBadMessage},
        {"cut damage", cut_damage, kBadMessage},
    };
    for (const Case& c : cases) {
        join();
        EXPECT_EQ(ParseError(c.message), c.error) << c.name;
        EXPECT_EQ(client_session.state, 1) << c.name;
        EXPECT_EQ(cl.colour_shifts[CSHIFT_DAMAGE].percent, 0) << c.name;
    }
}

}  // namespace

// A line the server has the client run at once (svc_rexec) that ends the connection ends the
// message too: what follows it belongs to a game that is gone. A print that fires a message
// trigger only queues the trigger's command.
TEST_F(ClientTest, AMessageEndsWithTheConnectionItsCommandsEnded)
{
    if (!StartClient())
        GTEST_SKIP() << "a client needs a display";
    ConnectScripted();
    Parse(ServerInfo(4).bytes);
    Wire rest;
    rest.B(svc_rexec).T("disconnect").B(svc_updatename).B(3).T("late").B(svc_print).T("after\n");
    std::string error;
    const std::string text = CaptureConsole([&] { error = ParseError(rest.bytes); });
    EXPECT_EQ(error, "<none>");
    EXPECT_EQ(client_session.state, 1);
    EXPECT_EQ(text.find("after"), std::string::npos) << text;

    ConnectScripted();
    Parse(ServerInfo(4).bytes);
    Cvar_Set("sv_triggers", "1");
    Cvar_Set("cl_triggers", "1");
    SZ_Empty(&command_buffer);
    Cmd_ExecuteLine("msg_trigger disconnect \"flag taken\"", 1);
    Wire print;
    print.B(svc_print).T("the flag taken\n").B(svc_updatename).B(3).T("still here");
    CaptureConsole([&] { error = ParseError(print.bytes); });
    EXPECT_EQ(error, "<none>");
    EXPECT_EQ(client_session.state, 2) << "the trigger ran inside the message";
    EXPECT_STREQ(cl.scores[3].name, "still here");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(command_buffer.data), (size_t)command_buffer.cursize),
              "disconnect\n");
    SZ_Empty(&command_buffer);
    Cvar_Set("sv_triggers", "0");
    Cvar_Set("cl_triggers", "0");
}
