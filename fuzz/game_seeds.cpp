/*
 * Produces sample inputs in three ways: hand-built server messages, the message blocks cut out of
 * a demo, and a short scripted game played on the in-process host. The played game feeds the
 * hand-built messages into the server's broadcast, so the demo being recorded is offered them too.
 * While it runs, the loopback driver's GetMessage entry is swapped for a hook that copies what the
 * client sends into the game that `playing` points to. Both the entry and the pointer are shared
 * state, set before the game starts and put back before the final reset.
 */
#include "fuzz/game_seeds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/filesys.h"
#include "core/msg.h"
#include "fuzz/fuzz.h"
#include "fuzz/game_host.h"
#include "kit/messages.h"
#include "net/net.h"
#include "net/net_loop.h"
#include "server/server.h"
#include "support/wire.h"

namespace fuzz {

namespace {

// The driver's function signature has no room for a context argument, so the hook finds its target
// here. It points at a local of PlayRecordedGame and must be null again before that function
// returns.
PlayedGame* playing = nullptr;

// The server's end of the loopback hands the client's messages over: each is kept.
int KeepClientMessage(ksocket* sock)
{
    const int result = Loop_GetMessage(sock);
    // Both ends of the loopback read through this one driver entry, so the socket test leaves out
    // what the client receives. The bytes are copied at once because NetReceiveBuffer is shared
    // and the next read reuses it. The result is stored beside them.
    if (result > 0 && sock == loop_server && playing)
        playing->client_messages.push_back(
            {result, kit::Bytes(NetReceiveBuffer.data, NetReceiveBuffer.data + NetReceiveBuffer.cursize)});
    return result;
}

// A file the game wrote (in the program's own directory).
kit::Bytes ReadWrittenFile(const std::string& name)
{
    return kit::ReadFile(std::string(com_game_dir) + "/" + name);
}

}  // namespace

std::vector<std::pair<std::string, kit::Bytes>> ServerMessageSingles(bool in_game)
{
    std::vector<std::pair<std::string, kit::Bytes>> s;
    auto add = [&](const std::string& name, const Wire& o) { s.push_back({name, o.bytes}); };
    add("nop", Wire().B(svc_nop));
    add("version", Wire().B(svc_version).L(16));
    add("stopsound", Wire().B(svc_stopsound).S(1 * 8 + 2));
    add("sound", Wire().B(svc_sound).B(3).B(100).B(128).S(1 * 8 + 2).B(1).C(1).C(2).C(3));
    add("sound_compact", Wire().B(svc_sound_compact).B(1).C(4).C(5).C(6));
    add("staticsound", Wire().B(svc_spawnstaticsound).C(1).C(2).C(3).B(1).B(200).B(64));
    add("particle", Wire().B(svc_particle).C(1).C(2).C(3).B(1).B(2).B(3).B(10).B(73));
    add("damage", Wire().B(svc_damage).B(5).B(10).C(0).C(0).C(0));
    add("centerprint", Wire().B(svc_centerprint).T("Hello\nthere"));
    add("print", Wire().B(svc_print).T("\x02player: hello\n"));
    add("stufftext", Wire().B(svc_stufftext).T("echo hello\n"));
    // An entry may hold several messages in a row. The recorded game broadcasts such an entry
    // whole or skips it whole.
    add("counters", Wire().B(svc_killedmonster).B(svc_foundsecret));
    add("stats", Wire().B(svc_updatestat).B(14).L(3).B(svc_updatestat).B(255).L(1).B(svc_updatestat).B(2).L(5));
    add("lightstyles", Wire().B(svc_lightstyle).B(0).T("abcz").B(svc_lightstyle_classic).B(5).B(svc_lightstyle_classic).B(40));
    add("scores", Wire().B(svc_updatename).B(0).T("fuzz").B(svc_updatefrags).B(0).S(9).B(svc_updatecolors).B(0).B(0x4c));
    add("setangle", Wire().B(svc_setangle).B(0).B(64).B(0));
    add("cdtrack", Wire().B(svc_cdtrack).B(2).B(3));
    // The entries from here to hidelmp share the name "tag" and depend on list order: shown,
    // moved, given another picture, then hidden.
    add("showlmp", Wire().B(svc_showlmp).T("tag").T("gfx/pic").S(10).S(20));
    add("showlmp_anchored", Wire().B(svc_showlmp_anchored).B(4).T("tag").T("gfx/pic").S(8000).S(8000));
    add("showlmp_ex", Wire().B(svc_showlmp_ex).B(1).T("t").T("p").S(1).S(2).B(1).S(3).S(4).S(5));
    add("movelmp", Wire().B(svc_movelmp).T("tag").B(2).S(1).S(2));
    add("updatelmp", Wire().B(svc_updatelmp).T("tag").T("gfx/other"));
    add("hidelmp", Wire().B(svc_hidelmp).T("tag"));
    add("skybox", Wire().B(svc_skybox).T("night"));
    add("changefov", Wire().B(svc_changefov).B(110));
    add("rexec", Wire().B(svc_rexec).T("echo rexec"));
    add("spawnstatic", Wire().B(svc_spawnstatic).B(3).B(1).B(0).B(255).C(10).B(0).C(20).B(64).C(30).B(0));
    add("spawnstatic_alpha", Wire().B(svc_spawnstatic_alpha).B(3).B(0).B(0).B(0).C(-10).B(0).C(0).B(0).C(8).B(0).B(128));
    add("baseline", Wire().B(svc_spawnbaseline).S(300).B(2).B(0).B(0).B(0).C(64).B(0).C(0).B(32).C(0).B(0));
    // Entity 300 is the one the baseline entry before it describes. The two have indexes 28 and
    // 29, so at two entries a frame the recorded game queues both in frame 14, baseline first. The
    // values after each Update have to follow the order in which the client reads the flagged
    // fields.
    add("entities", Wire()
                        .Update(ENT_MODEL | ENT_COLOUR_MAP | ENT_ALPHA | ENT_SCALE | ENT_GLOW_BITS | ENT_FRAME_HIGH |
                                    ENT_NO_LERP | ENT_ORIGIN_X | ENT_YAW | ENT_FRAME,
                                300)
                        .B(2).B(1).C(40).B(10).B(1).F(0.5f).F(1.5f).F(200).F(1).F(0.5f).F(0.25f).B(1)
                        .Update(ENT_GLOW_SIZE | ENT_GLOW_RED | ENT_EFFECTS, 301).B(0x8).F(-1).F(27));
    add("illegible", Wire().B(21).B(40).B(100));
    for (int type : kit::TempEntityTypes())
        s.push_back({"tempentity" + std::to_string(type), kit::SampleTempEntity(type)});
    // Beams of the player's own entity, which follow it.
    s.push_back({"beams", kit::Join({kit::TempEntityMessage(5, {1, 0, 0, 24, 300, 0, 24}),
                                     kit::TempEntityMessage(48, {1, 0, 0, 24, 0, 300, 24, 7, "progs/bolt2.mdl"})})});
    // What follows would disconnect, pause or end the scene, so a caller with a running game gets
    // the list without it.
    if (in_game)
        return s;
    add("disconnect", Wire().B(svc_disconnect));
    add("setpause", Wire().B(svc_setpause).B(2));
    add("intermission", Wire().B(svc_intermission));
    add("finale", Wire().B(svc_finale).T("The end"));
    add("cutscene", Wire().B(svc_cutscene).T(""));
    add("sellscreen", Wire().B(svc_sellscreen));
    return s;
}

std::vector<kit::DemoBlock> DemoBlocks(const kit::Bytes& file)
{
    std::vector<kit::DemoBlock> blocks;
    size_t at = 0;
    // The text line at the head of a demo is skipped. Without a newline, `at` ends one past the
    // file size, the loop below does not run and the result is empty.
    while (at < file.size() && file[at] != '\n')
        at++;
    at++;
    // A block is a 4-byte length, 12 bytes of view angles, then the message. With the newline at
    // offset 2 in a 50-byte file, the header starts at 3 and a length of 20 puts the message at 19
    // to 38; the next header would need 55 bytes, so the loop ends with one block.
    while (at + 16 <= file.size()) {
        int32_t length;
        kit::DemoBlock block;
        memcpy(&length, file.data() + at, 4);
        memcpy(block.angles, file.data() + at + 4, 12);
        at += 16;
        // Comparing with the bytes left, instead of adding length to `at`, cannot overflow. A
        // negative or too long length ends the split, and the blocks already read are kept.
        if (length < 0 || (size_t)length > file.size() - at)
            break;
        block.message.assign(file.begin() + (long)at, file.begin() + (long)at + length);
        at += (size_t)length;
        blocks.push_back(block);
    }
    return blocks;
}

PlayedGame PlayRecordedGame()
{
    PlayedGame game;
    StartGameHost();
    ResetGame();
    playing = &game;
    int (*const loop_get)(ksocket*) = net_drivers[NET_LOOPBACK_DRIVER].GetMessage;
    // Installed after ResetGame, so the traffic of dropping an earlier game is not collected.
    net_drivers[NET_LOOPBACK_DRIVER].GetMessage = KeepClientMessage;
    SetUp("playing the recorded game", [&] {
        // One player slot: the game can be saved.
        Cmd_ExecuteLine("maxplayers 1", 1);
        Cmd_ExecuteLine(COM_TempFormat("record seed %s", kGameLevel), 1);
        // Recording is already on while the client signs on, so the demo also holds the sign-on
        // messages a playback needs first.
        if (!client_session.recording || !RunFramesUntilStage(SIGNON_INGAME))
            throw std::runtime_error("the recorded game did not begin");

        const std::vector<std::pair<std::string, kit::Bytes>> singles = ServerMessageSingles(true);
        size_t next_single = 0;
        // Sixty frames of 0.05 s make three seconds of play. The key commands and the turn vary
        // the client's move messages.
        for (int frame = 0; frame < 60; frame++) {
            if (frame == 4)
                Cmd_ExecuteLine("+forward", 1);
            if (frame == 20)
                Cmd_ExecuteLine("+jump", 1);
            if (frame == 22)
                Cmd_ExecuteLine("-jump", 1);
            if (frame == 40) {
                Cmd_ExecuteLine("-forward", 1);
                Cmd_ExecuteLine("+moveleft", 1);
            }
            // Twenty frames of 4 degrees turn the view by 80 degrees while the player walks
            // forward.
            if (frame >= 10 && frame < 30)
                cl.view_angles[1] += 4;
            if (frame == 45) {
                Cmd_ExecuteLine("save seed", 1);
                Cmd_ExecuteLine("-moveleft", 1);
            }
            // What game logic would write for every player to see.
            sizebuf* broadcast = &server_state.reliable_broadcast;
            for (int n = 0; n < 2 && next_single < singles.size(); n++) {
                const kit::Bytes& m = singles[next_single++].second;
                // An entry that does not fit in the space left is dropped, not retried, since
                // next_single has already moved on. The queue is filled before RunFrame so that
                // this frame's server step can send it.
                if (broadcast->cursize + (int)m.size() <= broadcast->maxsize)
                    SZ_Append(broadcast, m.data(), (int)m.size());
            }
            RunFrame();
            if (client_session.signon != SIGNON_INGAME)
                throw std::runtime_error("the client left the recorded game");
        }
        // The recording has to be stopped before the demo is read back, so that the file is
        // complete.
        Cmd_ExecuteLine("stop", 1);
        game.demo = ReadWrittenFile("seed.dem");
        game.saved_game = ReadWrittenFile("seed.sav");
        if (game.demo.empty() || game.saved_game.empty())
            throw std::runtime_error("no demo or no saved game: " + RecentConsoleText());
    });
    // The hook is removed before ResetGame, so the closing disconnect adds nothing to the returned
    // messages.
    net_drivers[NET_LOOPBACK_DRIVER].GetMessage = loop_get;
    playing = nullptr;
    ResetGame();
    return game;
}

}  // namespace fuzz
