/*
 * Builds the level files and the byte streams that feed the server-message harness. The small
 * builders each write one stage of a connection, and ServerMessageSeeds joins them in sign-on
 * order, 1, 2 and 3, followed by timed frames. The indexes in the later stages refer to the model
 * and sound lists that ServerInfo writes, and the names in those lists must match the files of
 * ServerMessageLevel. Singles supplies further messages, each put behind a fresh ServerInfo.
 */
#include "fuzz/server_messages.h"

#include "client/protocol.h"
#include "kit/bsp.h"
#include "kit/sample_models.h"
#include "support/wire.h"

namespace fuzz {

namespace {

Wire ServerInfo(int maxclients)
{
    Wire o;
    o.B(svc_serverinfo).L(PROTOCOL_STANDARD).B(maxclients).B(0).T("Fuzz hall");
    // An empty string ends each list and indexes count from 1: the map is model 1, its brush
    // entity *1 is model 2 and the player is model 3. The sound list that follows has one entry.
    o.T("maps/fuzz.bsp").T("*1").T("progs/player.mdl").T("");
    return o.T("misc/hum.wav").T("");
}

Wire Welcome(int maxclients)
{
    Wire o;
    o.B(svc_print).T("\x02\n Server\n").Add(ServerInfo(maxclients));
    return o.B(svc_cdtrack).B(2).B(2).B(svc_setview).S(1).B(svc_signonnum).B(1);
}

Wire Prespawn()
{
    Wire o;
    // Baselines and static entities: model, frame, colour map, skin, then each axis's
    // coordinate and angle.
    o.B(svc_spawnbaseline).S(1).B(3).B(0).B(1).B(0).C(0).B(0).C(0).B(0).C(24).B(0);
    // Model 2 is the brush entity. An angle is one byte for a full turn, so 32 is 45 degrees.
    o.B(svc_spawnbaseline).S(300).B(2).B(0).B(0).B(0).C(64).B(0).C(0).B(32).C(0).B(0);
    o.B(svc_spawnstatic).B(3).B(1).B(0).B(255).C(10).B(0).C(20).B(64).C(30).B(0);
    // The alpha form has the same fields as the plain static entity with one more byte, 128, at
    // the end.
    o.B(svc_spawnstatic_alpha).B(3).B(0).B(0).B(0).C(-10).B(0).C(0).B(0).C(8).B(0).B(128);
    o.B(svc_spawnstaticsound).C(1).C(2).C(3).B(1).B(200).B(64);
    return o.B(svc_signonnum).B(2);
}

Wire Spawn(int maxclients)
{
    Wire o;
    o.B(svc_time).F(1.0f);
    // One name, score and colour message for each slot from 0 to maxclients - 1.
    for (int i = 0; i < maxclients; i++)
        o.B(svc_updatename).B(i).T("player").B(svc_updatefrags).B(i).S(3).B(svc_updatecolors).B(i).B(0x4c);
    o.B(svc_lightstyle).B(0).T("m").B(svc_lightstyle).B(254).T("abcz").B(svc_lightstyle_classic).B(5);
    for (int stat = 11; stat <= 14; stat++)
        o.B(svc_updatestat).B(stat).L(stat);
    o.B(svc_setangle).B(0).B(64).B(0);
    // The flags announce which optional fields follow, so both lines change together. The view
    // height 30 comes first, then velocity 4, the items and the weapon model 2; CD_ON_GROUND has
    // no field of its own. The health of 100 and the bytes after it are sent regardless of these
    // flags.
    o.B(svc_clientdata).S(CD_ITEMS | CD_ON_GROUND | CD_WEAPON_MODEL | CD_VELOCITY_X | CD_VIEW_HEIGHT);
    o.B(30).B(4).L(0x1001).B(2).S(100).B(25).B(25).B(0).B(0).B(0).B(1);
    return o.B(svc_signonnum).B(3).B(svc_stufftext).T("echo hello\n");
}

Wire Frame(float time)
{
    Wire o;
    o.B(svc_time).F(time);
    // Fields go out in the protocol's order, not that of the flags here: frame 1, then the x
    // origin, then yaw 10. At time 1.1 the origin is 11, so the entity moves from frame to frame.
    o.Update(ENT_ORIGIN_X | ENT_YAW | ENT_FRAME, 1).B(1).C(time * 10).B(10);
    o.Update(ENT_MODEL | ENT_COLOUR_MAP | ENT_ALPHA | ENT_SCALE | ENT_GLOW_BITS | ENT_FRAME_HIGH | ENT_NO_LERP, 300)
        .B(2).B(1).F(0.5f).F(1.5f).F(200).F(1).F(0.5f).F(0.25f).B(1);
    o.Update(ENT_GLOW_SIZE | ENT_GLOW_RED | ENT_EFFECTS, 301).B(0x8).F(-1).F(27);
    // The short packs the entity above a three-bit channel: entity 1 on channel 2 gives 10.
    o.B(svc_sound).B(3).B(100).B(128).S(1 * 8 + 2).B(1).C(1).C(2).C(3);
    return o.B(svc_sound_compact).B(1).C(4).C(5).C(6);
}

// One message of every other number, with its fields.
std::vector<std::pair<std::string, Wire>> Singles()
{
    std::vector<std::pair<std::string, Wire>> s;
    auto add = [&](const std::string& name, Wire o) { s.push_back({name, o}); };
    add("nop", Wire().B(svc_nop));
    add("disconnect", Wire().B(svc_disconnect));
    add("version", Wire().B(svc_version).L(16));
    add("stopsound", Wire().B(svc_stopsound).S(1 * 8 + 2));
    add("particle", Wire().B(svc_particle).C(1).C(2).C(3).B(1).B(2).B(3).B(10).B(73));
    add("damage", Wire().B(svc_damage).B(5).B(10).C(0).C(0).C(0));
    add("temp_entity", Wire().B(svc_temp_entity).B(12).C(1).C(2).C(3).B(4).B(8));
    add("temp_entity_beam", Wire().B(svc_temp_entity).B(48).S(1).C(0).C(0).C(0).C(8).C(8).C(8).B(1).T("progs/bolt.mdl"));
    add("setpause", Wire().B(svc_setpause).B(2));
    add("centerprint", Wire().B(svc_centerprint).T("Hello\nthere"));
    // Neither message has fields, so one seed holds both.
    add("counters", Wire().B(svc_killedmonster).B(svc_foundsecret));
    add("intermission", Wire().B(svc_intermission));
    add("finale", Wire().B(svc_finale).T("The end"));
    add("cutscene", Wire().B(svc_cutscene).T(""));
    add("sellscreen", Wire().B(svc_sellscreen));
    add("showlmp", Wire().B(svc_showlmp).T("tag").T("gfx/pic").S(10).S(20));
    add("showlmp_anchored", Wire().B(svc_showlmp_anchored).B(4).T("tag").T("gfx/pic").S(8000).S(8000));
    add("showlmp_ex", Wire().B(svc_showlmp_ex).B(1).T("t").T("p").S(1).S(2).B(1).S(3).S(4).S(5));
    add("hidelmp", Wire().B(svc_hidelmp).T("tag"));
    add("movelmp", Wire().B(svc_movelmp).T("tag").B(2).S(1).S(2));
    add("updatelmp", Wire().B(svc_updatelmp).T("tag").T("gfx/other"));
    add("skybox", Wire().B(svc_skybox).T("night"));
    add("changefov", Wire().B(svc_changefov).B(110));
    add("rexec", Wire().B(svc_rexec).T("echo rexec"));
    add("illegible", Wire().B(21).B(40).B(100));
    return s;
}

}  // namespace

// The map's one brush entity becomes the submodel that ServerInfo lists as *1.
std::vector<std::pair<std::string, kit::Bytes>> ServerMessageLevel()
{
    kit::MapBuilder map(29);
    map.Room({-256, -256, 0}, {256, 256, 256});
    map.BrushEntity({{"classname", "func_wall"}}, {{{-32, -32, 0}, {32, 32, 64}, kit::Contents::Solid, ""}});
    map.WorldKeys({{"sky", "night"}, {"fog", "0.1 0.2 0.3 0.4"}, {"wad", "c:\\textures\\base.wad"}});
    return {{"maps/fuzz.bsp", map.Build()}, {"progs/player.mdl", kit::SamplePlayerModel()}};
}

std::vector<std::pair<std::string, kit::Bytes>> ServerMessageSeeds()
{
    std::vector<std::pair<std::string, kit::Bytes>> seeds;
    for (int maxclients : {1, 4}) {
        Wire game = Welcome(maxclients);
        game.Add(Prespawn()).Add(Spawn(maxclients));
        // Times 1.1, 1.2 and 1.3 continue from the 1.0 that Spawn sent.
        for (int i = 1; i <= 3; i++)
            game.Add(Frame(1.0f + 0.1f * i));
        seeds.push_back({"game" + std::to_string(maxclients), game.bytes});
    }
    // The server information goes in front so that the message's model and sound indexes have
    // lists to refer to.
    for (const auto& [name, message] : Singles()) {
        Wire o = ServerInfo(2);
        o.Add(message);
        seeds.push_back({name, o.bytes});
    }
    seeds.push_back({"serverinfo_only", ServerInfo(16).bytes});
    return seeds;
}

}  // namespace fuzz
