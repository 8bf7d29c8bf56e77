// Saved games as the load command reads them, on the game host (fuzz/game_host.h): the
// input is fuzz.sav of the program's own directory; `load fuzz` checks the whole file while nothing
// changes, then spawns its level, reads its light styles, globals and edicts into the
// level's program and links them into the world; the local client then signs on to the
// loaded game and frames run (the loaded entities think, move and reach the client).
#include <stdexcept>
#include <string>

#include "client/client.h"
#include "core/filesys.h"
#include "core/cmd.h"
#include "fuzz/fuzz.h"
#include "fuzz/game_host.h"
#include "server/server.h"

namespace {

constexpr int kFrames = 8;  // frames of the loaded game

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartGameHost();
    fuzz::ResetGame();
    fuzz::SetUp("writing the saved game", [&] {
        Cmd_ExecuteLine("maxplayers 1", 1);
        if (!kit::WriteFile(std::string(com_game_dir) + "/fuzz.sav", kit::Bytes(data, data + size)))
            throw std::runtime_error("cannot write fuzz.sav");
    });

    fuzz::Guarded([&] {
        Cmd_ExecuteLine("load fuzz", 1);
        const bool loaded = server_state.active && server_state.loading_saved_game;
        if (fuzz::RunFramesUntilStage(SIGNON_INGAME) && loaded)
            fuzz::Reached("SV_ReadSaveBody");
        for (int i = 0; i < kFrames && client_session.state == 2; i++)
            fuzz::RunFrame();
    });
    return 0;
}
