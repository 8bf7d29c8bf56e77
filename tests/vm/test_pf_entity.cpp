// The builtins that place, size, model, make, remove and find entities, and the precache
// builtins, run by the interpreter from small programs.
#include <string>

#include "core/filesys.h"
#include "core/memory.h"
#include "models/model.h"
#include "render/render.h"
#include "server/world.h"
#include "support/fatal.h"
#include "vm_fixture.h"

using kit::Type;

namespace {

// Small program functions wrap one builtin each, so the calls pass through the interpreter as they
// would in game logic. A test writes the arguments into globals, runs the wrapper by name, then
// reads the result from another global, the entity's fields or the server's lists. SetUp prepares
// an empty model registry, a fresh world and precache lists that hold just the empty name;
// TearDown clears the server state again. The model and sound lists grow as names are registered,
// so the order of the precache calls within a test matters.
class EntityBuiltinsTest : public VmTest {
protected:
    // Globals the test sets before it runs a function of the program, and reads after.
    int mins = 0, maxs = 0, where = 0, name = 0, target = 0, start = 0, text = 0, field = 0;
    // The wrappers copy return values here: result takes the text from a precache call, made takes
    // the entity from spawn or find. The third, touched, counts how often the trigger's touch
    // function ran.
    int result = 0, made = 0, touched = 0;

    void SetUp() override
    {
        VmTest::SetUp();
        // The registry is global, so models left by an earlier test would otherwise count as known
        // here.
        memset(static_cast<void*>(mod_slots), 0, sizeof mod_slots);
        mod_numknown = 0;
        com_search_list = nullptr;  // no game files: only built-in models load

        kit::ProgramBuilder p;
        // The number is the builtin's place in the engine's table; the name is just what this
        // program calls it.
        const int setorigin = p.Builtin("setorigin", 2, {Type::Entity, Type::Vector});
        const int setmodel = p.Builtin("setmodel", 3, {Type::Entity, Type::String});
        const int setsize = p.Builtin("setsize", 4, {Type::Entity, Type::Vector, Type::Vector});
        const int spawn = p.Builtin("spawn", 14);
        const int remove = p.Builtin("remove", 15, {Type::Entity});
        const int find = p.Builtin("find", 18, {Type::Entity, Type::Field, Type::String});
        mins = p.Global("mins", Type::Vector);
        maxs = p.Global("maxs", Type::Vector);
        where = p.Global("where", Type::Vector);
        name = p.Global("name", Type::String);
        target = p.Global("target", Type::Entity);
        start = p.Global("start", Type::Entity);
        text = p.Global("text", Type::String);
        field = p.Global("which_field", Type::Field);
        result = p.Global("result", Type::String);
        made = p.Global("made", Type::Entity);
        touched = p.GlobalFloat("touched", 0);
        const int self = kit::G_THIS_ENTITY;

        // The wrappers take no arguments themselves. They read globals, which is why a test must
        // fill those in before it runs one.
        auto b = p.Function("box");
        b.Call(setsize, {self, mins, maxs});
        b.Done();
        auto o = p.Function("origin");
        o.Call(setorigin, {self, where});
        o.Done();
        auto m = p.Function("model");
        m.Call(setmodel, {self, name});
        m.Done();
        auto f = p.Function("spawn_one");
        f.Call(spawn);
        // Saves the entity from the return slot in a global that the test can read after the run.
        f.Op(kit::OP_STORE_ENT, kit::G_RETURN_VALUE, made);
        f.Done();
        auto r = p.Function("remove_it");
        r.Call(remove, {target});
        r.Done();
        auto g = p.Function("find_it");
        // The field is fixed to classname here. The wrapper find_field below takes it from a
        // global instead, so a test can pass a bad number.
        g.Call(find, {start, p.FieldOf("classname"), text});
        g.Op(kit::OP_STORE_ENT, kit::G_RETURN_VALUE, made);
        g.Done();
        auto h = p.Function("find_field");
        h.Call(find, {start, field, text});
        h.Done();
        // Every precache slot: the function named after the number stores the result.
        for (int number : {19, 20, 68, 75, 76, 77}) {
            // Numbers that share one engine function still get a wrapper each, so both table
            // entries are exercised.
            const int builtin = p.Builtin("precache" + std::to_string(number), number, {Type::String});
            auto c = p.Function("call" + std::to_string(number));
            c.Call(builtin, {name});
            c.Op(kit::OP_STORE_S, kit::G_RETURN_VALUE, result);
            c.Done();
        }
        auto t = p.Function("count_touch");
        // Adds 1 to the counter on each run, so a value of 0 proves that no touch took place.
        t.Op(kit::OP_ADD_F, touched, p.Float(1), touched);
        t.Done();
        p.CompleteEntryPoints();
        Load(p.Build());

        SV_ResetWorld();
        // What the spawn puts into entry 0 of both lists before game logic runs.
        char* empty = (char*)Hunk_AllocName(1, "empty");
        server_state.model_names[0] = empty;
        server_state.sound_names[0] = empty;
        server_state.load_state = 0;
    }
    void TearDown() override
    {
        // The lists point into the level's memory and the flame setting is global, so both are put
        // back before the next test.
        server_state = ServerState{};
        gl_particle_fire.value = 0;
        VmTest::TearDown();
    }

    // A text of the level for the program.
    static int32_t Text(const std::string& s)
    {
        // The extra byte holds the closing zero. The copy lives in the level's memory, so the
        // number returned is good until another program is loaded.
        char* copy = (char*)Hunk_AllocName((int)s.size() + 1, "text");
        memcpy(copy, s.c_str(), s.size() + 1);
        return PR_SetString(copy);
    }
    // A vector takes three words in a row, so word is the place of its x.
    void SetVector(int word, float x, float y, float z)
    {
        SetF(word, x);
        SetF(word + 1, y);
        SetF(word + 2, z);
    }
    // Runs a function of the program for this entity.
    void RunFor(Edict* ed, const char* function)
    {
        // Sets the entity that the wrappers pass as their first argument; box, origin and model
        // all read it.
        SetI(kit::G_THIS_ENTITY, ED_Ref(ed));
        Run(function);
    }
    void Precache(int number, const std::string& s)
    {
        SetI(name, Text(s));
        Run(("call" + std::to_string(number)).c_str());
    }
    // A model the registry holds as loaded, so that no file is read for it.
    static void Preload(const char* model)
    {
        // This fills the engine's registry and not the server's list, so a test must still
        // precache the name before an entity can use it.
        Model* m = Mod_FindSlot(model);
        m->type = MOD_SPRITE;
        m->needs_load = 0;
    }
    static int Count(const char* const* list, int size)
    {
        // Stops at the first empty entry. Entry 0 counts too, so a list with one registered name
        // gives 2.
        int n = 0;
        while (n < size && list[n])
            n++;
        return n;
    }
};

}  // namespace

TEST_F(EntityBuiltinsTest, TableSlots)
{
    // Three pairs of numbers lead to the same function: 19 and 76 for sounds, 20 and 75 for
    // models, 68 and 77 for the form that does nothing.
    struct Slot {
        int number;
        BuiltinFunction f;
    } slots[] = {
        {2, PF_SetEntityOrigin}, {3, PF_SetEntityModel},   {4, PF_SetEntityBox},   {14, PF_NewEntity},
        {15, PF_FreeEntity},     {18, PF_Find},            {19, PF_precache_sound}, {20, PF_precache_model},
        {68, PF_PrecacheFileNoOp}, {75, PF_precache_model}, {76, PF_precache_sound}, {77, PF_PrecacheFileNoOp},
    };
    for (const Slot& s : slots)
        EXPECT_EQ(BuiltinTable[s.number], s.f) << s.number;
}

TEST_F(EntityBuiltinsTest, BoxesAndBackwardsBoxes)
{
    Edict* ed = ED_Alloc();
    ED_Vars(ed)->solid_kind = SOLID_BOX;
    // Equal corners are allowed and give a box of size zero. One bad axis is enough for a refusal:
    // in the last row x and y are in order, but z runs from 5 to 4.
    struct Case {
        float min[3], max[3];
        bool ok;
    } cases[] = {
        {{-16, -16, -24}, {16, 16, 32}, true},
        {{0, 0, 0}, {0, 0, 0}, true},
        {{1, 0, 0}, {0, 0, 0}, false},
        {{0, 0, 5}, {8, 8, 4}, false},
    };
    for (const Case& c : cases) {
        SetVector(mins, c.min[0], c.min[1], c.min[2]);
        SetVector(maxs, c.max[0], c.max[1], c.max[2]);
        // Takes the entity out of the world first, so the link check at the end of the loop can be
        // met just by the call under test.
        SV_AreaUnlink(ed);
        if (!c.ok) {
            EXPECT_PROGRAM_ERROR(RunFor(ed, "box"), "backwards mins/maxs");
            continue;
        }
        RunFor(ed, "box");
        const EntityFields* v = ED_Vars(ed);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(v->box_min[i], c.min[i]);
            EXPECT_EQ(v->box_max[i], c.max[i]);
            // For the first row this is 16 - -16 = 32 across and 32 - -24 = 56 in height.
            EXPECT_EQ(v->box_size[i], c.max[i] - c.min[i]);
        }
        EXPECT_NE(ed->area_link.prev, nullptr);
    }
}

TEST_F(EntityBuiltinsTest, OriginLinksWithoutTouchingTriggers)
{
    Edict* trigger = ED_Alloc();
    EntityFields* t = ED_Vars(trigger);
    t->solid_kind = SOLID_TOUCH;
    // The field holds the function's number, not a pointer to it.
    t->touch = PR_FunctionNumber(PR_FunctionByName("count_touch"));
    for (int i = 0; i < 3; i++) {
        t->box_min[i] = -32;
        t->box_max[i] = 32;
    }
    // Linked after the box is set, because linking works out the absolute box from the fields as
    // they are then.
    SV_AreaLink(trigger, 0);

    Edict* ed = ED_Alloc();
    EntityFields* v = ED_Vars(ed);
    v->solid_kind = SOLID_SLIDE;
    // This point lies inside the trigger's box, which runs from -32 to 32 on each axis, so a touch
    // would happen here if the builtin looked for one.
    SetVector(where, 4, 5, 6);
    RunFor(ed, "origin");
    EXPECT_EQ(v->position[0], 4);
    EXPECT_EQ(v->position[2], 6);
    // The entity's own box is zero, so its lower edge would be at y = 5; linking widens the
    // absolute box by 1, which gives 4.
    EXPECT_EQ(v->abs_box_min[1], 5 - 1);  // linked: the absolute box follows
    EXPECT_NE(ed->area_link.prev, nullptr);
    EXPECT_EQ(F(touched), 0);
}

TEST_F(EntityBuiltinsTest, ModelsComeFromTheList)
{
    Edict* ed = ED_Alloc();
    ED_Vars(ed)->solid_kind = SOLID_BOX;
    SetI(name, Text("progs/fx_bolt.mdl"));
    EXPECT_PROGRAM_ERROR(RunFor(ed, "model"), "no precache: progs/fx_bolt.mdl\n");

    // A registered name with a loaded model takes the model's bounds.
    Precache(20, "progs/fx_bolt.mdl");
    // Entry 0 is the empty name, so the first model registered is number 1.
    Model* bolt = server_state.models[1];
    ASSERT_NE(bolt, nullptr);
    // Distinct values written into the loaded model, so the entity's box can be traced back to it.
    bolt->mins[0] = -3;
    bolt->maxs[2] = 7;
    // A new copy of the name at another address. The model_path check below can then tell the
    // list's text from the argument.
    SetI(name, Text("progs/fx_bolt.mdl"));
    RunFor(ed, "model");
    const EntityFields* v = ED_Vars(ed);
    EXPECT_EQ(v->model_number, 1);
    EXPECT_EQ(v->model_path, PR_SetString(server_state.model_names[1]));  // the list's own text
    EXPECT_EQ(v->box_min[0], -3);
    EXPECT_EQ(v->box_max[2], 7);

    // An entry without a loaded model gives a zero box; the empty name is entry 0.
    server_state.models[1] = nullptr;
    // The name is still in the list, so this is no error; with no model behind the entry there are
    // no bounds to copy.
    RunFor(ed, "model");
    EXPECT_EQ(v->box_min[0], 0);
    EXPECT_EQ(v->box_max[2], 0);
    // The empty name is found like the others, at entry 0, so an entity can be given no model.
    SetI(name, Text(""));
    RunFor(ed, "model");
    EXPECT_EQ(v->model_number, 0);
    EXPECT_EQ(PR_GetString(v->model_path), std::string(""));
}

TEST_F(EntityBuiltinsTest, ParticleFireReplacesFlamesThatHaveAFireModel)
{
    // All five count as loaded, so the test is about which name is chosen and needs no files.
    for (const char* m : {"progs/flame.mdl", "progs/flame2.mdl", "progs/flame3.mdl", "progs/fire.mdl", "progs/fire2.mdl"})
        Preload(m);
    Edict* ed = ED_Alloc();
    gl_particle_fire.value = 1;
    // Without the fire model registered, a flame is itself.
    Precache(20, "progs/flame.mdl");
    // The fire model is not in the list yet, so even with the setting on there is nothing to stand
    // in for the flame.
    EXPECT_STREQ(server_state.model_names[1], "progs/flame.mdl");
    // Registered, it stands in for the flames registered and set later.
    Precache(20, "progs/fire.mdl");
    Precache(20, "progs/fire2.mdl");
    Precache(20, "progs/flame3.mdl");
    // The four are the empty name, flame, fire and fire2. Registering flame3 turned into fire2,
    // which was there already, so the list did not grow.
    EXPECT_EQ(Count(server_state.model_names, SV_MAX_MODELS), 4);
    // This flame has an entry of its own from before the fire model came, yet setting it now gives
    // the fire model.
    SetI(name, Text("progs/flame.mdl"));
    RunFor(ed, "model");
    EXPECT_EQ(PR_GetString(ED_Vars(ed)->model_path), std::string("progs/fire.mdl"));
    // Both of these flames share fire2, although neither of them is in the list under its own
    // name.
    for (const char* flame : {"progs/flame2.mdl", "progs/flame3.mdl"}) {
        SetI(name, Text(flame));
        RunFor(ed, "model");
        EXPECT_EQ(PR_GetString(ED_Vars(ed)->model_path), std::string("progs/fire2.mdl")) << flame;
    }
    // Off, a flame is only itself.
    gl_particle_fire.value = 0;
    // With the setting off the name is looked up as it stands, and flame2 was not registered under
    // its own name, so the call fails.
    SetI(name, Text("progs/flame2.mdl"));
    EXPECT_PROGRAM_ERROR(RunFor(ed, "model"), "no precache: progs/flame2.mdl\n");
    // Now registered as itself, flame3 becomes the fifth entry.
    Precache(20, "progs/flame3.mdl");
    EXPECT_EQ(Count(server_state.model_names, SV_MAX_MODELS), 5);
}

TEST_F(EntityBuiltinsTest, PrecacheRegistersEachNameOnceAndReturnsIt)
{
    for (int number : {20, 75}) {
        SCOPED_TRACE(number);
        // Clears the entry left by the previous number, so both numbers start from a list with
        // just the empty name.
        server_state.model_names[1] = nullptr;
        const int32_t arg = Text("progs/fx_star.mdl");
        SetI(name, arg);
        Run(("call" + std::to_string(number)).c_str());
        // The program gets back the very text number it passed in, not the number of the list's
        // entry.
        EXPECT_EQ(I(result), arg);
        // The second call finds the name and adds nothing, so the count stays at 2: the empty name
        // and this one.
        Run(("call" + std::to_string(number)).c_str());
        EXPECT_EQ(Count(server_state.model_names, SV_MAX_MODELS), 2);
        EXPECT_EQ(server_state.models[1], Mod_FindSlot("progs/fx_star.mdl"));
        EXPECT_EQ(server_state.models[1]->needs_load, 0);  // loaded at once
    }
    for (int number : {19, 76}) {
        SCOPED_TRACE(number);
        // As with the models, the second number must not find the name that the first one
        // registered.
        server_state.sound_names[1] = nullptr;
        const int32_t arg = Text("misc/bell.wav");
        SetI(name, arg);
        Run(("call" + std::to_string(number)).c_str());
        Run(("call" + std::to_string(number)).c_str());
        EXPECT_EQ(I(result), arg);
        EXPECT_EQ(Count(server_state.sound_names, SV_MAX_SOUNDS), 2);
        EXPECT_STREQ(server_state.sound_names[1], "misc/bell.wav");
    }
    // The no-op form only hands its argument back.
    for (int number : {68, 77}) {
        const int32_t arg = Text("maps/other.bsp");
        SetI(name, arg);
        Run(("call" + std::to_string(number)).c_str());
        EXPECT_EQ(I(result), arg) << number;
    }
    // Still the counts from the loops above, so the no-op form registered nothing.
    EXPECT_EQ(Count(server_state.model_names, SV_MAX_MODELS), 2);
    EXPECT_EQ(Count(server_state.sound_names, SV_MAX_SOUNDS), 2);
}

TEST_F(EntityBuiltinsTest, PrecacheRefusesBadNamesAndLateCalls)
{
    // The first byte decides. Refused here are the zero of an empty text, the space (32), the tab
    // (9), 31 and 0x80, which is -128 where char is signed.
    for (const char* bad : {"", " lead", "\tx", "\x80high", "\x1f"}) {
        EXPECT_PROGRAM_ERROR(Precache(20, bad), "Bad string");
        EXPECT_PROGRAM_ERROR(Precache(19, bad), "Bad string");
    }
    Precache(19, "!first.wav");  // 33: the first character that passes
    EXPECT_EQ(Count(server_state.sound_names, SV_MAX_SOUNDS), 2);
    // Just the empty name is there: none of the refused names got into the list.
    EXPECT_EQ(Count(server_state.model_names, SV_MAX_MODELS), 1);

    // Stands for a level that has finished spawning. From then on the four registering numbers are
    // refused whatever the name is.
    server_state.load_state = 1;
    for (int number : {19, 20, 75, 76})
        EXPECT_PROGRAM_ERROR(Precache(number, "progs/fx_late.mdl"),
                             "PF_Precache_*: Precache can only be done in spawn functions");
    // The no-op form is allowed at any time.
    Precache(68, "late.txt");
}

TEST_F(EntityBuiltinsTest, PrecacheOverflowsAt256Names)
{
    // Entry 0 is taken, so the numbers 1 to 255 fill the list to exactly 256. The model limit also
    // drives the sound names, whose list is full at the same count.
    for (int i = 1; i < SV_MAX_MODELS; i++) {
        Precache(20, "progs/fx_" + std::to_string(i) + ".mdl");
        Precache(19, "s" + std::to_string(i) + ".wav");
    }
    EXPECT_EQ(Count(server_state.model_names, SV_MAX_MODELS), 256);
    // A name already there is still fine; a new one is not.
    Precache(20, "progs/fx_255.mdl");
    // The lookup comes before the check for room: 255 is found in the full list, while 256 would
    // need a new entry.
    EXPECT_PROGRAM_ERROR(Precache(20, "progs/fx_256.mdl"), "PF_precache_model: overflow");
    Precache(19, "s1.wav");
    EXPECT_PROGRAM_ERROR(Precache(19, "s256.wav"), "PF_precache_sound: overflow");
}

TEST_F(EntityBuiltinsTest, ModelThatMustExistIsFatalWhenMissing)
{
    SetI(name, Text("progs/missing.mdl"));
    // The model is loaded during the precache call itself, so a missing file ends in a fatal error
    // there and not when an entity first uses it.
    EXPECT_FATAL(Run("call20"), "Mod_NumForName: progs/missing.mdl not found");
}

TEST_F(EntityBuiltinsTest, NewAndRemovedEntities)
{
    const int count = server_state.edict_count;
    Run("spawn_one");
    Edict* ed = ED_TryRef(I(made));
    ASSERT_NE(ed, nullptr);
    // No slot is free at this point, so the new entity takes the next number, which equals the old
    // count.
    EXPECT_EQ(NUM_FOR_EDICT(ed), count);
    EXPECT_EQ(server_state.edict_count, count + 1);
    EXPECT_FALSE(ed->is_free);

    SetI(target, ED_Ref(ed));
    Run("remove_it");
    EXPECT_TRUE(ed->is_free);

    // The world stays; the program ends with a server error.
    SetI(target, 0);
    ConsoleCapture capture;
    EXPECT_HOST_ERROR(Run("remove_it"), "Program error");
    const std::string out = capture.Text();
    // The message after the function's name is empty, hence the two line ends in a row.
    EXPECT_NE(out.find("Tries to remove world!\n======SERVER ERROR in remove_it:\n\n"), std::string::npos) << out;
    EXPECT_FALSE(server_state.edicts->is_free);
}

TEST_F(EntityBuiltinsTest, FindMatchesTextFieldsExactly)
{
    const char* classes[] = {"door", "Door", "door", "lamp", "door"};
    Edict* eds[5];
    for (int i = 0; i < 5; i++) {
        eds[i] = ED_Alloc();
        ED_Vars(eds[i])->classname = Text(classes[i]);
    }
    // This is the second of the three usable doors, so a search that starts at the first one must
    // go on to the last.
    ED_Release(eds[2]);  // a free edict is never found

    // The search starts after the from entity, so a call that passes the last match on moves
    // forward; a null from means starting at the world. Case counts, and a part of a name such as
    // "doo" is no match.
    struct Case {
        Edict* from;
        const char* text;
        Edict* found;  // null: the world
    } cases[] = {
        {nullptr, "door", eds[0]}, {eds[0], "door", eds[4]}, {eds[4], "door", nullptr},
        {nullptr, "Door", eds[1]}, {nullptr, "DOOR", nullptr}, {nullptr, "lamp", eds[3]},
        {nullptr, "", EDICT_NUM(1)},  // the client slot's edict has no class: the empty text
        {nullptr, "doo", nullptr},
    };
    for (const Case& c : cases) {
        SetI(start, c.from ? ED_Ref(c.from) : 0);
        SetI(text, Text(c.text));
        // A value that is neither the world nor an entity made here, so a find that stored nothing
        // would show.
        SetI(made, -1);
        Run("find_it");
        EXPECT_EQ(I(made), c.found ? ED_Ref(c.found) : 0) << c.text;
    }

    // A text number far outside the program's texts must give an error instead of a read from that
    // place.
    SetI(text, INT32_MAX);
    EXPECT_PROGRAM_ERROR(Run("find_it"), "PF_Find: bad search string");
    // A good text again, so that the bad field is what stops the next call.
    SetI(text, Text("door"));
    SetI(field, 100000);
    EXPECT_PROGRAM_ERROR(Run("find_field"), "PF_Find: bad field 100000");
}
