// Server messages through the client's parser, as a connected client reads them from the
// start of a connection: the level the seeds name is in the game directory, so that their
// server information loads it and the messages after it reach the level's tables; after the
// parse the entities are relinked. Both particle pools exist, so that the particle message
// and the temporary entities reach the spawners once the level is loaded.
#include <cstring>

#include "client/client.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/msg.h"
#include "fuzz/fuzz.h"
#include "fuzz/server_messages.h"
#include "net/net.h"
#include "particles/particles.h"
#include "server/server.h"

namespace {

uint8_t colour_map[64 * 256 + 1];

void Prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const auto& [path, bytes] : fuzz::ServerMessageLevel())
        fuzz::WriteGameFile(path, bytes.data(), bytes.size());
    SZ_AllocStorage(&NetReceiveBuffer, NET_MAX_MESSAGE);
    SZ_AllocStorage(&client_session.message, 1024);
    for (int i = 0; i < 64 * 256; i++)
        colour_map[i] = (uint8_t)(i * 7);
    host_colour_map = colour_map;
    // As with a local server: the level's memory stays between messages and no keep-alive
    // reads the connection during a load.
    server_state.active = 1;
    R_BuildGlowPool(256);
    R_BuildParticlePool(2048);
    fuzz::MarkLevelStart();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    Prepare();
    fuzz::ResetLevel();
    R_ResetParticlePool();
    R_ResetGlowParticles();
    fuzz::Guarded([&] {
        CL_ResetState();
        client_session.state = 2;
        client_session.signon = 0;
        SZ_Empty(&client_session.message);
        SZ_Empty(&NetReceiveBuffer);
        SZ_Append(&NetReceiveBuffer, data, (int)(size < NET_MAX_MESSAGE ? size : NET_MAX_MESSAGE));
        CL_ParseServerMessage();
        CL_UpdateEntityPositions();
    });
    return 0;
}
