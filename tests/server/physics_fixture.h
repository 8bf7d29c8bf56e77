// What the physics, motion, pusher, monster and self-call tests start from: the client tests'
// server on a map of the test's choosing with game logic whose functions call the test's
// hook, a frame interval of 0.1 s, and builders of the entities they move.
#pragma once

#include "client_fixture.h"

inline constexpr double kFrame = 0.1;

// The standard player box at a point, walking.
inline void PlayerBox(Edict* ed, float x, float y, float z)
{
    EntityFields* v = ED_Vars(ed);
    const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 32};
    const float at[3] = {x, y, z};
    for (int i = 0; i < 3; i++) {
        v->position[i] = at[i];
        v->prior_position[i] = at[i];
        v->box_min[i] = mins[i];
        v->box_max[i] = maxs[i];
        v->linear_velocity[i] = 0;
        v->angles[i] = 0;
        v->view_angles[i] = 0;
    }
    v->eye_offset[2] = 22;
    v->health_value = 100;
    v->motion_kind = 3;
    v->solid_kind = 3;
    v->flag_bits = FLAG_CLIENT | FLAG_ON_GROUND;
    SV_AreaLink(ed, 0);
}

// A box entity of the game's own.
inline Edict* Thing(float x, float y, float z, float motion, float solid, float half = 8)
{
    Edict* ed = ED_Alloc();
    EntityFields* v = ED_Vars(ed);
    v->position[0] = x;
    v->position[1] = y;
    v->position[2] = z;
    for (int i = 0; i < 3; i++) {
        v->box_min[i] = -half;
        v->box_max[i] = half;
    }
    v->motion_kind = motion;
    v->solid_kind = solid;
    v->classname = PR_SetString(server_state.model_names[1]);
    SV_AreaLink(ed, 0);
    return ed;
}

// A brush entity of a submodel of the map ("*1", ...), at the map's own place of it.
inline Edict* BrushThing(int submodel, float motion, float solid = SOLID_BSP)
{
    char name[8];
    snprintf(name, sizeof name, "*%d", submodel);
    const int index = SV_ModelIndex(name);
    const Model* model = server_state.models[index];
    Edict* ed = ED_Alloc();
    EntityFields* v = ED_Vars(ed);
    v->model_number = (float)index;
    v->model_path = PR_SetString(server_state.model_names[index]);
    v->classname = PR_SetString(server_state.model_names[index]);
    for (int i = 0; i < 3; i++) {
        v->box_min[i] = model->mins[i];
        v->box_max[i] = model->maxs[i];
        v->box_size[i] = model->maxs[i] - model->mins[i];
    }
    v->motion_kind = motion;
    v->solid_kind = solid;
    SV_AreaLink(ed, 0);
    return ed;
}

inline int FunctionNumber(const char* name)
{
    ProgramFunction* f = PR_FunctionByName(name);
    return f ? PR_FunctionNumber(f) : 0;
}

inline int Flags(const Edict* ed)
{
    return PR_FloatToInt(ED_Vars(const_cast<Edict*>(ed))->flag_bits);
}

// Game logic with functions that call the test's hook: "note" (a think), "touch_a",
// "touch_b" and "on_blocked".
inline void HookedFunctions(kit::ProgramBuilder& p)
{
    for (const char* name : {"note", "touch_a", "touch_b", "on_blocked"}) {
        auto f = p.Function(name);
        f.Call(p.GlobalOf("hook"));
        f.Done();
    }
}

class PhysicsTest : public ClientTest {
protected:
    // The room (or the map given) with the hooked functions and whatever more logic the test
    // adds; sounds named here are precached by worldspawn.
    void StartPhysics(const kit::Bytes& map = {}, const std::vector<std::string>& fields = kLookFields,
                      const MoreLogic& more = {})
    {
        StartServer({"-dedicated", "4"}, fields,
                    [&](kit::ProgramBuilder& p) {
                        HookedFunctions(p);
                        if (more)
                            more(p);
                    },
                    map);
        host_frame_interval = kFrame;
    }

    // A sound in the server's list as a spawn's precache would put it there.
    static void PrecacheSound(const char* name)
    {
        for (int i = 1; i < SV_MAX_SOUNDS; i++) {
            if (!server_state.sound_names[i]) {
                server_state.sound_names[i] = name;
                return;
            }
            if (!strcmp(server_state.sound_names[i], name))
                return;
        }
    }

    // The names of the sounds in the server's datagram, in order; the datagram is emptied.
    static std::vector<std::string> DatagramSounds()
    {
        std::vector<std::string> names;
        for (const proto::Message& m : proto::Decode(server_state.datagram)) {
            if (m.number != svc_sound && m.number != svc_sound_compact)
                continue;
            const int index = (int)m.values[m.values.size() - 4].integer;
            names.push_back(index > 0 && index < SV_MAX_SOUNDS && server_state.sound_names[index]
                                ? server_state.sound_names[index]
                                : "?");
        }
        SZ_Empty(&server_state.datagram);
        return names;
    }
};
