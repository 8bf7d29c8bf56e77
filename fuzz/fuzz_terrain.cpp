// Terrain heightmaps: the file read through loadenv into the client's world, then moves
// clipped against it at cells across the grid and beyond it, under a placement and an entity
// box taken from the input's first bytes (any float, NaN, infinities and zero scales among
// them).
#include <cstring>

#include "client/client.h"
#include "core/cvar.h"
#include "fuzz/fuzz.h"
#include "models/model.h"
#include "models/terrain.h"
#include "server/server.h"
#include "server/vm/edict.h"
#include "server/world.h"

namespace {

float FloatAt(const uint8_t* data, size_t size, size_t index)
{
    float v = 0;
    if (size >= 4 * (index + 1))
        memcpy(&v, data + 4 * index, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    static Model world;
    world = Model{};
    strcpy(world.name, "maps/fuzz.bsp");
    cl.world_model = &world;
    server_state.world_model = &world;
    env_engine.value = 1;

    fuzz::Guarded([&] {
        fuzz::WriteGameFile("maps/fuzz.raw", data, size);
        Env_Load("maps/fuzz.raw");
        if (!world.terrain)
            return;
        fuzz::Reached("Env_Load");
        for (int i = 0; i < 3; i++) {
            env_terrain.origin[i] = FloatAt(data, size, i);
            env_terrain.scale[i] = FloatAt(data, size, 3 + i);
        }
        alignas(8) static unsigned char edict[ED_ENGINE_SIZE + 4 * ED_ENGINE_FIELDS];
        memset(edict, 0, sizeof edict);
        Edict* ent = reinterpret_cast<Edict*>(edict);
        ED_Vars(ent)->box_min[2] = FloatAt(data, size, 6);
        ED_Vars(ent)->flag_bits = FloatAt(data, size, 7);

        const float zero[3] = {0, 0, 0};
        const float cells[] = {-1, 0, 0.5f, 100, 256.25f, 513, 513.9f, 514, 1e9f};
        for (float cx : cells)
            for (float cy : cells) {
                const float x = env_terrain.origin[0] + cx * env_terrain.scale[0];
                const float y = env_terrain.origin[1] + cy * env_terrain.scale[1];
                const float top = env_terrain.origin[2] + 300 * env_terrain.scale[2];
                const float start[3] = {x, y, top}, end[3] = {x, y, env_terrain.origin[2] - 10};
                trace tr;
                memset(&tr, 0, sizeof tr);
                Env_ClipMove(nullptr, start, zero, zero, end, &tr);
                Env_ClipMove(ent, start, zero, zero, end, &tr);
                Env_ClipMove(ent, end, zero, zero, end, &tr);
                CL_TerrainSolid(end);
            }
    });
    cl.world_model = nullptr;
    server_state.world_model = nullptr;
    return 0;
}
