/*
 * Builds a game-logic program in memory piece by piece and then lays it out as one byte image. The
 * constructor seeds the placeholder records and the engine's fixed globals and fields; later calls
 * append to shared tables of global words, definitions, functions, statements and strings, and the
 * sizes of those tables serve as the next free index. Names are resolved at once through maps, but
 * jumps are kept as fixups until Build, which patches a copy of the statements and writes the
 * sections out. The order of calls shows in the file: words, strings and function numbers follow
 * it, and one function's statements have to be finished before another's begin. The functions at
 * the end work on finished bytes and find records through the offsets in the file's own header.
 */
#include "kit/progs.h"

#include <cstring>
#include <stdexcept>

namespace kit {

namespace {

using T = Type;

// Being noreturn, this lets callers use an iterator straight after their check, and lets
// OptionalField end without a return value.
[[noreturn]] void Fail(const std::string& what)
{
    throw std::logic_error("ProgramBuilder: " + what);
}

// The index of a suffix is also the word offset of that component: _x is +0, _y is +1, _z is +2.
const char* const kAxes[3] = {"_x", "_y", "_z"};

int WordsOf(Type t) { return t == Type::Vector ? 3 : 1; }

// Gives the raw bit pattern, not a converted number: 1.0f becomes 0x3F800000. The memcpy avoids
// the undefined behaviour of reading a float through an int pointer.
int32_t FloatBits(float v)
{
    int32_t i;
    std::memcpy(&i, &v, 4);
    return i;
}

// Rejects a value outside -32768..32767 instead of letting the cast wrap it to a different word
// number. Alloc keeps its word numbers within the same upper limit.
int16_t Operand(int v)
{
    if (v < INT16_MIN || v > INT16_MAX)
        Fail("operand " + std::to_string(v) + " does not fit 16 bits");
    return static_cast<int16_t>(v);
}

int32_t ReadI32(const Bytes& b, size_t at)
{
    uint32_t u = 0;
    // Each byte is widened to unsigned before the shift, since shifting a byte of 0x80 or more by
    // 24 as a plain int would run into the sign bit. The result does not depend on the byte order
    // of the host.
    for (int i = 0; i < 4; i++)
        u |= static_cast<uint32_t>(b.at(at + i)) << (8 * i);
    return static_cast<int32_t>(u);
}

void PatchI16(Bytes& b, size_t at, int v)
{
    // There is no range check here, unlike Operand: the value is taken modulo 65536, so -1 is
    // stored as FF FF and 65535 gives the same bytes. That lets one helper serve both unsigned
    // opcodes and signed operands.
    uint16_t u = static_cast<uint16_t>(v);
    b.at(at) = static_cast<uint8_t>(u & 0xFF);
    b.at(at + 1) = static_cast<uint8_t>(u >> 8);
}

// Relies on the hook words being consecutive, 83 to 91. CompleteEntryPoints walks the same range.
bool IsEntryWord(int word) { return word >= G_ON_FRAME_START && word <= G_ON_CHANGE_PARMS; }

}  // namespace

// The words here have to agree with the GlobalWord constants, because definitions come from this
// table while emitted code uses the constants. A vector covers three words, so param7 at 25 runs
// to 27 and this_entity follows at 28. Entry also depends on the hook names starting with a
// three-character prefix.
const std::vector<FixedDef>& FixedGlobals()
{
    static const std::vector<FixedDef> table = {
        {"return_value", T::Vector, 1},
        {"param0", T::Vector, 4},
        {"param1", T::Vector, 7},
        {"param2", T::Vector, 10},
        {"param3", T::Vector, 13},
        {"param4", T::Vector, 16},
        {"param5", T::Vector, 19},
        {"param6", T::Vector, 22},
        {"param7", T::Vector, 25},
        {"this_entity", T::Entity, 28},
        {"other_entity", T::Entity, 29},
        {"game_time", T::Float, 31},
        {"frame_interval", T::Float, 32},
        {"retouch_count", T::Float, 33},
        {"map_name", T::String, 34},
        {"deathmatch_mode", T::Float, 35},
        {"coop_mode", T::Float, 36},
        {"server_flag_bits", T::Float, 38},
        {"secrets_total", T::Float, 39},
        {"monsters_total", T::Float, 40},
        {"secrets_found", T::Float, 41},
        {"monsters_killed", T::Float, 42},
        {"level_parm1", T::Float, 43},
        {"level_parm2", T::Float, 44},
        {"level_parm3", T::Float, 45},
        {"level_parm4", T::Float, 46},
        {"level_parm5", T::Float, 47},
        {"level_parm6", T::Float, 48},
        {"level_parm7", T::Float, 49},
        {"level_parm8", T::Float, 50},
        {"level_parm9", T::Float, 51},
        {"level_parm10", T::Float, 52},
        {"level_parm11", T::Float, 53},
        {"level_parm12", T::Float, 54},
        {"level_parm13", T::Float, 55},
        {"level_parm14", T::Float, 56},
        {"level_parm15", T::Float, 57},
        {"level_parm16", T::Float, 58},
        {"dir_forward", T::Vector, 59},
        {"dir_up", T::Vector, 62},
        {"dir_right", T::Vector, 65},
        {"tr_all_solid", T::Float, 68},
        {"tr_start_solid", T::Float, 69},
        {"tr_fraction", T::Float, 70},
        {"tr_end", T::Vector, 71},
        {"tr_normal", T::Vector, 74},
        {"tr_plane_distance", T::Float, 77},
        {"tr_entity", T::Entity, 78},
        {"tr_in_open", T::Float, 79},
        {"tr_in_water", T::Float, 80},
        {"message_target", T::Entity, 81},
        {"on_frame_start", T::Function, 83},
        {"on_player_pre", T::Function, 84},
        {"on_player_post", T::Function, 85},
        {"on_client_kill", T::Function, 86},
        {"on_client_connect", T::Function, 87},
        {"on_client_enter", T::Function, 88},
        {"on_client_leave", T::Function, 89},
        {"on_new_parms", T::Function, 90},
        {"on_change_parms", T::Function, 91},
    };
    return table;
}

// Words skipped here, such as 61 and 102-109, get no definition but still count as field space,
// because field_words_ starts at kFixedFieldWords. The last row, word 111, has to stay below that
// constant or added fields would overlap it.
const std::vector<FixedDef>& FixedFields()
{
    static const std::vector<FixedDef> table = {
        {"model_number", T::Float, 0},
        {"abs_box_min", T::Vector, 1},
        {"abs_box_max", T::Vector, 4},
        {"mover_time", T::Float, 7},
        {"motion_kind", T::Float, 8},
        {"solid_kind", T::Float, 9},
        {"position", T::Vector, 10},
        {"prior_position", T::Vector, 13},
        {"linear_velocity", T::Vector, 16},
        {"angles", T::Vector, 19},
        {"spin_velocity", T::Vector, 22},
        {"view_kick", T::Vector, 25},
        {"classname", T::String, 28},
        {"model_path", T::String, 29},
        {"anim_frame", T::Float, 30},
        {"skin_number", T::Float, 31},
        {"effect_bits", T::Float, 32},
        {"box_min", T::Vector, 33},
        {"box_max", T::Vector, 36},
        {"box_size", T::Vector, 39},
        {"touch", T::Function, 42},
        {"use", T::Function, 43},
        {"think", T::Function, 44},
        {"blocked", T::Function, 45},
        {"think_time", T::Float, 46},
        {"standing_on", T::Entity, 47},
        {"health_value", T::Float, 48},
        {"score_count", T::Float, 49},
        {"weapon_code", T::Float, 50},
        {"weapon_model_path", T::String, 51},
        {"weapon_anim_frame", T::Float, 52},
        {"ammo_in_use", T::Float, 53},
        {"ammo_count1", T::Float, 54},
        {"ammo_count2", T::Float, 55},
        {"ammo_count3", T::Float, 56},
        {"ammo_count4", T::Float, 57},
        {"item_bits", T::Float, 58},
        {"damage_mode", T::Float, 59},
        {"chain_link", T::Entity, 60},
        {"eye_offset", T::Vector, 62},
        {"attack_button", T::Float, 65},
        {"jump_button", T::Float, 67},
        {"impulse_code", T::Float, 68},
        {"fix_view", T::Float, 69},
        {"view_angles", T::Vector, 70},
        {"ideal_pitch_angle", T::Float, 73},
        {"player_name", T::String, 74},
        {"enemy_entity", T::Entity, 75},
        {"flag_bits", T::Float, 76},
        {"colour_map", T::Float, 77},
        {"team_number", T::Float, 78},
        {"teleport_until", T::Float, 80},
        {"armour_points", T::Float, 82},
        {"water_depth", T::Float, 83},
        {"water_kind", T::Float, 84},
        {"yaw_target", T::Float, 85},
        {"yaw_rate", T::Float, 86},
        {"follow_entity", T::Entity, 87},
        {"move_goal", T::Entity, 88},
        {"spawn_bits", T::Float, 89},
        {"damage_taken", T::Float, 92},
        {"damage_absorbed", T::Float, 93},
        {"damage_source", T::Entity, 94},
        {"owner_entity", T::Entity, 95},
        {"move_direction", T::Vector, 96},
        {"message_text", T::String, 99},
        {"sound_number", T::Float, 100},
        {"noise_path", T::String, 101},
        {"vanish_code", T::Float, 110},
        {"pull_factor", T::Float, 111},
    };
    return table;
}

// The -1 is not used as a word: OptionalField takes just the type from the row and lets Field
// assign the next free word.
const std::vector<FixedDef>& OptionalFields()
{
    static const std::vector<FixedDef> table = {
        {"chat_time", T::Float, -1},
        {"target1", T::Entity, -1},
        {"target2", T::Entity, -1},
        {"target3", T::Entity, -1},
        {"target4", T::Entity, -1},
        {"target5", T::Entity, -1},
        {"button3", T::Float, -1},
        {"button4", T::Float, -1},
        {"button5", T::Float, -1},
        {"button6", T::Float, -1},
        {"button7", T::Float, -1},
        {"button8", T::Float, -1},
        {"ammo_shells1", T::Float, -1},
        {"ammo_nails1", T::Float, -1},
        {"ammo_lava_nails", T::Float, -1},
        {"ammo_rockets1", T::Float, -1},
        {"ammo_multi_rockets", T::Float, -1},
        {"ammo_cells1", T::Float, -1},
        {"ammo_plasma", T::Float, -1},
        {"nodrawtoclient", T::Entity, -1},
        {"drawonlytoclient", T::Entity, -1},
        {"alpha", T::Float, -1},
        {"renderamt", T::Float, -1},
        {"scale", T::Float, -1},
        {"glow_size", T::Float, -1},
        {"glow_red", T::Float, -1},
        {"glow_green", T::Float, -1},
        {"glow_blue", T::Float, -1},
        {"items2", T::Float, -1},
        {"gravity", T::Float, -1},
        {"gravityorg", T::Vector, -1},
        {"autoanimagic", T::Float, -1},
        {"autoanimagic_lowframe", T::Float, -1},
        {"targetname", T::String, -1},
        {"th_die", T::Function, -1},
    };
    return table;
}

// ---------------------------------------------------------------------------------------------

ProgramBuilder::ProgramBuilder()
{
    // This first NUL is what a name offset of 0 points at, so the zeroed placeholder definitions
    // below have a valid name. The source file name then lands at offset 1.
    strings_.push_back('\0');
    string_offsets_[""] = 0;
    file_name_ = StringOffset("kit.kc");

    // Filling index 0 of these tables makes real functions start at 1. Entry and
    // CompleteEntryPoints depend on that, since they read 0 as "no function".
    statements_.push_back({OP_DONE, 0, 0, 0});
    functions_.emplace_back();
    global_defs_.push_back({0, 0, 0});
    field_defs_.push_back({0, 0, 0});

    // The fixed words must exist before any field is defined, because DefineField appends its
    // globals behind them. The first field, model_number, therefore gets its field global at word
    // 92.
    words_.assign(G_FIXED_COUNT, 0);
    for (const FixedDef& g : FixedGlobals()) {
        // The range covers words 38 to 58: the flag bits, the four counters and the sixteen level
        // parameters. Words 35 and 36 are tested separately because the undefined word 37 lies
        // between them and the range.
        bool saved = g.word == G_DEATHMATCH_MODE || g.word == G_COOP_MODE ||
                     (g.word >= G_SERVER_FLAG_BITS && g.word <= G_LEVEL_PARM(16));
        // These words are preassigned, so they bypass Global, whose Alloc would append new ones.
        Register(g.name, g.type, g.word);
        DefineGlobal(g.name, g.type, g.word, saved);
    }
    for (const FixedDef& f : FixedFields())
        DefineField(f.name, f.type, f.word);
}

// Hands out words by growing the area at its end; nothing is ever freed, and new words start at
// zero. Only the first word of a vector gets a type entry, which TypeOfWord relies on.
int ProgramBuilder::Alloc(Type type)
{
    int word = static_cast<int>(words_.size());
    // The last word used may be 32767, the largest value an operand can hold. A vector starting at
    // 32765 still fits; one starting at 32766 fails.
    if (word + WordsOf(type) > INT16_MAX + 1)
        Fail("globals area full");
    words_.resize(words_.size() + WordsOf(type), 0);
    word_types_[word] = type;
    return word;
}

// A name for GlobalOf (a vector's components too); names are unique across globals, fields
// and functions.
void ProgramBuilder::Register(const std::string& name, Type type, int word)
{
    std::vector<std::string> names = {name};
    if (type == Type::Vector)
        for (const char* axis : kAxes)
            names.push_back(name + axis);
    // All names are checked before the first is stored, so a clash on, say, the _z name leaves the
    // map unchanged.
    for (const std::string& n : names)
        if (globals_by_name_.count(n))
            Fail("name '" + n + "' defined twice");
    // The vector and its _x share a word. For tr_end at 71 this stores tr_end and tr_end_x as 71,
    // tr_end_y as 72 and tr_end_z as 73.
    for (size_t i = 0; i < names.size(); i++)
        globals_by_name_[names[i]] = word + (i == 0 ? 0 : static_cast<int>(i) - 1);
}

// One definition, and for a vector the float definitions of its components after it.
void ProgramBuilder::DefineGlobal(const std::string& name, Type type, int word, bool saved)
{
    // The saved flag is or-ed into the type and carried to the components too: a saved vector is
    // written as 0x8003 and its three floats as 0x8002. The name is not registered here, so
    // parameters and locals of different functions may reuse a name, and GlobalOf does not find
    // them.
    uint16_t flags = saved ? kDefSaveGlobal : 0;
    // Needed for the engine's fixed words, which did not come from Alloc; without it Call would
    // treat them as floats.
    word_types_[word] = type;
    global_defs_.push_back({static_cast<uint16_t>(static_cast<uint16_t>(type) | flags),
                            static_cast<uint16_t>(word), StringOffset(name)});
    if (type == Type::Vector)
        for (int i = 0; i < 3; i++)
            global_defs_.push_back({static_cast<uint16_t>(static_cast<uint16_t>(Type::Float) | flags),
                                    static_cast<uint16_t>(word + i), StringOffset(name + kAxes[i])});
}

// A field definition with its field global (and its components, each with a field global).
void ProgramBuilder::DefineField(const std::string& name, Type type, int word)
{
    std::vector<std::pair<std::string, Type>> parts = {{name, type}};
    if (type == Type::Vector)
        for (const char* axis : kAxes)
            parts.push_back({name + axis, Type::Float});
    // Every part is checked before anything is appended, so a duplicate name leaves no
    // half-defined field behind.
    for (const auto& part : parts)
        if (globals_by_name_.count(part.first))
            Fail("name '" + part.first + "' defined twice");
    for (size_t i = 0; i < parts.size(); i++) {
        // Two numbers are in play: w is the place in an entity's field area, g the global that
        // holds w. For position at field word 10 the four parts get w = 10, 10, 11, 12, each with
        // its own g, so a vector field uses up four globals.
        int w = word + (i == 0 ? 0 : static_cast<int>(i) - 1);
        field_defs_.push_back({static_cast<uint16_t>(parts[i].second), static_cast<uint16_t>(w),
                               StringOffset(parts[i].first)});
        int g = Alloc(Type::Field);
        words_[g] = w;
        global_defs_.push_back({static_cast<uint16_t>(Type::Field), static_cast<uint16_t>(g),
                                StringOffset(parts[i].first)});
        // Registered as type Field even for a vector, because Register would otherwise add the
        // axis names itself and clash with the parts still to come in this loop.
        Register(parts[i].first, Type::Field, g);
        fields_by_name_[parts[i].first] = {w, g};
    }
}

int ProgramBuilder::Global(const std::string& name, Type type)
{
    // Checked before Alloc so that a repeated name does not use up a word. Register checks again,
    // including the component names of a vector.
    if (globals_by_name_.count(name))
        Fail("name '" + name + "' defined twice");
    int word = Alloc(type);
    Register(name, type, word);
    DefineGlobal(name, type, word, true);
    return word;
}

int ProgramBuilder::GlobalFloat(const std::string& name, float value)
{
    int word = Global(name, Type::Float);
    SetFloat(word, value);
    return word;
}

int ProgramBuilder::GlobalVector(const std::string& name, float x, float y, float z)
{
    int word = Global(name, Type::Vector);
    SetFloat(word, x);
    SetFloat(word + 1, y);
    SetFloat(word + 2, z);
    return word;
}

int ProgramBuilder::GlobalString(const std::string& name, const std::string& text)
{
    int word = Global(name, Type::String);
    // A string global holds a byte offset into the string block, not the text. Equal texts share
    // that offset, yet each named global keeps its own word.
    words_[word] = StringOffset(text);
    return word;
}

int ProgramBuilder::GlobalOf(const std::string& name) const
{
    // For a vector, the plain name and the _x name give the same word. For a field, the result is
    // its field global, not its place in the entity.
    auto it = globals_by_name_.find(name);
    if (it == globals_by_name_.end())
        Fail("no global '" + name + "'");
    return it->second;
}

int ProgramBuilder::Float(float v)
{
    // Keyed by bits rather than by value: 0.0 and -0.0 get separate words, and a NaN, which would
    // break the ordering of a float key, works as well. The word is shared, so a statement that
    // stores into it changes the value for every user of that immediate.
    uint32_t bits = static_cast<uint32_t>(FloatBits(v));
    auto it = float_immediates_.find(bits);
    if (it != float_immediates_.end())
        return it->second;
    int word = Alloc(Type::Float);
    words_[word] = static_cast<int32_t>(bits);
    float_immediates_[bits] = word;
    return word;
}

int ProgramBuilder::Vector(float x, float y, float z)
{
    // Matches only when all three bit patterns agree. The components are not shared with the
    // immediates made by Float.
    std::array<uint32_t, 3> key = {static_cast<uint32_t>(FloatBits(x)),
                                   static_cast<uint32_t>(FloatBits(y)),
                                   static_cast<uint32_t>(FloatBits(z))};
    auto it = vector_immediates_.find(key);
    if (it != vector_immediates_.end())
        return it->second;
    int word = Alloc(Type::Vector);
    for (int i = 0; i < 3; i++)
        words_[word + i] = static_cast<int32_t>(key[i]);
    vector_immediates_[key] = word;
    return word;
}

int ProgramBuilder::String(const std::string& text)
{
    auto it = string_immediates_.find(text);
    if (it != string_immediates_.end())
        return it->second;
    // Two levels of sharing: StringOffset reuses the bytes of a text, while string_immediates_
    // reuses the global word that holds the offset. The offset is taken first, so a rejected text
    // allocates no word.
    int offset = StringOffset(text);
    int word = Alloc(Type::String);
    words_[word] = offset;
    string_immediates_[text] = word;
    return word;
}

int ProgramBuilder::StringOffset(const std::string& text)
{
    // Texts end at their NUL in the block, so one inside would cut the text short for a reader.
    if (text.find('\0') != std::string::npos)
        Fail("a text holds a NUL byte");
    auto it = string_offsets_.find(text);
    if (it != string_offsets_.end())
        return it->second;
    // The offset is the block size before appending. The file name at offset 1 takes seven bytes
    // with its NUL, so the next new text starts at 8.
    int offset = static_cast<int>(strings_.size());
    strings_ += text;
    strings_.push_back('\0');
    string_offsets_[text] = offset;
    return offset;
}

int ProgramBuilder::Field(const std::string& name, Type type)
{
    int word = field_words_;
    if (word + WordsOf(type) > UINT16_MAX)
        Fail("field area full");
    // The counter moves only after DefineField succeeds, so a rejected name leaves no hole. The
    // first added field gets word 112; if it is a vector, the next one gets 115.
    DefineField(name, type, word);
    field_words_ += WordsOf(type);
    return FieldOf(name);
}

int ProgramBuilder::OptionalField(const std::string& name)
{
    for (const FixedDef& f : OptionalFields())
        if (name == f.name)
            return Field(name, f.type);
    Fail("'" + name + "' is no optional field");
}

int ProgramBuilder::FieldOf(const std::string& name) const
{
    auto it = fields_by_name_.find(name);
    if (it == fields_by_name_.end())
        Fail("no field '" + name + "'");
    // This is the global to use as an instruction operand. FieldWord gives the number stored in
    // it: for position that is 10, while the result here lies beyond the fixed globals.
    return it->second.global;
}

int ProgramBuilder::FieldWord(const std::string& name) const
{
    auto it = fields_by_name_.find(name);
    if (it == fields_by_name_.end())
        Fail("no field '" + name + "'");
    return it->second.word;
}

int ProgramBuilder::AddFunction(const std::string& name, bool builtin, int entry,
                                const std::vector<int>& param_sizes)
{
    if (param_sizes.size() > kProgMaxParams)
        Fail("function '" + name + "' has more than 8 parameters");
    if (globals_by_name_.count(name))
        Fail("name '" + name + "' defined twice");
    // The function number is its index in the table, and the new global holds that number, so
    // calls go through the global word rather than the index.
    int index = static_cast<int>(functions_.size());
    int global = Alloc(Type::Function);
    Register(name, Type::Function, global);
    words_[global] = index;
    global_defs_.push_back({static_cast<uint16_t>(Type::Function), static_cast<uint16_t>(global),
                            StringOffset(name)});
    Function_ f;
    f.name = name;
    f.builtin = builtin;
    f.entry = entry;
    f.param_sizes = param_sizes;
    f.global = global;
    functions_.push_back(f);
    return index;
}

// The negated number marks the entry as a builtin, so number 23 becomes entry -23. Pass it as a
// positive number; the sign is not checked.
int ProgramBuilder::Builtin(const std::string& name, int number, const std::vector<Type>& params)
{
    std::vector<int> sizes;
    for (Type t : params)
        sizes.push_back(WordsOf(t));
    int index = AddFunction(name, true, -number, sizes);
    return functions_[index].global;
}

ProgramBuilder::Func ProgramBuilder::Function(const std::string& name,
                                              const std::vector<Var>& params,
                                              const std::vector<Var>& locals)
{
    std::vector<int> sizes;
    for (const Var& v : params)
        sizes.push_back(WordsOf(v.type));
    // AddFunction allocates the function's own global, so it has to run before base is read;
    // otherwise that word would fall inside the parameter block.
    int index = AddFunction(name, false, 0, sizes);
    // Parameters and locals: one contiguous block from param_base.
    int base = static_cast<int>(words_.size());
    std::vector<int> var_words;
    for (const std::vector<Var>* list : {&params, &locals})
        for (const Var& v : *list) {
            // Nothing else allocates words during this loop, which keeps the block contiguous. One
            // vector parameter and two float locals give a local_count of 5 but three entries in
            // local_words.
            int word = Alloc(v.type);
            if (!v.name.empty())
                DefineGlobal(v.name, v.type, word, false);
            var_words.push_back(word);
        }
    // Taken by index only now, because adding a function can move the table's elements and leave
    // an older reference dangling.
    Function_& f = functions_[index];
    f.param_base = base;
    f.local_count = static_cast<int>(words_.size()) - base;
    f.local_words = var_words;
    // Func keeps a pointer to the builder and an index, so it survives growth of the function
    // table, but the builder must outlive it and stay at the same address.
    return Func(this, index);
}

ProgramBuilder::Func ProgramBuilder::Entry(int global_word)
{
    if (!IsEntryWord(global_word))
        Fail("word " + std::to_string(global_word) + " is no entry-point global");
    std::string name;
    for (const FixedDef& g : FixedGlobals())
        if (g.word == global_word)
            name = g.name + 3;  // without "on_"
    // Looks for a game-logic function that already has the hook's name, such as "frame_start", so
    // repeated calls return the same function and one made earlier through Function is picked up.
    // Builtins are passed over.
    int index = 0;
    for (size_t i = 1; i < functions_.size(); i++)
        if (functions_[i].name == name && !functions_[i].builtin)
            index = static_cast<int>(i);
    if (index == 0)
        index = Function(name).Index();
    words_[global_word] = index;
    return Func(this, index);
}

void ProgramBuilder::CompleteEntryPoints()
{
    // Each hook word still 0 causes a DONE to be written through Claim. Finish the function being
    // written before calling this, as it usually cannot be continued afterwards.
    for (int w = G_ON_FRAME_START; w <= G_ON_CHANGE_PARMS; w++)
        if (words_[w] == 0)
            Entry(w).Done();
}

void ProgramBuilder::SetWord(int word, int32_t value)
{
    if (word < 0 || word >= GlobalCount())
        Fail("word " + std::to_string(word) + " outside the globals");
    // Changes the value alone; the type recorded for the word, which Call uses to pick its store,
    // stays as it was.
    words_[word] = value;
}

void ProgramBuilder::SetFloat(int word, float value) { SetWord(word, FloatBits(value)); }

int32_t ProgramBuilder::Word(int word) const
{
    if (word < 0 || word >= GlobalCount())
        Fail("word " + std::to_string(word) + " outside the globals");
    return words_[word];
}

void ProgramBuilder::RawDef(DefTable table, uint16_t type, uint16_t word, const std::string& name)
{
    // The name is not registered, so GlobalOf and FieldOf do not see it, but its text does go into
    // the string block.
    Def d{type, word, StringOffset(name)};
    (table == DefTable::Globals ? global_defs_ : field_defs_).push_back(d);
}

Type ProgramBuilder::TypeOfWord(int word) const
{
    // Words without an entry, such as the _y and _z of a vector, count as floats. The _x shares
    // its word with the whole vector and so reports Vector: passing tr_end_x to Call copies all of
    // tr_end.
    auto it = word_types_.find(word);
    return it == word_types_.end() ? Type::Float : it->second;
}

// Statements of a function stay together: its first statement fixes its entry, and once
// another function has written, it cannot write again.
void ProgramBuilder::Claim(int function)
{
    // emitting_ names the function that claimed last. A started function that is no longer the
    // last one is refused, because its new statements would land behind another function's code.
    Function_& f = functions_[function];
    if (f.started && emitting_ != function)
        Fail("statements of '" + f.name + "' must be contiguous");
    if (!f.started) {
        f.started = true;
        f.entry = static_cast<int>(statements_.size());
    }
    emitting_ = function;
}

int ProgramBuilder::Emit(int function, int opcode, int a, int b, int c)
{
    // Just the 16-bit width is checked, so opcodes from OP_COUNT up can be written on purpose.
    if (opcode < 0 || opcode > UINT16_MAX)
        Fail("opcode " + std::to_string(opcode) + " does not fit 16 bits");
    Claim(function);
    statements_.push_back({static_cast<uint16_t>(opcode), Operand(a), Operand(b), Operand(c)});
    return static_cast<int>(statements_.size()) - 1;
}

int ProgramBuilder::Func::Global() const { return b_->functions_[index_].global; }

int ProgramBuilder::Func::Param(int i) const
{
    const Function_& f = b_->functions_[index_];
    if (i < 0 || i >= static_cast<int>(f.param_sizes.size()))
        Fail("'" + f.name + "' has no parameter " + std::to_string(i));
    // local_words has one entry per variable, parameters first, so i counts variables and not
    // words. Local skips the parameters by adding their number.
    return f.local_words[i];
}

int ProgramBuilder::Func::Local(int i) const
{
    const Function_& f = b_->functions_[index_];
    int n = static_cast<int>(f.param_sizes.size());
    if (i < 0 || n + i >= static_cast<int>(f.local_words.size()))
        Fail("'" + f.name + "' has no local " + std::to_string(i));
    return f.local_words[n + i];
}

int ProgramBuilder::Func::Op(int opcode, int a, int b, int c)
{
    return b_->Emit(index_, opcode, a, b, c);
}

int ProgramBuilder::Func::Jump(int opcode, int cond, const std::string& label)
{
    if (opcode != OP_IF && opcode != OP_IFNOT)
        Fail("Jump takes OP_IF or OP_IFNOT");
    // The distance is not known yet, so operand b is written as 0 and the fixup makes Build fill
    // it in. This allows jumps to labels defined later.
    int at = b_->Emit(index_, opcode, cond, 0, 0);
    b_->fixups_.push_back({at, 2, index_, label});
    return at;
}

int ProgramBuilder::Func::Goto(const std::string& label)
{
    int at = b_->Emit(index_, OP_GOTO, 0, 0, 0);
    // Slot 1, because a goto carries its distance in operand a, while the conditional jumps use a
    // for the condition.
    b_->fixups_.push_back({at, 1, index_, label});
    return at;
}

int ProgramBuilder::Func::Call(int callee, const std::vector<int>& args)
{
    if (args.size() > kProgMaxParams)
        Fail("a call takes at most 8 arguments");
    for (size_t i = 0; i < args.size(); i++) {
        int store;
        // The store is chosen by the argument word's recorded type; a vector needs the three-word
        // store, or its last two components would not be passed.
        switch (b_->TypeOfWord(args[i])) {
        case Type::Vector: store = OP_STORE_V; break;
        case Type::String: store = OP_STORE_S; break;
        case Type::Entity: store = OP_STORE_ENT; break;
        case Type::Field: store = OP_STORE_FLD; break;
        case Type::Function: store = OP_STORE_FNC; break;
        default: store = OP_STORE_F; break;
        }
        // Parameter slots are three words apart whatever the type, so the third argument goes to
        // word 10. The stores run in order, so an argument that itself lies in a parameter slot
        // may already be overwritten by an earlier one.
        Op(store, args[i], G_PARAM(static_cast<int>(i)));
    }
    // Depends on OP_CALL0 to OP_CALL8 being consecutive. The returned index is that of the call,
    // not of the first store, so put a label before Call to jump to the whole sequence.
    return Op(OP_CALL0 + static_cast<int>(args.size()), callee);
}

int ProgramBuilder::Func::Return(int word) { return Op(OP_RETURN, word); }

int ProgramBuilder::Func::Done() { return Op(OP_DONE); }

void ProgramBuilder::Func::Label(const std::string& name)
{
    // Claiming first means a label can open a function and fix its entry, and that a label cannot
    // be added once another function has written.
    b_->Claim(index_);
    Function_& f = b_->functions_[index_];
    if (!f.labels.emplace(name, static_cast<int>(b_->statements_.size())).second)
        Fail("label '" + name + "' defined twice in '" + f.name + "'");
}

// ---------------------------------------------------------------------------------------------

Bytes ProgramBuilder::Build() const
{
    // Jumps are resolved in a copy, so the builder stays unchanged and Build can be called again
    // after more has been added.
    std::vector<Statement> statements = statements_;
    for (const Fixup& fx : fixups_) {
        const Function_& f = functions_[fx.function];
        auto it = f.labels.find(fx.label);
        if (it == f.labels.end())
            Fail("unknown label '" + fx.label + "' in '" + f.name + "'");
        // Counted in statements from the jump itself: a label at 5 reached from a jump at 9 gives
        // -4.
        int distance = it->second - fx.statement;
        if (distance < INT16_MIN || distance > INT16_MAX)
            Fail("jump to '" + fx.label + "' is too far");
        (fx.slot == 1 ? statements[fx.statement].a : statements[fx.statement].b) =
            static_cast<int16_t>(distance);
    }

    const int n_statements = static_cast<int>(statements.size());
    const int at_statements = kProgHeaderSize;
    // Each section starts where the previous one ends. With three statements the global
    // definitions start at 60 + 3 * 8 = 84. These sums must follow the same order as the writing
    // below.
    const int at_globaldefs = at_statements + kProgStatementSize * n_statements;
    const int at_fielddefs = at_globaldefs + kProgDefSize * static_cast<int>(global_defs_.size());
    const int at_functions = at_fielddefs + kProgDefSize * static_cast<int>(field_defs_.size());
    const int at_globals = at_functions + kProgFunctionSize * static_cast<int>(functions_.size());
    const int at_strings = at_globals + 4 * static_cast<int>(words_.size());

    Bytes out;
    // The values go out in the order of the ProgHeader enum, which ProgHeaderWord relies on. The
    // string block's offset and size come before those of the globals, although the globals' bytes
    // come first in the file.
    for (int32_t v : {kProgVersion, kSystemCrcStandard, at_statements, n_statements,
                      at_globaldefs, static_cast<int32_t>(global_defs_.size()), at_fielddefs,
                      static_cast<int32_t>(field_defs_.size()), at_functions,
                      static_cast<int32_t>(functions_.size()), at_strings,
                      static_cast<int32_t>(strings_.size()), at_globals,
                      static_cast<int32_t>(words_.size()), field_words_})
        PutI32(out, v);

    for (const Statement& s : statements) {
        PutI16(out, static_cast<int16_t>(s.op));
        PutI16(out, s.a);
        PutI16(out, s.b);
        PutI16(out, s.c);
    }
    for (const std::vector<Def>* table : {&global_defs_, &field_defs_})
        for (const Def& d : *table) {
            // The cast keeps all 16 bits, so a type with the saved flag, such as 0x8003, is
            // written unchanged.
            PutI16(out, static_cast<int16_t>(d.type));
            PutI16(out, static_cast<int16_t>(d.word));
            PutI32(out, d.name);
        }
    for (size_t i = 0; i < functions_.size(); i++) {
        const Function_& f = functions_[i];
        bool placeholder = i == 0;
        // A function that never wrote a statement starts at the end of the table.
        int entry = f.builtin || f.started || placeholder ? f.entry : n_statements;
        PutI32(out, entry);
        PutI32(out, f.param_base);
        PutI32(out, f.local_count);
        PutI32(out, 0);
        // The lookup succeeds because AddFunction put the name into the string block.
        PutI32(out, placeholder ? 0 : string_offsets_.at(f.name));
        PutI32(out, placeholder ? 0 : file_name_);
        PutI32(out, static_cast<int32_t>(f.param_sizes.size()));
        // All eight size bytes are written, unused ones as 0, which keeps the record at seven
        // 32-bit words plus 8 bytes, 36 in all.
        for (int p = 0; p < kProgMaxParams; p++)
            PutU8(out, p < static_cast<int>(f.param_sizes.size()) ? f.param_sizes[p] : 0);
    }
    for (int32_t w : words_)
        PutI32(out, w);
    PutBytes(out, strings_.data(), strings_.size());
    return out;
}

// ---------------------------------------------------------------------------------------------

int32_t ProgHeaderWord(const Bytes& file, ProgHeader which)
{
    // The enum value is the index of a 32-bit word, so GlobalsOffset, number 12, is read at byte
    // 48.
    return ReadI32(file, 4 * static_cast<size_t>(which));
}

void PatchProgHeader(Bytes& file, ProgHeader which, int32_t value)
{
    PatchI32(file, 4 * static_cast<size_t>(which), value);
}

// Uses the offset currently in the file, so after patching a header offset the result moves with
// it. The index is not compared with the table's count. For a field inside a function record, add
// a ProgFunctionField value.
size_t ProgRecordPos(const Bytes& file, ProgTable table, int index)
{
    ProgHeader offset;
    size_t size;
    switch (table) {
    case ProgTable::Statements: offset = ProgHeader::StatementsOffset; size = kProgStatementSize; break;
    case ProgTable::GlobalDefs: offset = ProgHeader::GlobalDefsOffset; size = kProgDefSize; break;
    case ProgTable::FieldDefs: offset = ProgHeader::FieldDefsOffset; size = kProgDefSize; break;
    case ProgTable::Functions: offset = ProgHeader::FunctionsOffset; size = kProgFunctionSize; break;
    case ProgTable::Strings: offset = ProgHeader::StringsOffset; size = 1; break;
    default: offset = ProgHeader::GlobalsOffset; size = 4; break;
    }
    return static_cast<size_t>(ProgHeaderWord(file, offset)) + size * static_cast<size_t>(index);
}

void PatchProgStatement(Bytes& file, int index, int part, int value)
{
    if (part < 0 || part > 3)
        Fail("a statement has parts 0 to 3");
    // Parts are two bytes apart: with the offsets Build writes, operand b of statement 3 is at 60
    // + 24 + 4 = 88.
    PatchI16(file, ProgRecordPos(file, ProgTable::Statements, index) + 2 * part, value);
}

}  // namespace kit
