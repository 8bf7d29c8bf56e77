#include "kit/sample_progs.h"

#include "kit/progs.h"
#include "models/model.h"

namespace kit {

Bytes SampleProgs()
{
    ProgramBuilder p;
    const int setorigin = p.Builtin("setorigin", 2, {Type::Entity, Type::Vector});
    const int setsize = p.Builtin("setsize", 4, {Type::Entity, Type::Vector, Type::Vector});
    const int find = p.Builtin("find", 18, {Type::Entity, Type::Field, Type::String});
    const int setmodel = p.Builtin("setmodel", 3, {Type::Entity, Type::String});
    const int precache_model = p.Builtin("precache_model", 20, {Type::String});

    const int self = G_THIS_ENTITY;
    const int world = p.Global("world", Type::Entity);  // always 0

    // The player's model is in every baseline of a client slot.
    auto worldspawn = p.Function("worldspawn");
    worldspawn.Call(precache_model, {p.String("progs/player.mdl")});
    worldspawn.Done();
    p.Function("info_player_start").Done();

    // A door that stays shut: a solid brush entity of its own submodel.
    auto door = p.Function("func_door", {}, {{"door_ptr", Type::Pointer}, {"door_model", Type::String}});
    door.Op(OP_ADDRESS, self, p.FieldOf("solid_kind"), door.Local(0));
    door.Op(OP_STOREP_F, p.Float(4), door.Local(0));  // brush model
    door.Op(OP_ADDRESS, self, p.FieldOf("motion_kind"), door.Local(0));
    door.Op(OP_STOREP_F, p.Float(7), door.Local(0));  // pusher
    door.Op(OP_INDIRECT_S, self, p.FieldOf("model_path"), door.Local(1));
    door.Call(setmodel, {self, door.Local(1)});
    door.Done();

    // put_player: places this_entity at the spawn point.
    auto put = p.Function("put_player", {}, {{"spot", Type::Entity}, {"ptr", Type::Pointer}});
    const int spot = put.Local(0), ptr = put.Local(1);
    put.Call(find, {world, p.FieldOf("classname"), p.String("info_player_start")});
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

    // Angles and origin of the spot (the world's zeros when there is none).
    const int angles = p.Global("spawn_angles", Type::Vector);
    const int origin = p.Global("spawn_origin", Type::Vector);
    put.Op(OP_INDIRECT_V, spot, p.FieldOf("angles"), angles);
    put.Op(OP_INDIRECT_V, spot, p.FieldOf("position"), origin);
    put.Op(OP_ADDRESS, self, p.FieldOf("angles"), ptr);
    put.Op(OP_STOREP_V, angles, ptr);
    put.Op(OP_ADDRESS, self, p.FieldOf("view_angles"), ptr);
    put.Op(OP_STOREP_V, angles, ptr);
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

    for (int entry : {G_ON_CLIENT_ENTER, G_ON_CLIENT_KILL}) {
        auto f = p.Entry(entry);
        f.Call(put.Global());
        f.Done();
    }
    p.CompleteEntryPoints();
    return p.Build();
}


}  // namespace kit
