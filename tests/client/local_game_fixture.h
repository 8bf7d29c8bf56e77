// A game of this process as a player runs it: the host with its client started on the sample
// map and game logic, driven by whole host frames of 1/20 second (commands queued as typed,
// the server's step, the client's reading and the screen).
#pragma once

#include "server/spawn_fixture.h"

#include "kit/sample_map.h"

class LocalGameTest : public SpawnTest {
protected:
    // False when the test cannot run here (a client start without a display).
    bool StartSample(std::vector<std::string> options = {})
    {
        WriteMap("maps/start.bsp", kit::SampleMap());
        WriteProgs(kit::SampleProgs());
        if (!Start(std::move(options)))
            return false;
        Cvar_Set("max_fps", "100000");  // no frame held back: each is host_framerate long
        Cvar_Set("host_framerate", "0.05");
        return true;
    }
    static void Frames(int n)
    {
        for (int i = 0; i < n; i++)
            Host_FrameBody(0.05f);
    }
    // Runs frames until the client is in the game (at most n); whether it is.
    static bool FramesUntilInGame(int n = 100)
    {
        for (int i = 0; i < n && client_session.signon < SIGNON_INGAME; i++)
            Frames(1);
        return client_session.signon == SIGNON_INGAME;
    }
    // Runs a console line as typed and one frame.
    static void Type(const std::string& line)
    {
        Cbuf_AddText((line + "\n").c_str());
        Frames(1);
    }
};
