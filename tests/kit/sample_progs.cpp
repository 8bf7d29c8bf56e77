#include "kit/sample_progs.h"

#include "kit/progs.h"
#include "kit/sample_music.h"
#include "models/model.h"

#include <utility>

namespace kit {

namespace {

// The lift's blocked function: when something it cannot push stands in its way, it goes back
// the way it came for as long as it had been moving, then turns as usual, so it never stays
// stuck under (or over) a player.
int LiftGoesBack(ProgramBuilder& p)
{
    const int self = G_THIS_ENTITY;
    auto f = p.Function("lift_back", {},
                        {{"", Type::Pointer}, {"", Type::Float}, {"", Type::Float}, {"", Type::Vector}});
    const int ptr = f.Local(0), clock = f.Local(1), due = f.Local(2), velocity = f.Local(3);
    f.Op(OP_INDIRECT_V, self, p.FieldOf("linear_velocity"), velocity);
    f.Op(OP_MUL_VF, velocity, p.Float(-1), velocity);
    f.Op(OP_ADDRESS, self, p.FieldOf("linear_velocity"), ptr);
    f.Op(OP_STOREP_V, velocity, ptr);
    // Each way lasts 2 s on the lift's clock: the way back takes what the way there took,
    // 2 - (think_time - mover_time), so the next think comes at 2 mover_time + 2 - think_time.
    f.Op(OP_INDIRECT_F, self, p.FieldOf("mover_time"), clock);
    f.Op(OP_ADD_F, clock, clock, clock);
    f.Op(OP_ADD_F, clock, p.Float(2), clock);
    f.Op(OP_INDIRECT_F, self, p.FieldOf("think_time"), due);
    f.Op(OP_SUB_F, clock, due, clock);
    f.Op(OP_ADDRESS, self, p.FieldOf("think_time"), ptr);
    f.Op(OP_STOREP_F, clock, ptr);
    f.Done();
    return f.Global();
}

// free_spot: the first info_player_start with no other player within 64 units of it, else
// the first one (the world when the map has none).
int FreeSpawnSpot(ProgramBuilder& p, int find, int vlen)
{
    const int self = G_THIS_ENTITY;
    const int world = p.GlobalOf("world");
    const int classname = p.FieldOf("classname");
    const int position = p.FieldOf("position");

    auto taken = p.Function("spot_taken", {{"spot", Type::Entity}},
                            {{"", Type::Entity}, {"", Type::Vector}, {"", Type::Vector}, {"", Type::Float}});
    {
        auto& f = taken;
        const int spot = f.Param(0), other = f.Local(0), gap = f.Local(1), at = f.Local(2), near = f.Local(3);
        f.Call(find, {world, classname, p.String("player")});
        f.Op(OP_STORE_ENT, G_RETURN_VALUE, other);
        f.Label("next");
        f.Jump(OP_IFNOT, other, "free");
        f.Op(OP_EQ_E, other, self, near);
        f.Jump(OP_IF, near, "skip");
        f.Op(OP_INDIRECT_V, other, position, gap);
        f.Op(OP_INDIRECT_V, spot, position, at);
        f.Op(OP_SUB_V, gap, at, gap);
        f.Call(vlen, {gap});
        f.Op(OP_LT, G_RETURN_VALUE, p.Float(64), near);
        f.Jump(OP_IF, near, "taken");
        f.Label("skip");
        f.Call(find, {other, classname, p.String("player")});
        f.Op(OP_STORE_ENT, G_RETURN_VALUE, other);
        f.Goto("next");
        f.Label("free");
        f.Return(p.Float(0));
        f.Label("taken");
        f.Return(p.Float(1));
        f.Done();
    }

    auto choose = p.Function("free_spot", {}, {{"", Type::Entity}, {"", Type::Entity}, {"", Type::Float}});
    {
        auto& f = choose;
        const int spot = f.Local(0), first = f.Local(1), busy = f.Local(2);
        f.Call(find, {world, classname, p.String("info_player_start")});
        f.Op(OP_STORE_ENT, G_RETURN_VALUE, spot);
        f.Op(OP_STORE_ENT, spot, first);
        f.Label("next");
        f.Jump(OP_IFNOT, spot, "none");
        f.Call(taken.Global(), {spot});
        f.Op(OP_STORE_F, G_RETURN_VALUE, busy);
        f.Jump(OP_IFNOT, busy, "found");
        f.Call(find, {spot, classname, p.String("info_player_start")});
        f.Op(OP_STORE_ENT, G_RETURN_VALUE, spot);
        f.Goto("next");
        f.Label("none");
        f.Op(OP_STORE_ENT, first, spot);
        f.Label("found");
        f.Return(spot);
        f.Done();
    }
    return choose.Global();
}

// client_leave: the departed player's body goes: not solid, no model, no longer a player (the
// spawn-point choice and the monster look for players by class), unlinked from the world's
// solids.
void RemoveBodyOnLeave(ProgramBuilder& p, int setorigin)
{
    const int self = G_THIS_ENTITY;
    auto body = p.Function("remove_body", {}, {{"", Type::Pointer}, {"", Type::Vector}});
    const int ptr = body.Local(0), at = body.Local(1);
    for (const char* field : {"solid_kind", "motion_kind", "model_number"}) {
        body.Op(OP_ADDRESS, self, p.FieldOf(field), ptr);
        body.Op(OP_STOREP_F, p.Float(0), ptr);
    }
    for (const char* field : {"model_path", "classname"}) {
        body.Op(OP_ADDRESS, self, p.FieldOf(field), ptr);
        body.Op(OP_STOREP_S, p.String(""), ptr);
    }
    body.Op(OP_INDIRECT_V, self, p.FieldOf("position"), at);
    body.Call(setorigin, {self, at});
    body.Done();
    auto leave = p.Entry(G_ON_CLIENT_LEAVE);
    leave.Call(body.Global());
    leave.Done();
}

// trigger_changelevel: an invisible trigger of its own submodel. A player who walks into it
// ends the level: every client is sent the intermission (or, for an exit whose "finale" key
// holds a text, the finale with that text), and a few seconds later the level changes to the
// map its "map" key names.
void LevelExit(ProgramBuilder& p, int setmodel, int put_byte)
{
    const int self = G_THIS_ENTITY;
    const int changelevel = p.Builtin("changelevel", 70, {Type::String});
    const int put_string = p.Builtin("WriteString", 58, {Type::Float, Type::String});
    const int map = p.Field("map", Type::String);
    const int finale = p.Field("finale", Type::String);
    const int ending = p.Global("level_ending", Type::Float);  // the level's end has begun

    auto go = p.Function("exit_go", {}, {{"", Type::String}});
    go.Op(OP_INDIRECT_S, self, map, go.Local(0));
    go.Call(changelevel, {go.Local(0)});
    go.Done();

    auto touch = p.Function("exit_touch", {}, {{"", Type::String}, {"", Type::Float}, {"", Type::Pointer}});
    const int text = touch.Local(0), flag = touch.Local(1), ptr = touch.Local(2);
    touch.Op(OP_INDIRECT_S, G_OTHER_ENTITY, p.FieldOf("classname"), text);
    touch.Op(OP_NE_S, text, p.String("player"), flag);
    touch.Jump(OP_IF, flag, "done");
    touch.Jump(OP_IF, ending, "done");
    touch.Op(OP_STORE_F, p.Float(1), ending);
    touch.Op(OP_INDIRECT_S, self, finale, text);
    touch.Op(OP_EQ_S, text, p.String(""), flag);
    touch.Jump(OP_IF, flag, "intermission");
    touch.Call(put_byte, {p.Float(2), p.Float(31)});  // svc_finale with its text, to everyone
    touch.Call(put_string, {p.Float(2), text});
    touch.Op(OP_ADD_F, G_GAME_TIME, p.Float(8), flag);  // time to print the text
    touch.Goto("later");
    touch.Label("intermission");
    touch.Call(put_byte, {p.Float(2), p.Float(30)});  // svc_intermission, to everyone
    touch.Op(OP_ADD_F, G_GAME_TIME, p.Float(3), flag);
    touch.Label("later");
    touch.Op(OP_ADDRESS, self, p.FieldOf("think_time"), ptr);
    touch.Op(OP_STOREP_F, flag, ptr);
    touch.Op(OP_ADDRESS, self, p.FieldOf("think"), ptr);
    touch.Op(OP_STOREP_FNC, go.Global(), ptr);
    touch.Label("done");
    touch.Done();

    auto exit = p.Function("trigger_changelevel", {}, {{"", Type::Pointer}, {"", Type::String}});
    const int eptr = exit.Local(0), model = exit.Local(1);
    exit.Op(OP_ADDRESS, self, p.FieldOf("solid_kind"), eptr);
    exit.Op(OP_STOREP_F, p.Float(1), eptr);  // trigger
    exit.Op(OP_INDIRECT_S, self, p.FieldOf("model_path"), model);
    exit.Call(setmodel, {self, model});  // its box
    exit.Op(OP_ADDRESS, self, p.FieldOf("model_number"), eptr);
    exit.Op(OP_STOREP_F, p.Float(0), eptr);
    exit.Op(OP_ADDRESS, self, p.FieldOf("model_path"), eptr);
    exit.Op(OP_STOREP_S, p.String(""), eptr);  // nothing to draw
    exit.Op(OP_ADDRESS, self, p.FieldOf("touch"), eptr);
    exit.Op(OP_STOREP_FNC, touch.Global(), eptr);
    exit.Done();
}

// What the status bar shows of a player who enters: the rocket launcher the attack fires
// (AddRockets), in hand with 25 rockets.
void StartingInventory(ProgramBuilder::Func& put, ProgramBuilder& p, int ptr)
{
    const int self = G_THIS_ENTITY;
    const std::pair<const char*, float> fields[] = {
        {"item_bits", 16 + 1024},  // the rocket launcher, the rockets icon
        {"weapon_code", 16},
        {"ammo_count3", 25},
        {"ammo_in_use", 25},
    };
    for (const auto& [field, value] : fields) {
        put.Op(OP_ADDRESS, self, p.FieldOf(field), ptr);
        put.Op(OP_STOREP_F, p.Float(value), ptr);
    }
}

// The player's rockets: while the attack button is held, one every half second leaves the
// player's eye along the view at 600 units a second, flies straight (its model trails smoke)
// and bursts where it hits anything (temporary entity 3, an explosion). A hit takes 25 from
// the monster's health; when none is left the monster dies in a tar explosion (temporary
// entity 4) and rises again with its full 50. Run after the physics (player_post).
void AddRockets(ProgramBuilder& p, int setorigin, int setsize, int setmodel)
{
    const int makevectors = p.Builtin("makevectors", 1, {Type::Vector});
    const int spawn = p.Builtin("spawn", 14);
    const int remove = p.Builtin("remove", 15, {Type::Entity});
    const int te_explosion = p.Builtin("te_explosion", 421, {Type::Vector});
    const int te_tarexplosion = p.Builtin("te_tarexplosion", 422, {Type::Vector});
    const int next_shot = p.Field("next_shot", Type::Float);
    const int self = G_THIS_ENTITY, other = G_OTHER_ENTITY;

    auto remove_self = p.Function("rocket_expire");
    remove_self.Call(remove, {self});
    remove_self.Done();

    auto touch = p.Function("rocket_touch", {},
                            {{"", Type::Vector}, {"", Type::String}, {"", Type::Float}, {"", Type::Pointer}});
    {
        auto& f = touch;
        const int at = f.Local(0), name = f.Local(1), health = f.Local(2), ptr = f.Local(3);
        f.Op(OP_INDIRECT_V, self, p.FieldOf("position"), at);
        f.Call(te_explosion, {at});
        f.Op(OP_INDIRECT_S, other, p.FieldOf("classname"), name);
        f.Op(OP_EQ_S, name, p.String("monster_wanderer"), health);
        f.Jump(OP_IFNOT, health, "gone");
        f.Op(OP_INDIRECT_F, other, p.FieldOf("health_value"), health);
        f.Op(OP_SUB_F, health, p.Float(25), health);
        f.Op(OP_ADDRESS, other, p.FieldOf("health_value"), ptr);
        f.Op(OP_STOREP_F, health, ptr);
        f.Op(OP_GT, health, p.Float(0), health);
        f.Jump(OP_IF, health, "gone");
        // The monster dies and rises again.
        f.Op(OP_INDIRECT_V, other, p.FieldOf("position"), at);
        f.Call(te_tarexplosion, {at});
        f.Op(OP_ADDRESS, other, p.FieldOf("health_value"), ptr);
        f.Op(OP_STOREP_F, p.Float(50), ptr);
        f.Label("gone");
        f.Call(remove, {self});
        f.Done();
    }

    auto fire = p.Function("player_fire", {},
                           {{"", Type::Float}, {"", Type::Entity}, {"", Type::Pointer}, {"", Type::Vector},
                            {"", Type::Vector}});
    {
        auto& f = fire;
        const int flag = f.Local(0), rocket = f.Local(1), ptr = f.Local(2), v = f.Local(3), at = f.Local(4);
        f.Op(OP_INDIRECT_F, self, p.FieldOf("attack_button"), flag);
        f.Jump(OP_IFNOT, flag, "done");
        f.Op(OP_INDIRECT_F, self, next_shot, flag);
        f.Op(OP_LT, G_GAME_TIME, flag, flag);
        f.Jump(OP_IF, flag, "done");
        f.Op(OP_ADD_F, G_GAME_TIME, p.Float(0.5f), flag);
        f.Op(OP_ADDRESS, self, next_shot, ptr);
        f.Op(OP_STOREP_F, flag, ptr);

        f.Op(OP_INDIRECT_V, self, p.FieldOf("view_angles"), v);
        f.Call(makevectors, {v});
        f.Call(spawn);
        f.Op(OP_STORE_ENT, G_RETURN_VALUE, rocket);
        auto store_f = [&](const char* field, float value) {
            f.Op(OP_ADDRESS, rocket, p.FieldOf(field), ptr);
            f.Op(OP_STOREP_F, p.Float(value), ptr);
        };
        f.Op(OP_ADDRESS, rocket, p.FieldOf("classname"), ptr);
        f.Op(OP_STOREP_S, p.String("rocket"), ptr);
        f.Op(OP_ADDRESS, rocket, p.FieldOf("owner_entity"), ptr);
        f.Op(OP_STOREP_ENT, self, ptr);
        store_f("motion_kind", 9);  // a missile: flies straight, touches what it meets
        store_f("solid_kind", 2);   // a box
        f.Call(setmodel, {rocket, p.String("progs/rocket.mdl")});
        f.Call(setsize, {rocket, p.Vector(0, 0, 0), p.Vector(0, 0, 0)});
        // From the eye, a little ahead.
        f.Op(OP_INDIRECT_V, self, p.FieldOf("position"), at);
        f.Op(OP_ADD_V, at, p.Vector(0, 0, 16), at);
        f.Op(OP_MUL_VF, G_DIR_FORWARD, p.Float(16), v);
        f.Op(OP_ADD_V, at, v, at);
        f.Call(setorigin, {rocket, at});
        f.Op(OP_MUL_VF, G_DIR_FORWARD, p.Float(600), v);
        f.Op(OP_ADDRESS, rocket, p.FieldOf("linear_velocity"), ptr);
        f.Op(OP_STOREP_V, v, ptr);
        f.Op(OP_INDIRECT_V, self, p.FieldOf("view_angles"), v);
        f.Op(OP_ADDRESS, rocket, p.FieldOf("angles"), ptr);
        f.Op(OP_STOREP_V, v, ptr);
        f.Op(OP_ADDRESS, rocket, p.FieldOf("touch"), ptr);
        f.Op(OP_STOREP_FNC, touch.Global(), ptr);
        f.Op(OP_ADDRESS, rocket, p.FieldOf("think"), ptr);
        f.Op(OP_STOREP_FNC, remove_self.Global(), ptr);
        f.Op(OP_ADD_F, G_GAME_TIME, p.Float(5), flag);
        f.Op(OP_ADDRESS, rocket, p.FieldOf("think_time"), ptr);
        f.Op(OP_STOREP_F, flag, ptr);
        f.Label("done");
        f.Done();
    }
    auto post = p.Entry(G_ON_PLAYER_POST);
    post.Call(fire.Global());
    post.Done();
}

// The rain under the sky opening: every tenth of a second the fx_rain entity sends every
// client a shower of rain (temporary entity 15) over the box 320 x 384 x 220 around its
// place, six drops that fall from 10 units under the box's top.
void AddRain(ProgramBuilder& p)
{
    const int te_any = p.Builtin("te_any", 116, {Type::Float, Type::Vector, Type::Vector, Type::Float});
    const int self = G_THIS_ENTITY;
    auto think = p.Function("fx_rain_think", {},
                            {{"", Type::Vector}, {"", Type::Vector}, {"", Type::Vector}, {"", Type::Pointer},
                             {"", Type::Float}});
    {
        auto& f = think;
        const int at = f.Local(0), low = f.Local(1), high = f.Local(2), ptr = f.Local(3), when = f.Local(4);
        f.Op(OP_INDIRECT_V, self, p.FieldOf("position"), at);
        f.Op(OP_SUB_V, at, p.Vector(160, 192, 110), low);
        f.Op(OP_ADD_V, at, p.Vector(160, 192, 110), high);
        f.Call(te_any, {p.Float(15), low, high, p.Float(6)});
        f.Op(OP_ADD_F, G_GAME_TIME, p.Float(0.1f), when);
        f.Op(OP_ADDRESS, self, p.FieldOf("think_time"), ptr);
        f.Op(OP_STOREP_F, when, ptr);
        f.Done();
    }
    auto rain = p.Function("fx_rain", {}, {{"", Type::Pointer}, {"", Type::Float}});
    rain.Op(OP_ADDRESS, self, p.FieldOf("think"), rain.Local(0));
    rain.Op(OP_STOREP_FNC, think.Global(), rain.Local(0));
    rain.Op(OP_ADD_F, G_GAME_TIME, p.Float(0.5f), rain.Local(1));
    rain.Op(OP_ADDRESS, self, p.FieldOf("think_time"), rain.Local(0));
    rain.Op(OP_STOREP_F, rain.Local(1), rain.Local(0));
    rain.Done();
}

// play_music: the entering player's client plays the sample's module as its music.
int PlayMusicOnEnter(ProgramBuilder& p)
{
    const int stuffcmd = p.Builtin("stuffcmd", 21, {Type::Entity, Type::String});
    auto music = p.Function("play_music");
    music.Call(stuffcmd, {G_THIS_ENTITY, p.String(std::string("playmod ") + kSampleMusicName + "\n")});
    music.Done();
    return music.Global();
}

}  // namespace

Bytes SampleProgs()
{
    ProgramBuilder p;
    const int setorigin = p.Builtin("setorigin", 2, {Type::Entity, Type::Vector});
    const int setsize = p.Builtin("setsize", 4, {Type::Entity, Type::Vector, Type::Vector});
    const int find = p.Builtin("find", 18, {Type::Entity, Type::Field, Type::String});
    const int setmodel = p.Builtin("setmodel", 3, {Type::Entity, Type::String});
    const int precache_model = p.Builtin("precache_model", 20, {Type::String});
    const int droptofloor = p.Builtin("droptofloor", 34);
    const int movetogoal = p.Builtin("movetogoal", 67, {Type::Float});
    const int vlen = p.Builtin("vlen", 12, {Type::Vector});
    const int put_byte = p.Builtin("WriteByte", 52, {Type::Float, Type::Float});
    const int put_coord = p.Builtin("WriteCoord", 56, {Type::Float, Type::Float});
    const int sound = p.Builtin("sound", 8, {Type::Entity, Type::Float, Type::String, Type::Float, Type::Float});
    const int precache_sound = p.Builtin("precache_sound", 19, {Type::String});
    const int ambientsound = p.Builtin("ambientsound", 74, {Type::Vector, Type::String, Type::Float, Type::Float});

    const int self = G_THIS_ENTITY;
    const int world = p.Global("world", Type::Entity);  // always 0

    // The player's model is in every baseline of a client slot.
    auto worldspawn = p.Function("worldspawn");
    worldspawn.Call(precache_model, {p.String("progs/player.mdl")});
    worldspawn.Call(precache_sound, {p.String("doors/slide.wav")});
    worldspawn.Call(precache_sound, {p.String("monster/idle.wav")});
    // A looping hum in the first room, ahead of the player's start and to its right.
    worldspawn.Call(precache_sound, {p.String("ambience/hum1.wav")});
    worldspawn.Call(ambientsound, {p.Vector(150, -150, 24), p.String("ambience/hum1.wav"), p.Float(1), p.Float(3)});
    worldspawn.Call(precache_model, {p.String("progs/rocket.mdl")});
    worldspawn.Done();
    p.Function("info_player_start").Done();

    // Movers keep a clock of their own: think_time counts on mover_time.
    const int door_state = p.Field("door_state", Type::Float);  // 0 shut, 1 opening, 2 open, 3 closing
    // Sets the mover's velocity (0, 0, speed) and, with a next function, its think that many
    // seconds on along its clock.
    auto mover_step = [&](ProgramBuilder::Func& f, float speed, float state, float seconds, int next) {
        const int ptr = f.Local(0), clock = f.Local(1);
        f.Op(OP_ADDRESS, self, p.FieldOf("linear_velocity"), ptr);
        f.Op(OP_STOREP_V, p.Vector(0, 0, speed), ptr);
        f.Op(OP_ADDRESS, self, door_state, ptr);
        f.Op(OP_STOREP_F, p.Float(state), ptr);
        if (!next)
            return;
        f.Op(OP_INDIRECT_F, self, p.FieldOf("mover_time"), clock);
        f.Op(OP_ADD_F, clock, p.Float(seconds), clock);
        f.Op(OP_ADDRESS, self, p.FieldOf("think_time"), ptr);
        f.Op(OP_STOREP_F, clock, ptr);
        f.Op(OP_ADDRESS, self, p.FieldOf("think"), ptr);
        f.Op(OP_STOREP_FNC, next, ptr);
    };
    const std::vector<Var> mover_locals = {{"", Type::Pointer}, {"", Type::Float}};

    // The door: a player's touch opens it upward, it waits open, then shuts again.
    auto door_touch = p.Function("door_touch", {}, {{"", Type::Pointer}, {"", Type::Float}, {"", Type::String}});
    auto door_opened = p.Function("door_opened", {}, mover_locals);
    auto door_close = p.Function("door_close", {}, mover_locals);
    auto door_closed = p.Function("door_closed", {}, mover_locals);
    door_touch.Op(OP_INDIRECT_S, G_OTHER_ENTITY, p.FieldOf("classname"), door_touch.Local(2));
    door_touch.Op(OP_NE_S, door_touch.Local(2), p.String("player"), door_touch.Local(1));
    door_touch.Jump(OP_IF, door_touch.Local(1), "done");
    door_touch.Op(OP_INDIRECT_F, self, door_state, door_touch.Local(1));
    door_touch.Jump(OP_IF, door_touch.Local(1), "done");
    mover_step(door_touch, 100, 1, 1.2f, door_opened.Global());
    door_touch.Call(sound, {self, p.Float(1), p.String("doors/slide.wav"), p.Float(1), p.Float(1)});
    door_touch.Label("done");
    door_touch.Done();
    mover_step(door_opened, 0, 2, 2, door_close.Global());
    door_opened.Done();
    mover_step(door_close, -100, 3, 1.2f, door_closed.Global());
    door_close.Call(sound, {self, p.Float(1), p.String("doors/slide.wav"), p.Float(1), p.Float(1)});
    door_close.Done();
    mover_step(door_closed, 0, 0, 0, 0);
    door_closed.Done();

    // A solid brush entity of its own submodel that pushes: the spawn of a door and of a lift.
    auto brush_mover = [&](ProgramBuilder::Func& f) {
        f.Op(OP_ADDRESS, self, p.FieldOf("solid_kind"), f.Local(0));
        f.Op(OP_STOREP_F, p.Float(4), f.Local(0));  // brush model
        f.Op(OP_ADDRESS, self, p.FieldOf("motion_kind"), f.Local(0));
        f.Op(OP_STOREP_F, p.Float(7), f.Local(0));  // pusher
        f.Op(OP_INDIRECT_S, self, p.FieldOf("model_path"), f.Local(1));
        f.Call(setmodel, {self, f.Local(1)});
    };
    auto door = p.Function("func_door", {}, {{"door_ptr", Type::Pointer}, {"door_model", Type::String}});
    brush_mover(door);
    door.Op(OP_ADDRESS, self, p.FieldOf("touch"), door.Local(0));
    door.Op(OP_STOREP_FNC, door_touch.Global(), door.Local(0));
    door.Done();

    // The lift: up for 2 seconds at 40 units a second, down for 2, for ever.
    auto lift_turn = p.Function("lift_turn", {}, {{"", Type::Pointer}, {"", Type::Float}, {"", Type::Vector}});
    lift_turn.Op(OP_INDIRECT_V, self, p.FieldOf("linear_velocity"), lift_turn.Local(2));
    lift_turn.Op(OP_MUL_VF, lift_turn.Local(2), p.Float(-1), lift_turn.Local(2));
    lift_turn.Op(OP_ADDRESS, self, p.FieldOf("linear_velocity"), lift_turn.Local(0));
    lift_turn.Op(OP_STOREP_V, lift_turn.Local(2), lift_turn.Local(0));
    lift_turn.Op(OP_INDIRECT_F, self, p.FieldOf("mover_time"), lift_turn.Local(1));
    lift_turn.Op(OP_ADD_F, lift_turn.Local(1), p.Float(2), lift_turn.Local(1));
    lift_turn.Op(OP_ADDRESS, self, p.FieldOf("think_time"), lift_turn.Local(0));
    lift_turn.Op(OP_STOREP_F, lift_turn.Local(1), lift_turn.Local(0));
    lift_turn.Done();
    const int lift_back = LiftGoesBack(p);
    auto lift = p.Function("func_lift", {}, {{"lift_ptr", Type::Pointer}, {"lift_model", Type::String}});
    brush_mover(lift);
    lift.Op(OP_ADDRESS, self, p.FieldOf("linear_velocity"), lift.Local(0));
    lift.Op(OP_STOREP_V, p.Vector(0, 0, 40), lift.Local(0));
    lift.Op(OP_ADDRESS, self, p.FieldOf("think_time"), lift.Local(0));
    lift.Op(OP_STOREP_F, p.Float(2), lift.Local(0));  // its clock starts at 0
    lift.Op(OP_ADDRESS, self, p.FieldOf("think"), lift.Local(0));
    lift.Op(OP_STOREP_FNC, lift_turn.Global(), lift.Local(0));
    lift.Op(OP_ADDRESS, self, p.FieldOf("blocked"), lift.Local(0));
    lift.Op(OP_STOREP_FNC, lift_back, lift.Local(0));
    lift.Done();

    // The monster: every tenth of a second it takes a step of 8 toward the first player, and
    // every 3 seconds it makes its sound.
    const int idle_time = p.Field("idle_time", Type::Float);
    auto monster_think = p.Function("monster_think", {},
                                    {{"", Type::Entity}, {"", Type::Pointer}, {"", Type::Float}, {"", Type::Float}});
    {
        auto& f = monster_think;
        const int target = f.Local(0), mptr = f.Local(1), when = f.Local(2), quiet = f.Local(3);
        f.Op(OP_INDIRECT_F, self, idle_time, when);
        f.Op(OP_LT, G_GAME_TIME, when, quiet);
        f.Jump(OP_IF, quiet, "walk");
        f.Call(sound, {self, p.Float(2), p.String("monster/idle.wav"), p.Float(1), p.Float(1)});
        f.Op(OP_ADD_F, G_GAME_TIME, p.Float(3), when);
        f.Op(OP_ADDRESS, self, idle_time, mptr);
        f.Op(OP_STOREP_F, when, mptr);
        f.Label("walk");
        f.Call(find, {world, p.FieldOf("classname"), p.String("player")});
        f.Op(OP_STORE_ENT, G_RETURN_VALUE, target);
        f.Jump(OP_IFNOT, target, "later");
        f.Op(OP_ADDRESS, self, p.FieldOf("enemy_entity"), mptr);
        f.Op(OP_STOREP_ENT, target, mptr);
        f.Op(OP_ADDRESS, self, p.FieldOf("move_goal"), mptr);
        f.Op(OP_STOREP_ENT, target, mptr);
        f.Call(movetogoal, {p.Float(8)});
        f.Label("later");
        f.Op(OP_ADD_F, G_GAME_TIME, p.Float(0.1f), when);
        f.Op(OP_ADDRESS, self, p.FieldOf("think_time"), mptr);
        f.Op(OP_STOREP_F, when, mptr);
        f.Done();
    }
    auto monster = p.Function("monster_wanderer", {}, {{"", Type::Pointer}, {"", Type::Float}});
    {
        auto& f = monster;
        const int mptr = f.Local(0), when = f.Local(1);
        auto store = [&](const char* field, float value) {
            f.Op(OP_ADDRESS, self, p.FieldOf(field), mptr);
            f.Op(OP_STOREP_F, p.Float(value), mptr);
        };
        f.Call(precache_model, {p.String("progs/monster.mdl")});
        store("solid_kind", 3);   // slide box
        store("motion_kind", 4);  // stepping monster
        store("flag_bits", 32);   // a monster
        store("health_value", 50);
        store("yaw_rate", 20);
        f.Op(OP_ADDRESS, self, p.FieldOf("eye_offset"), mptr);
        f.Op(OP_STOREP_V, p.Vector(0, 0, 25), mptr);
        f.Call(setmodel, {self, p.String("progs/monster.mdl")});
        f.Call(setsize, {self, p.Vector(-16, -16, -24), p.Vector(16, 16, 40)});
        f.Call(droptofloor);
        f.Op(OP_ADDRESS, self, p.FieldOf("think"), mptr);
        f.Op(OP_STOREP_FNC, monster_think.Global(), mptr);
        f.Op(OP_ADD_F, G_GAME_TIME, p.Float(1), when);
        f.Op(OP_ADDRESS, self, p.FieldOf("think_time"), mptr);
        f.Op(OP_STOREP_F, when, mptr);
        f.Done();
    }

    // The spark fountain: every tenth of a second a shower of sparks (temporary entity 1) at
    // its place, sent to every client.
    auto sparks_think = p.Function("fx_sparks_think", {}, {{"", Type::Vector}, {"", Type::Pointer}, {"", Type::Float}});
    {
        auto& f = sparks_think;
        const int at = f.Local(0), sptr = f.Local(1), when = f.Local(2);
        f.Op(OP_INDIRECT_V, self, p.FieldOf("position"), at);
        f.Call(put_byte, {p.Float(0), p.Float(23)});  // svc_temp_entity to the broadcast datagram
        f.Call(put_byte, {p.Float(0), p.Float(1)});
        for (int axis = 0; axis < 3; axis++)
            f.Call(put_coord, {p.Float(0), at + axis});
        f.Op(OP_ADD_F, G_GAME_TIME, p.Float(0.1f), when);
        f.Op(OP_ADDRESS, self, p.FieldOf("think_time"), sptr);
        f.Op(OP_STOREP_F, when, sptr);
        f.Done();
    }
    auto sparks = p.Function("fx_sparks", {}, {{"", Type::Pointer}, {"", Type::Float}});
    {
        auto& f = sparks;
        f.Op(OP_ADDRESS, self, p.FieldOf("think"), f.Local(0));
        f.Op(OP_STOREP_FNC, sparks_think.Global(), f.Local(0));
        f.Op(OP_ADD_F, G_GAME_TIME, p.Float(0.5f), f.Local(1));
        f.Op(OP_ADDRESS, self, p.FieldOf("think_time"), f.Local(0));
        f.Op(OP_STOREP_F, f.Local(1), f.Local(0));
        f.Done();
    }

    // put_player: places this_entity at a free spawn point.
    const int free_spot = FreeSpawnSpot(p, find, vlen);
    auto put = p.Function("put_player", {}, {{"spot", Type::Entity}, {"ptr", Type::Pointer}});
    const int spot = put.Local(0), ptr = put.Local(1);
    put.Call(free_spot);
    put.Op(OP_STORE_ENT, G_RETURN_VALUE, spot);

    auto store_f = [&](const char* field, float value) {
        put.Op(OP_ADDRESS, self, p.FieldOf(field), ptr);
        put.Op(OP_STOREP_F, p.Float(value), ptr);
    };
    auto store_v = [&](const char* field, float x, float y, float z) {
        put.Op(OP_ADDRESS, self, p.FieldOf(field), ptr);
        put.Op(OP_STOREP_V, p.Vector(x, y, z), ptr);
    };
    put.Op(OP_ADDRESS, self, p.FieldOf("classname"), ptr);
    put.Op(OP_STOREP_S, p.String("player"), ptr);
    store_f("health_value", 100);
    store_f("solid_kind", 3);        // slide box
    store_f("motion_kind", 3);       // walk
    store_f("flag_bits", 8);         // client
    store_f("damage_mode", 2);
    store_f("fix_view", 1);
    store_v("eye_offset", 0, 0, 22);
    store_v("linear_velocity", 0, 0, 0);
    StartingInventory(put, p, ptr);

    // Angles and origin of the spot (the world's zeros when there is none).
    const int angles = p.Global("spawn_angles", Type::Vector);
    const int origin = p.Global("spawn_origin", Type::Vector);
    put.Op(OP_INDIRECT_V, spot, p.FieldOf("angles"), angles);
    put.Op(OP_INDIRECT_V, spot, p.FieldOf("position"), origin);
    put.Op(OP_ADDRESS, self, p.FieldOf("angles"), ptr);
    put.Op(OP_STOREP_V, angles, ptr);
    put.Op(OP_ADDRESS, self, p.FieldOf("view_angles"), ptr);
    put.Op(OP_STOREP_V, angles, ptr);
    // The player's model, so that the players see each other.
    put.Call(setmodel, {self, p.String("progs/player.mdl")});
    put.Call(setsize, {self, p.Vector(-16, -16, -24), p.Vector(16, 16, 32)});
    put.Call(setorigin, {self, origin});
    put.Done();

    // player_jump: a player on the ground with the jump button down leaves it upward at 270
    // units a second. Run by player_pre, before the physics moves the player.
    auto jump = p.Function("player_jump", {}, {{"word", Type::Float}, {"bit", Type::Float}, {"jptr", Type::Pointer}});
    const int word = jump.Local(0), bit = jump.Local(1), jptr = jump.Local(2);
    jump.Op(OP_INDIRECT_F, self, p.FieldOf("jump_button"), word);
    jump.Jump(OP_IFNOT, word, "done");
    jump.Op(OP_INDIRECT_F, self, p.FieldOf("flag_bits"), word);
    jump.Op(OP_BITAND, word, p.Float(512), bit);  // on the ground
    jump.Jump(OP_IFNOT, bit, "done");
    jump.Op(OP_SUB_F, word, p.Float(512), word);
    jump.Op(OP_ADDRESS, self, p.FieldOf("flag_bits"), jptr);
    jump.Op(OP_STOREP_F, word, jptr);
    jump.Op(OP_INDIRECT_F, self, p.FieldOf("linear_velocity_z"), word);
    jump.Op(OP_ADD_F, word, p.Float(270), word);
    jump.Op(OP_ADDRESS, self, p.FieldOf("linear_velocity_z"), jptr);
    jump.Op(OP_STOREP_F, word, jptr);
    jump.Label("done");
    jump.Done();
    auto pre = p.Entry(G_ON_PLAYER_PRE);
    pre.Call(jump.Global());
    pre.Done();

    // show_badge: the HUD picture gfx/hud_badge.lmp, tagged "badge", 40 pixels in from the
    // right edge and 8 down (placement code 1), on the screen of the entering player.
    const int show_picture_to = p.Builtin("show_picture_to", 108,
        {Type::String, Type::String, Type::Float, Type::Float, Type::Float, Type::Entity});
    auto badge = p.Function("show_badge");
    badge.Call(show_picture_to, {p.String("badge"), p.String("gfx/hud_badge.lmp"), p.Float(40), p.Float(8),
                                 p.Float(1), self});
    badge.Done();

    AddRockets(p, setorigin, setsize, setmodel);
    AddRain(p);

    const int music = PlayMusicOnEnter(p);
    for (int entry : {G_ON_CLIENT_ENTER, G_ON_CLIENT_KILL}) {
        auto f = p.Entry(entry);
        f.Call(put.Global());
        if (entry == G_ON_CLIENT_ENTER) {
            f.Call(badge.Global());
            f.Call(music);
        }
        f.Done();
    }
    RemoveBodyOnLeave(p, setorigin);
    LevelExit(p, setmodel, put_byte);
    p.CompleteEntryPoints();
    return p.Build();
}


}  // namespace kit
