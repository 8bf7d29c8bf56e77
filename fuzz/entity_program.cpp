/*
 * Assembles a small program image in a builder: fields first, then globals, then two functions
 * that are declared and closed at once, before CompleteEntryPoints and Build turn it all into the
 * returned bytes.
 */
#include "fuzz/entity_program.h"

#include "kit/progs.h"

namespace fuzz {

kit::Bytes EntityProgram()
{
    using kit::Type;
    kit::ProgramBuilder p;
    p.Field("light_lev", Type::Float);
    p.Field("owner_name", Type::String);
    p.Field("th_pain", Type::Function);
    p.Field("goal_field", Type::Field);
    p.Field("spot", Type::Vector);
    p.Field("enemy_ref", Type::Entity);
    p.OptionalField("alpha");
    p.GlobalFloat("total", 0);
    p.GlobalString("motd", "");
    p.GlobalVector("gravity_dir", 0, 0, -1);
    p.Global("hero", Type::Entity);
    p.Global("hook", Type::Function);
    p.Global("which_field", Type::Field);
    p.Function("monster_think").Done();
    p.Function("info_player_start").Done();
    p.CompleteEntryPoints();
    return p.Build();
}

}  // namespace fuzz
