// Demo files played as `playdemo` plays them, by the client of a running game host
// (fuzz/game_host.h): the header line, then host frames that read the blocks paced by the
// client clock, parse them (the demo's own sign-on, then the game), relink, draw and compute
// the view, until the playback ends.
//
// The input's first byte chooses how it is played: bit 0 signs the client on to the local
// game first (playdemo then leaves it), bit 1 rewinds from the 16th frame to the 48th, bit 2
// plays it as a timedemo, bit 3 pauses it (demopause) from the 8th frame to the 12th; the
// rest is the demo file.
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/host.h"
#include "fuzz/fuzz.h"
#include "fuzz/game_host.h"
#include "server/server.h"

namespace {

constexpr int kFrames = 600;  // half a minute of play at 20 frames a second

// Blocks have reached the parser in the game: its message counts start again when the game
// begins.
bool ParsedInGame()
{
    if (client_session.signon != SIGNON_INGAME)
        return false;
    for (int count : message_counts)
        if (count)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGameHost();
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    if (mode & 1)
        fuzz::StartLocalGame(4);
    else
        fuzz::ResetGame();
    fuzz::SetUp("writing the demo", [&] { fuzz::WriteGameFile("fuzz.dem", data + 1, size - 1); });
    memset(message_counts, 0, sizeof message_counts);

    bool reached = false;
    fuzz::Guarded([&] {
        Cmd_ExecuteLine(mode & 4 ? "timedemo fuzz" : "playdemo fuzz", 1);
        for (int frame = 0; frame < kFrames && client_session.playing_back; frame++) {
            dem_rewind.value = (mode & 2) && frame >= 16 && frame < 48 ? 1 : 0;
            demopause.value = (mode & 8) && frame >= 8 && frame < 12 ? 1 : 0;
            fuzz::RunFrame();
            reached = reached || ParsedInGame();
        }
    });
    dem_rewind.value = 0;
    demopause.value = 0;
    CL_EndDemoPlayback();
    if (reached)
        fuzz::Reached("CL_ParseServerMessage");
    return 0;
}
