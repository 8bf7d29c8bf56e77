// The client's state records and their tables: the reset for a new server, networked entities
// by number, and the dynamic lights.
#include <cstring>

#include "client/client.h"
#include "core/host.h"
#include "models/models.h"
#include "server/server.h"
#include "server/vm/progs.h"
#include "sound/sound.h"

// Holds the client's record of the server it is connected to, along with the fixed tables for
// entities, lights and beams. CL_ResetState wipes them for a new server. After that, CL_EntityNum
// widens the used range of the entity table as numbers arrive. Dynamic lights are claimed by
// CL_GetDynamicLight and shrunk by CL_FadeDynamicLights, and both judge expiry against cl.time.
ClientSession client_session = {};
ClientState cl = {};
ClientEntity cl_entities[CL_MAX_EDICTS];
ClientEntity cl_static_entities[CL_MAX_STATIC_ENTITIES];
ClientEntity cl_temp_entities[CL_MAX_TEMP_ENTITIES];
int cl_temp_entity_count = 0;
VisibleEntityList cl_visible_entities;
DynamicLight cl_dlights[CL_MAX_DLIGHTS];
ClientLightStyle cl_lightstyles[CL_MAX_LIGHTSTYLES];
efrag cl_efrags[CL_MAX_EFRAGS];
Beam cl_beams[CL_MAX_BEAMS];
int noclip_angle_mode = 0;

void CL_ResetState()
{
    // An active local server still uses the level memory, so it is freed only when none runs.
    if (!SV_IsActive())
        Host_FreeLevelMemory();
    CL_ResetHealthWatch();

    memset(&cl, 0, sizeof cl);
    SZ_Empty(&client_session.message);

    memset(cl_efrags, 0, sizeof cl_efrags);
    memset(cl_entities, 0, sizeof cl_entities);
    memset(cl_dlights, 0, sizeof cl_dlights);
    memset(cl_lightstyles, 0, sizeof cl_lightstyles);
    memset(cl_temp_entities, 0, sizeof cl_temp_entities);
    memset(cl_beams, 0, sizeof cl_beams);
    // Each level brings its own camera points. The emitters go too, unless a local server is
    // running: its map spawn has just cleared them, and what its spawn made since is kept.
    Chase_ClearCameraPoints();
    if (!SV_IsActive())
        CL_ClearStaticFX();

    R_RSkyboxReset();
    S_SilenceAll(1);

    // The free list is linked only now, since the clears of cl and cl_efrags above would wipe its
    // head and links.
    cl.free_efrags = cl_efrags;
    for (int i = 0; i < CL_MAX_EFRAGS - 1; i++)
        cl_efrags[i].entity_next = &cl_efrags[i + 1];
    cl_efrags[CL_MAX_EFRAGS - 1].entity_next = nullptr;

    if (cl_fxprog.value)
        PR_CallProgsetFunction("NewMap", &progset_conproc);
}

ClientEntity* CL_EntityNum(int number)
{
    if (number < 0 || number >= CL_MAX_EDICTS)
        Host_Error("CL_EntityNum: %i is an invalid number", number);
    // New slots get the default colour map. With entity_count 3, asking for 5 prepares slots 3 to
    // 5 and leaves the count at 6.
    if (number >= cl.entity_count) {
        for (int i = cl.entity_count; i <= number; i++)
            cl_entities[i].colormap = host_colour_map;
        cl.entity_count = number + 1;
    }
    return &cl_entities[number];
}

uint8_t* CL_ColourMapOfNumber(const ClientState* state, int number)
{
    if (number > 0 && state->maxclients > 0 && state->scores) {
        // Numbers past maxclients wrap. With 8 clients, 17 uses row 0, while 16 wraps to 0 and
        // falls through to the host map.
        if (number > state->maxclients)
            number %= state->maxclients;
        if (number >= 1 && number <= state->maxclients)
            return &state->scores[number - 1].translation[0][0];
    }
    return host_colour_map;
}

double CL_Time()
{
    return cl.time;
}

// ---------------------------------------------------------------------------------------
// Dynamic lights

static DynamicLight* CL_TakeLight(DynamicLight* light, int key)
{
    // The radius is left 0, which counts as free, so the caller must set it to keep the light.
    memset(light, 0, sizeof *light);
    light->key = key;
    light->colour[0] = light->colour[1] = light->colour[2] = 1;
    return light;
}

DynamicLight* CL_GetDynamicLight(int key)
{
    // Cleared lights hold key 0, so a zero key skips the search for an owner's light.
    if (key) {
        for (DynamicLight& light : cl_dlights)
            if (light.key == key)
                return CL_TakeLight(&light, key);
    }
    for (DynamicLight& light : cl_dlights)
        if (light.radius == 0 || light.die_time < cl.time)
            return CL_TakeLight(&light, key);
    // With no slot free, the first light is overwritten, so the result is never null.
    return CL_TakeLight(&cl_dlights[0], key);
}

void CL_FadeDynamicLights()
{
    const float elapsed = (float)(cl.time - cl.old_time);
    for (DynamicLight& light : cl_dlights) {
        if (light.radius == 0 || light.die_time < cl.time)
            continue;
        // A radius of 300 with decay 100 becomes 295 after 0.05 seconds.
        light.radius -= elapsed * light.decay;
        if (light.radius < 0)
            light.radius = 0;
    }
}
