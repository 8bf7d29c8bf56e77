/*
 * Checks a started host from the outside: start-up and memory marks, frame throttling, recoverable
 * and fatal errors, console and client prints, quitting, and the palette and colour map. The tests
 * drive the host through its own functions and then read the global state it leaves, so files and
 * arguments must be in place before Start runs. Commands queued in the command buffer are the
 * usual way to make something happen inside a frame. Paths that end the process run as death
 * tests, and what they change in memory is lost with the child; only files they write can be
 * examined afterwards.
 */
#include "client/client.h"
#include "client/protocol.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/dedicated.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/sys.h"
#include "kit/kit.h"
#include "kit/wad.h"
#include "net/net.h"
#include "render/render.h"
#include "server/server.h"
#include "support/console_capture.h"
#include "support/fatal.h"
#include "support/host_fixture.h"
#include "support/tempdir.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A started host on a small base directory (support/host_fixture.h).
class Host : public HostFixture {
protected:
    // The length comes from cursize, so the queued bytes need no terminator and stale bytes behind
    // them are left out.
    static std::string Queued()
    {
        return std::string((const char*)command_buffer.data, (size_t)command_buffer.cursize);
    }
};

// Counts runs of Mark for the whole process. Nothing resets it, so a second test that uses Mark
// has to compare against a starting value instead of 0.
int echoed_after = 0;
void RaiseError() { Host_Error("bad %s", "thing"); }
void Mark() { echoed_after++; }
// As if Host_EndGame were raised from inside a running Host_Error.
void EndGameInsideError()
{
    // Set by hand because no real Host_Error is in progress. Host_EndGame has to clear it on its
    // way out, which the test using this command checks.
    host_error_active = 1;
    Host_EndGame("over");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Start-up

TEST_F(Host, StartsAndSetsTheLevelMark)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    EXPECT_EQ(host_ready, 1);
    EXPECT_EQ(host_game_clock, 1.0);
    EXPECT_EQ(host_hunk_mark, Hunk_LowMark());
    EXPECT_EQ(hunk_total, 32 << 20);
    EXPECT_EQ(client_session.state, 1);
    EXPECT_EQ(server_session.maxclients, 1);
    EXPECT_EQ(server_session.maxclientslimit, 8);
    EXPECT_TRUE(Cmd_IsCommand("quit"));
    // Host cvars are registered in their table order (the list holds the newest first).
    std::vector<std::string> order;
    // The list runs from newest to oldest and each match is inserted at the front, which turns it
    // round: meeting temp2, developer, max_fps, show_fps gives show_fps first.
    for (CvarRecord* var = cvar_list; var; var = var->next)
        if (var == &show_fps || var == &max_fps || var == &developer || var == &temp2)
            order.insert(order.begin(), var->name);
    EXPECT_EQ(order, (std::vector<std::string>{"show_fps", "max_fps", "developer", "temp2"}));
}

TEST_F(Host, NetworkingStartsWithTheClientSlots)
{
    if (!Start({"-listen", "4"}))
        GTEST_SKIP() << "a client needs a display";
    // The sockets follow the slot limit, not the four players asked for: -listen 4 still has a
    // limit of 8, and 8 + 1 = 9.
    EXPECT_EQ(net_socket_count, 9);  // eight slots and the local client's end
    EXPECT_EQ(net_listening, 1);
    EXPECT_EQ(net_drivers[0].initialized, 1);
    for (const char* command : {"maxplayers", "listen", "port", "slist"})
        EXPECT_TRUE(Cmd_IsCommand(command)) << command;
    EXPECT_STREQ(Cvar_GetString("hostname"), "UNNAMED");
}

TEST_F(Host, MinMemoryHandsExactlyTheMinimum)
{
    if (!Start({"-minmemory"}))
        GTEST_SKIP() << "a client needs a display";
    // 0x550000 is 5,570,560 bytes, about 5.3 MB, against the 32 MB the host has without the
    // switch.
    EXPECT_EQ(hunk_total, 0x550000);
}

TEST_F(Host, MinMemoryWithAMissionPack)
{
    if (!Start({"-talvo", "-minmemory"}))
        GTEST_SKIP() << "a client needs a display";
    // The mission pack raises the minimum by 0x100000, exactly 1 MB, over the plain one.
    EXPECT_EQ(hunk_total, 0x650000);
}

TEST_F(Host, HeapBelowTheMinimumIsFatal)
{
    EXPECT_FATAL(Start({"-dedicated"}, 4 << 20), "Only  4.0 megs of memory available, can't execute game");
}

TEST_F(Host, MinMemoryNeverHandsOnMoreThanTheBlock)
{
    // A 4 MB block cannot hold the 5.3 MB minimum: refused, not overrun.
    EXPECT_FATAL(Start({"-dedicated", "-minmemory"}, 4 << 20),
                 "Only  4.0 megs of memory available, can't execute game");
}

TEST_F(Host, ClientSlotsFromTheCommandLine)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // The expected values follow three rules. The player count is capped at 16 ("32" gives 16),
    // and a missing, zero or non-numeric count becomes 8. The limit is the player count but at
    // least 8, so 12 gives 12 and 4 gives 8. Deathmatch is 1 as soon as there is more than one
    // player.
    struct Case {
        std::vector<std::string> args;
        int state, maxclients, limit;
        float deathmatch;
    } cases[] = {
        {{}, 1, 1, 8, 0},
        {{"-dedicated"}, 0, 8, 8, 1},
        {{"-dedicated", "32"}, 0, 16, 16, 1},
        {{"-dedicated", "1"}, 0, 1, 8, 0},
        {{"-dedicated", "12"}, 0, 12, 12, 1},
        {{"-dedicated", "+map", "start"}, 0, 8, 8, 1},  // not a number: 8
        {{"-listen", "4"}, 1, 4, 8, 1},
        {{"-listen"}, 1, 8, 8, 1},
        {{"-listen", "0"}, 1, 8, 8, 1},
    };
    for (const Case& c : cases) {
        // The rows share one started host, so Host_InitClientSlots has to overwrite everything the
        // row before left, including deathmatch going back from 1 to 0.
        SetArgs(c.args);
        Host_InitClientSlots();
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(client_session.state, c.state) << what;
        EXPECT_EQ(server_session.maxclients, c.maxclients) << what;
        EXPECT_EQ(server_session.maxclientslimit, c.limit) << what;
        EXPECT_EQ(deathmatch.value, c.deathmatch) << what;
        ASSERT_NE(server_session.clients, nullptr);
        // Reads the last slot below the limit, not below maxclients: for -listen 4 that is index
        // 7. The slot array must reach that far and start out inactive.
        EXPECT_EQ(server_session.clients[c.limit - 1].active, 0);
    }
    SetArgs({"-dedicated", "-listen", "4"});
    EXPECT_FATAL(Host_InitClientSlots(), "Only one of -dedicated or -listen can be specified");
}

// A map that the start-up script starts lies above the level mark, so the next level
// change releases it; without a map the script's leftovers stay below the mark.
void SpawnLevel()
{
    // The allocation lifts the low mark and the active flag tells the host that a level is
    // running. Both are needed: KeepSomething allocates without the flag, and its memory is then
    // kept.
    Hunk_AllocName(4096, "level");
    server_state.active = 1;
}
void KeepSomething() { Hunk_AllocName(64, "keep"); }

TEST_F(Host, LevelStartedByTheStartupScriptIsReleasedLater)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    AddCommand("spawnlevel", SpawnLevel);
    AddCommand("keepsomething", KeepSomething);

    // The text must be queued before Host_RunStartupScript, which runs what is waiting in the
    // buffer.
    Cbuf_AddText("spawnlevel\n");
    Host_RunStartupScript();
    EXPECT_GT(Hunk_LowMark(), host_hunk_mark);
    Host_FreeLevelMemory();
    EXPECT_EQ(Hunk_LowMark(), host_hunk_mark);
    EXPECT_EQ(server_state.active, 0);

    // No server is active this time, so the host moves its level mark up over the 64 bytes instead
    // of leaving them above it.
    Cbuf_AddText("keepsomething\n");
    Host_RunStartupScript();
    EXPECT_EQ(Hunk_LowMark(), host_hunk_mark);
}

TEST_F(Host, FreeLevelMemoryReleasesTheLevelAndItsPacks)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    const int mark = host_hunk_mark;
    // The text "inside" is 6 bytes long, matching the filelen given below. Static storage keeps
    // the data and the entry valid after this function returns.
    static unsigned char data[64] = "inside";
    static PackEntry files[1];
    strcpy(files[0].name, "inner.txt");
    files[0].filepos = 0;
    files[0].filelen = 6;
    // Lifts the low mark above the level mark; without it the comparison after the release would
    // hold even if nothing had been freed.
    Hunk_AllocName(1000, "level");
    COM_AddMemoryPack("maps/a.bsp", files, 1, data, sizeof data);
    // A new pack goes to the head of the search list, and a non-null membase is what tells a pack
    // in memory from one on disk. The loop below relies on the same sign.
    ASSERT_TRUE(com_search_list && com_search_list->pack && com_search_list->pack->membase);
    server_state.active = 1;
    client_session.signon = 4;
    cl.paused = 1;

    Host_FreeLevelMemory();
    EXPECT_EQ(Hunk_LowMark(), mark);
    for (SearchPath* s = com_search_list; s; s = s->next)
        EXPECT_FALSE(s->pack && s->pack->membase) << "a pack held in memory stayed";
    EXPECT_EQ(server_state.active, 0);
    EXPECT_EQ(client_session.signon, 0);
    EXPECT_EQ(cl.paused, 0);
}

// ---------------------------------------------------------------------------------------
// The throttle

TEST_F(Host, ThrottleTable)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // One entry in seconds is one call of Host_ThrottleFrame, and the entry of runs at the same
    // index is its expected result: 1 if the frame may run, 0 if it is skipped.
    struct Case {
        const char* name;
        const char* max_fps;
        const char* slowmo;
        const char* framerate;
        int timedemo;
        std::vector<float> seconds;
        std::vector<int> runs;
        double interval;  // of the last frame that ran
    } cases[] = {
        {"800 fps lets 5 ms through", "800", "1", "0", 0, {0.005f}, {1}, 0.005},
        // 1/72 s is 13.9 ms: two 5 ms passes are skipped, their time still counts.
        {"72 fps", "72", "1", "0", 0, {0.005f, 0.005f, 0.005f}, {0, 0, 1}, 0.015},
        {"a fixed frame rate beyond the clamp", "800", "1", "0.5", 0, {0.01f}, {1}, 0.5},
        {"slow motion is clamped after scaling", "800", "0.1", "0", 0, {0.005f}, {1}, 0.001},
        {"slowmo 0 means no scaling", "800", "0", "0", 0, {0.05f}, {1}, 0.05},
        {"a long stall advances 0.1", "800", "1", "0", 0, {2.0f}, {1}, 0.1},
        {"a timedemo never skips", "10", "1", "0", 1, {0.002f, 0.002f}, {1, 1}, 0.002},
    };
    for (const Case& c : cases) {
        Cvar_Set("max_fps", c.max_fps);
        Cvar_Set("slowmo", c.slowmo);
        Cvar_Set("host_framerate", c.framerate);
        client_session.timedemo = c.timedemo;
        // Time left over from the row before would count towards the first pass here and could let
        // a frame run too early, so the difference starts at zero.
        host_previous_clock = host_real_clock;
        const double start = host_real_clock;
        double total = 0;
        for (size_t i = 0; i < c.seconds.size(); i++) {
            EXPECT_EQ(Host_ThrottleFrame(c.seconds[i]), c.runs[i]) << c.name << " pass " << i;
            total += c.seconds[i];
        }
        // The real clock advances by the full time passed in, also for skipped passes and where
        // the interval is clamped: the 2 s stall moves it by 2 s while the frame interval is 0.1.
        EXPECT_NEAR(host_real_clock - start, total, 1e-9) << c.name;
        EXPECT_NEAR(host_frame_interval, c.interval, 1e-6) << c.name;
    }
    // The last row leaves timedemo at 1, which would go on bypassing the limit.
    client_session.timedemo = 0;

    // A frame rate below 1 becomes 80 at the next frame.
    Cvar_Set("max_fps", "0");
    Host_ThrottleFrame(0.1f);
    EXPECT_EQ(max_fps.value, 80);
}

TEST_F(Host, SkippedFrameDoesNothingButCountItsTime)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // A frame now needs 0.1 s, so one pass of 0.05 s is skipped and the second completes it.
    Cvar_Set("max_fps", "10");
    const int frames = host_frame_number;
    const double game = host_game_clock;
    // The queued line is a probe: it stays in the buffer as long as no frame runs commands.
    Cbuf_AddText("echo not yet\n");
    Host_FrameBody(0.05f);
    EXPECT_EQ(host_frame_number, frames);
    EXPECT_EQ(host_game_clock, game);
    EXPECT_EQ(Queued(), "echo not yet\n");
    Host_FrameBody(0.05f);
    EXPECT_EQ(host_frame_number, frames + 1);
    // The frame that runs covers both passes: the clock moves by 0.1, not by the 0.05 of the last
    // call.
    EXPECT_NEAR(host_game_clock, game + 0.1, 1e-6);
    EXPECT_EQ(Queued(), "");
}

TEST_F(Host, EveryFrameDrawsOneRandomNumber)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    Cvar_Set("max_fps", "10");
    // Seeding comes after Start, so numbers drawn during start-up cannot shift the position in the
    // sequence.
    Sys_SeedRandom(1);
    Host_FrameBody(0.01f);  // skipped, but it still draws
    EXPECT_EQ(Sys_Random(), 18467);  // the second number of the sequence
}

// ---------------------------------------------------------------------------------------
// Recoverable errors

TEST_F(Host, ErrorAbandonsItsFrameAndTheNextFrameRuns)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    AddCommand("raise", RaiseError);
    AddCommand("mark", Mark);
    // Both commands are queued together so that the error strikes with mark still waiting. The
    // abandoned frame must neither run it nor throw it away; the next frame picks it up.
    Cbuf_AddText("raise\nmark\n");

    const int frames = host_frame_number;
    // 0.1 s is the longest interval a frame is given, and here it is long enough that the throttle
    // does not skip the pass.
    Host_FrameBody(0.1f);
    EXPECT_EQ(host_frame_number, frames);  // abandoned
    EXPECT_EQ(host_error_active, 0);
    // The abort point counts only while a frame is running. Left set, a later error outside a
    // frame would try to return into one that has ended.
    EXPECT_EQ(host_abort_point, 0);
    EXPECT_EQ(echoed_after, 0);

    Host_FrameBody(0.1f);
    EXPECT_EQ(host_frame_number, frames + 1);
    EXPECT_EQ(echoed_after, 1);
}

TEST_F(Host, EndGameInsideAnErrorLeavesLaterErrorsRecoverable)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    AddCommand("endgame", EndGameInsideError);
    AddCommand("raise", RaiseError);
    // The flag set by this command would make the next Host_Error look recursive if Host_EndGame
    // left it at 1.
    Cbuf_AddText("endgame\n");
    Host_FrameBody(0.1f);
    EXPECT_EQ(host_error_active, 0);

    const int frames = host_frame_number;
    Cbuf_AddText("raise\n");
    Host_FrameBody(0.1f);  // recoverable, not "recursively entered"
    EXPECT_EQ(host_frame_number, frames);
    Host_FrameBody(0.1f);
    EXPECT_EQ(host_frame_number, frames + 1);
}

TEST_F(Host, ErrorWhileAnErrorRunsIsFatal)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    host_error_active = 1;
    // With an abort point set, the error could otherwise be recovered from, so the fatal end can
    // only come from the error already running.
    host_abort_point = 1;
    EXPECT_FATAL(Host_Error("again"), "Host_Error: recursively entered");
}

TEST_F(Host, ErrorBeforeTheFirstFrameEndsTheProgram)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // No frame is running, so there is no abort point to go back to and the error exits with code
    // 1. The whole comma expression runs in the death test's child, which keeps NoDisplay away
    // from the parent's state.
    EXPECT_EXIT((NoDisplay(), Host_Error("during start-up %d", 1)), testing::ExitedWithCode(1),
                "Host_Error: during start-up 1");
    EXPECT_EXIT((NoDisplay(), Host_EndGame("no game")), testing::ExitedWithCode(1), "Host_EndGame: no game");
}

TEST_F(Host, ErrorOnADedicatedServerIsFatalEvenInAFrame)
{
    if (!Start({"-dedicated"}))
        GTEST_SKIP() << "a client needs a display";
    AddCommand("raise", RaiseError);
    Cbuf_AddText("raise\n");
    // Reading /dev/null gives end of file at once, so the frame's console read does not wait for
    // the terminal or take input from it.
    sys_console_input = open("/dev/null", O_RDONLY);
    // The same command is recoverable on a host with a client; the dedicated mode alone makes it
    // fatal.
    EXPECT_FATAL(Host_FrameBody(0.1f), "Host_Error: bad thing\n");
}

// ---------------------------------------------------------------------------------------
// Console input, prints and clients

TEST_F(Host, ConsoleLinesOfOneFrameStayApart)
{
    if (!Start({"-dedicated"}))
        GTEST_SKIP() << "a client needs a display";
    int typed[2];
    ASSERT_EQ(pipe(typed), 0);
    sys_console_input = typed[0];
    sys_console_output = open("/dev/null", O_WRONLY);
    // The two lines are 7 and 17 bytes, written in one go so that both are waiting when the
    // console is read.
    ASSERT_EQ(write(typed[1], "status\nchangelevel e1m2\n", 24), 24);
    Host_ReadConsoleInput();
    // Both lines must keep their newline; without it they would join into one command.
    EXPECT_EQ(Queued(), "status\nchangelevel e1m2\n");
}

// The dedicated console shows what the console prints; a one-slot game prints there too.
static std::string CapturePrints(void (*print)())
{
    int shown[2];
    // The write end stays open until after the read, so reading an empty blocking pipe would hang.
    // Non-blocking, the read fails instead and the result is an empty string, as it is when no
    // pipe can be made.
    if (pipe2(shown, O_NONBLOCK))
        return "";
    int dedicated = sys_dedicated_mode, output = sys_console_output;
    sys_dedicated_mode = 1;
    sys_console_output = shown[1];
    print();
    // Restored before the read, so that later prints no longer go to the pipe, which is about to
    // be closed.
    sys_dedicated_mode = dedicated;
    sys_console_output = output;
    char buf[4096];
    ssize_t n = read(shown[0], buf, sizeof buf);
    close(shown[0]);
    close(shown[1]);
    return n > 0 ? std::string(buf, (size_t)n) : "";
}

TEST_F(Host, LocalPrintsShowTheirTextUnchanged)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    ASSERT_EQ(SV_IsNetworked(), 0);
    // The argument itself holds conversions. The text must be formatted once and then handed on as
    // data: a second pass would read arguments that do not exist, and %n would even write through
    // one.
    EXPECT_EQ(CapturePrints([] { Host_ClientPrint("%s", "100%s %d %n done\n"); }),
              "100%s %d %n done\n");
    EXPECT_EQ(CapturePrints([] { Host_BroadcastPrint("%i%% %s\n", 50, "%x"); }), "50% %x\n");
    // Without a network the text goes straight into the local command buffer, where Queued can see
    // it.
    Host_ClientStuffText("echo %s\n", "stuffed");
    EXPECT_EQ(Queued(), "echo stuffed\n");
}

// Three networked slots with message buffers of their own.
struct Slots {
    static constexpr int kSize = 256;
    // The clients' messages point into this array, so the object must stay in scope for as long as
    // anything is sent to them.
    uint8_t storage[3][kSize];
    Slots()
    {
        server_session.maxclients = 3;
        for (int i = 0; i < 3; i++) {
            ClientSlot* c = &server_session.clients[i];
            memset(c, 0, sizeof *c);
            c->active = 1;
            // Slot 2 is active but not spawned, which tells apart the sends that need a spawned
            // client from those that need only an active one.
            c->spawned = i != 2;
            c->message = {1, 0, storage[i], kSize, 0};
            snprintf(c->name, sizeof c->name, "player%d", i);
        }
    }
    std::vector<uint8_t> Message(int i) const
    {
        const sizebuf& m = server_session.clients[i].message;
        return std::vector<uint8_t>(m.data, m.data + m.cursize);
    }
};

TEST_F(Host, NetworkedPrintsGoIntoReliableMessages)
{
    if (!Start({"-listen", "3"}))
        GTEST_SKIP() << "a client needs a display";
    Slots slots;
    ASSERT_EQ(SV_IsNetworked(), 1);
    // Host_ClientPrint and Host_ClientStuffText take their target from this global, not from an
    // argument.
    host_client = &server_session.clients[1];
    Host_ClientPrint("hi %d\n", 5);
    Host_ClientStuffText("cmd x\n");
    // A message is its type byte, the text and a closing 0. The second call appends behind the
    // first, so the order of the calls is kept.
    EXPECT_EQ(slots.Message(1), (std::vector<uint8_t>{svc_print, 'h', 'i', ' ', '5', '\n', 0,
                                                      svc_stufftext, 'c', 'm', 'd', ' ', 'x',
                                                      '\n', 0}));
    EXPECT_EQ(slots.Message(0), std::vector<uint8_t>{});

    Host_BroadcastPrint("all");
    const std::vector<uint8_t> all = {svc_print, 'a', 'l', 'l', 0};
    EXPECT_EQ(slots.Message(0), all);
    EXPECT_EQ(slots.Message(2), std::vector<uint8_t>{});  // not spawned
}

TEST_F(Host, DroppedClientIsForgottenByEveryone)
{
    if (!Start({"-listen", "3"}))
        GTEST_SKIP() << "a client needs a display";
    Slots slots;
    // The slots are filled by hand and opened no connection, so the counter is set to match the
    // three players; the drop takes one off.
    net_live_connections = 3;
    host_client = &server_session.clients[1];
    Host_DropClient(1);

    const ClientSlot& gone = server_session.clients[1];
    EXPECT_EQ(gone.active, 0);
    EXPECT_EQ(gone.connection, nullptr);
    EXPECT_STREQ(gone.name, "");
    EXPECT_EQ(gone.previous_frags, -999999);
    EXPECT_EQ(net_live_connections, 2);
    // Three updates for slot 1, each made of a type byte, the slot number and a cleared value: an
    // empty name (one 0), frags as a 16-bit zero (two bytes) and colours as one zero byte.
    const std::vector<uint8_t> forget = {svc_updatename, 1, 0,    svc_updatefrags, 1, 0, 0,
                                         svc_updatecolors, 1, 0};
    EXPECT_EQ(slots.Message(0), forget);
    // Slot 2 is told as well although it has not spawned, unlike with a broadcast print. The
    // dropped slot itself gets nothing.
    EXPECT_EQ(slots.Message(2), forget);
    EXPECT_EQ(slots.Message(1), std::vector<uint8_t>{});
}

TEST_F(Host, ShutdownServerDropsEveryClientAndClearsTheServer)
{
    if (!Start({"-listen", "3"}))
        GTEST_SKIP() << "a client needs a display";
    Slots slots;
    Host_ShutdownServer(0);  // none running: nothing happens
    EXPECT_EQ(server_session.clients[0].active, 1);

    server_state.active = 1;
    server_state.paused = 1;
    Host_ShutdownServer(0);
    EXPECT_EQ(server_state.active, 0);
    EXPECT_EQ(server_state.paused, 0);
    // Runs to the limit of 8, past the three slots in use, so the unused ones must be inactive
    // too.
    for (int i = 0; i < server_session.maxclientslimit; i++)
        EXPECT_EQ(server_session.clients[i].active, 0) << i;
}

// ---------------------------------------------------------------------------------------
// Quit and config.cfg

TEST_F(Host, QuitInTheConsoleWritesConfigAndExits)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    Cvar_Set("max_fps", "120");
    Cvar_Set("show_fps", "1");
    Cvar_SetUser("mycolour", "dark red");
    // With the value 1 Host_Quit_f exits directly; with 0 a host with a client opens the quit menu
    // instead.
    key_dest = 1;
    // The exit happens in a child, but the file it writes stays on disk, so the parent can read it
    // below.
    EXPECT_EXIT(Host_Quit_f(), testing::ExitedWithCode(0), "");

    kit::Bytes data = kit::ReadFile(dir / "corvalen/config.cfg");
    std::string text(data.begin(), data.end());
    // Archived and user-made cvars, newest first, in text mode.
    std::string expected;
    // Builds the expected file from the parent's own cvar list, walked in the same order as the
    // writer. A cvar with both flags would give two lines, the plain one first.
    for (CvarRecord* var = cvar_list; var; var = var->next) {
        if (var->archive)
            expected += std::string(var->name) + " \"" + var->string + "\"\r\n";
        if (var->user)
            expected += std::string("set ") + var->name + " \"" + var->string + "\"\r\n";
    }
    EXPECT_EQ(text, expected);
    // max_fps is registered after show_fps, so it comes first in the newest-first list.
    EXPECT_NE(text.find("max_fps \"120\"\r\nshow_fps \"1\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("set mycolour \"dark red\"\r\n"), std::string::npos) << text;
    // The network's kept-only settings are archived too.
    EXPECT_NE(text.find("_config_modem_hangup \"AT H\"\r\n"), std::string::npos) << text;
}

TEST_F(Host, QuitInTheGameOpensTheQuitMenu)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    key_dest = 0;
    Host_Quit_f();  // returns: the quit box asks first
    EXPECT_EQ(key_dest, 3);
    EXPECT_EQ(menu_state, MENU_QUIT);
    // From the console it quits at once. The window's GL driver runs threads that a forked
    // child lacks, and exiting there can wait on them for ever: the child runs the test anew.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    key_dest = 1;
    EXPECT_EXIT(Host_Quit_f(), testing::ExitedWithCode(0), "");
    // The menu state is global to the process and would otherwise stay on the quit box.
    menu_state = MENU_NONE;
}

TEST_F(Host, DedicatedServerQuitsAtOnceAndWritesNoConfig)
{
    if (!Start({"-dedicated"}))
        GTEST_SKIP() << "a client needs a display";
    // The value that opens the menu on a host with a client; a dedicated server must exit
    // regardless.
    key_dest = 0;
    EXPECT_EXIT(Host_Quit_f(), testing::ExitedWithCode(0), "");
    struct stat st;
    // A result other than 0 means that stat found no such file.
    EXPECT_NE(stat((dir / "corvalen/config.cfg").c_str(), &st), 0);
}

TEST_F(Host, NoConfigBeforeStartUpFinished)
{
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    // Host_SaveConfig depends on this flag: saving before start-up has finished could replace the
    // player's settings with defaults.
    host_ready = 0;
    Host_SaveConfig();
    struct stat st;
    EXPECT_NE(stat((dir / "corvalen/config.cfg").c_str(), &st), 0);
}

// ---------------------------------------------------------------------------------------
// The colour tables

TEST_F(Host, ColourTablesFromTheGameOrBuiltIn)
{
    // A palette too short to be one is refused like a missing one; the colour map is used.
    kit::Bytes map(HOST_COLOUR_MAP_SIZE, 7);
    // Both files must exist before Start, which is when the tables are loaded.
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/gfx/palette.lmp", kit::Bytes(700, 9)));
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/gfx/colormap.lmp", map));
    if (!Start())
        GTEST_SKIP() << "a client needs a display";
    uint8_t builtin[HOST_PALETTE_SIZE];
    Host_MakeBuiltinPalette(builtin);
    // Repeats the steps of start-up in their order, since the comparison is byte for byte: build
    // the palette, clear its first byte, then correct the gamma.
    builtin[0] = 0;
    VID_ApplyGammaToPalette(builtin);  // video start-up corrects the palette in place
    ASSERT_NE(host_palette, nullptr);
    EXPECT_EQ(memcmp(host_palette, builtin, sizeof builtin), 0);
    ASSERT_NE(host_colour_map, nullptr);
    // The first and the last byte together show that the map was taken from the file over its
    // whole length.
    EXPECT_EQ(host_colour_map[0], 7);
    EXPECT_EQ(host_colour_map[HOST_COLOUR_MAP_SIZE - 1], 7);
}

// Colour maps of 64 rows with the count byte behind them and without it (as other tools
// write them) are used; a shorter one is refused as too short and the built-in map stands.
class ColourMapSizes : public Host, public testing::WithParamInterface<int> {};

TEST_P(ColourMapSizes, SixtyFourRowsAreEnough)
{
    const int size = GetParam();
    kit::Bytes map((size_t)size);
    for (int i = 0; i < size; i++)
        map[(size_t)i] = (uint8_t)(i * 7 + 3);
    ASSERT_TRUE(kit::WriteFile(dir / "vy1/gfx/colormap.lmp", map));
    bool started = false;
    // The refusal is printed during start-up, so the capture has to surround Start. The result is
    // carried out in a variable because GTEST_SKIP returns from the function it stands in and must
    // not do so inside the lambda.
    const std::string text = CaptureConsole([&] { started = Start(); });
    if (!started)
        GTEST_SKIP() << "a client needs a display";
    ASSERT_NE(host_colour_map, nullptr);
    if (size >= HOST_COLOUR_MAP_ROWS_SIZE) {
        // Only the rows are compared, because the smaller accepted size has no count byte.
        EXPECT_EQ(memcmp(host_colour_map, map.data(), HOST_COLOUR_MAP_ROWS_SIZE), 0);
        EXPECT_EQ(text.find("colormap"), std::string::npos) << text;
    } else {
        uint8_t palette[HOST_PALETTE_SIZE];
        static uint8_t builtin[HOST_COLOUR_MAP_SIZE];
        Host_MakeBuiltinPalette(palette);
        palette[0] = 0;  // the built-in palette as start-up uses it
        // The map is built from the palette before gamma correction, unlike the palette compared
        // in the test above.
        Host_MakeBuiltinColourMap(palette, builtin);
        EXPECT_EQ(memcmp(host_colour_map, builtin, sizeof builtin), 0);
        EXPECT_NE(text.find("Host_LoadColourTables: gfx/colormap.lmp is too short (16383 bytes"), std::string::npos)
            << text;
    }
}

// The sizes sit on both sides of the boundary: the rows with the count byte, exactly 64 * 256 =
// 16384 bytes, and 16383, which is refused.
INSTANTIATE_TEST_SUITE_P(Host, ColourMapSizes, testing::Values(HOST_COLOUR_MAP_SIZE, HOST_COLOUR_MAP_ROWS_SIZE,
                                                               HOST_COLOUR_MAP_ROWS_SIZE - 1));

TEST_F(Host, DedicatedServerLoadsNoColourTables)
{
    if (!Start({"-dedicated"}))
        GTEST_SKIP() << "a client needs a display";
    EXPECT_EQ(host_palette, nullptr);
    EXPECT_EQ(host_colour_map, nullptr);
}

// Needs no started host: both functions work only on the buffers passed to them, so this runs
// without a display.
TEST(HostTables, BuiltinColourMapKeepsColoursAndFullBrights)
{
    uint8_t palette[HOST_PALETTE_SIZE];
    static uint8_t map[HOST_COLOUR_MAP_SIZE];
    Host_MakeBuiltinPalette(palette);
    Host_MakeBuiltinColourMap(palette, map);
    // The byte behind the 64 rows holds the number of full-bright colours: 256 - 224 = 32.
    EXPECT_EQ(map[64 * 256], 32);
    int same = 0;
    // Two palette entries that are nearly alike may map to one index, so a few mismatches among
    // the 224 shaded colours are allowed.
    for (int i = 0; i < 224; i++)
        same += map[32 * 256 + i] == i;
    EXPECT_GT(same, 200);  // row 32 is the colour itself (bar near-duplicates)
    // Colours 224 to 255 map to themselves in all 64 rows, so light never changes them.
    for (int row = 0; row < 64; row++)
        for (int i = 224; i < 256; i++)
            ASSERT_EQ(map[row * 256 + i], i);
    EXPECT_EQ(map[63 * 256 + 15], 0);  // white at the darkest level is black
}
