// The model scripts: reading scripts/models.txt and applying an entry to the model of the
// same name (every loader does, after the name's effect presets).
#include <cstring>

#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "models/model_load.h"
#include "models/script_reader.h"
#include "models/scripts.h"

// Parses model scripts into a fixed table and copies a matching entry's settings onto a model.
// R_LoadMscripts clears and refills the table but applies nothing, so a model sees new entries
// only when Mod_ApplyModelScript next runs for it. That search passes the index it finds to
// Mod_SetupModelScript, which writes into the model's fields. Index 0 stands for no script, so
// entries are stored from 1. Presets have to be on the model first, because the last step looks at
// the effect kind they left.
ModelScript model_scripts[MAX_MODEL_SCRIPTS];

namespace {

ModelScript discarded_model_script;

// The effect switch a use_* keyword (or "glow") sets, or -1.
int SwitchOfKeyword(const ScriptReader& in)
{
    // FX_SCRIPT_EFFECTS is passed over because Mod_SetupModelScript derives it from the entry's
    // numbers.
    for (const EffectSwitchKeyword& k : mod_effect_switch_keywords)
        if (k.effect_switch != FX_SCRIPT_EFFECTS && in.Is(k.keyword))
            return k.effect_switch;
    return -1;
}

// An integer part ORed into a word held as a float.
float OrInto(float word, float value)
{
    // Bits accumulate across calls: 4 followed by 1 gives 5. NaN counts as 0.
    return static_cast<float>(Mod_ClampToInt(word) | Mod_ClampToInt(value));
}

// The keywords of a model script's body.
void ReadModelKeyword(ScriptReader& in, ModelScript* e)
{
    int effect_switch;
    if (in.Is("corona")) {
        e->corona_size = Mod_ClampToInt(in.Number());
        e->corona = 1;
    } else if (in.Is("glow")) {
        for (float& c : e->glow_colour)
            c = in.Number();
        e->glow_size = Mod_ClampToInt(in.Number());
        e->effect_switch[FX_GLOW] = 1;
    } else if (in.Is("effects")) {
        // A repeated effects line adds bits to the first two words but replaces the third value.
        e->effect_words[0] = OrInto(e->effect_words[0], in.Number());
        e->effect_words[1] = OrInto(e->effect_words[1], in.Number());
        e->effect_value3 = in.Number();
        e->script_effects = 1;
    } else if (in.Is("flags")) {
        e->flags |= Mod_ClampToInt(in.Number());
        e->script_effects = 1;
    } else if (in.Is("fullbright")) {
        e->fullbright = 1;
    } else if (in.Is("noshadown")) {
        e->noshadow = 1;
    } else if (in.Is("use_GRASS2")) {
        e->use_grass2 = 1;
    } else if (in.Is("use_FLIES1")) {
        e->use_flies1 = 1;
    } else if ((effect_switch = SwitchOfKeyword(in)) >= 0) {
        e->effect_switch[effect_switch] = 1;
    }
}

void ReadModelScripts(ScriptReader& in)
{
    int index = 1;
    ModelScript* e = Script_TableEntry(model_scripts, index, &discarded_model_script);
    Script_ReadEntries(
        in, [&](const char* name) { Script_CopyName(e->name, sizeof e->name, name); }, [] {},
        [&] {
            // The index stops at MAX_MODEL_SCRIPTS, so surplus entries are still parsed but none
            // overwrites a stored one.
            if (index < MAX_MODEL_SCRIPTS)
                index++;
            e = Script_TableEntry(model_scripts, index, &discarded_model_script);
        },
        [&] { ReadModelKeyword(in, e); });
}

}  // namespace

void R_LoadMscripts()
{
    // Clearing comes before the open, so a missing file leaves an empty table, not the previous
    // scripts.
    for (ModelScript& e : model_scripts)
        e = ModelScript{};
    const char* first = COM_TempFormat("%s/scripts/models.txt", com_mod_name);
    int length = 0;
    FILE* stream = Script_Open(first, "scripts/models.txt", &length);
    if (!stream) {
        Con_Message(" &f9000 *Failed to load mscript '%s'&r\n", first);
        return;
    }
    Con_Message(" *Loaded mscript\n");
    ScriptReader in(stream, length);
    ReadModelScripts(in);
}

int Mod_ApplyModelScript(const char* name, Model* model)
{
    for (int i = 1; i < MAX_MODEL_SCRIPTS; i++) {
        // Unnamed slots are skipped without ending the search; with duplicate names the lowest
        // index wins.
        if (!model_scripts[i].name[0] || COM_Strcasecmp(model_scripts[i].name, name) != 0)
            continue;
        Mod_SetupModelScript(i, model);
        return i;
    }
    return 0;
}

void Mod_SetupModelScript(int index, Model* model)
{
    if (index <= 0 || index >= MAX_MODEL_SCRIPTS)
        return;
    ModelScript* e = &model_scripts[index];
    Con_DevMessage("Finishing mscript for %s\n", e->name);

    if (e->corona)
        model->flare_size = e->corona_size;
    // Switches are copied even when 0, so the entry overrides whatever the model had.
    for (int s = 0; s < FX_SWITCH_COUNT; s++)
        if (s != FX_SCRIPT_EFFECTS)
            model->effect_switch[s] = e->effect_switch[s];
    model->use_grass2 = e->use_grass2;
    model->use_flies1 = e->use_flies1;
    model->fullbright = e->fullbright;
    model->noshadow = e->noshadow;
    // Non-zero script flags replace the model's flag word; they are not merged into it.
    if (e->flags)
        model->flags = e->flags;
    const float words[3] = {e->effect_words[0], e->effect_words[1], e->effect_value3};
    for (int i = 0; i < 3; i++)
        if (words[i] != 0)
            model->script_effects[i] = Mod_ClampToInt(words[i]);
    // The third value does not count here: "effects 0 0 5" stores 5 in script_effects[2] but
    // leaves this switch as it was.
    if (e->flags || e->effect_words[0] != 0 || e->effect_words[1] != 0)
        model->effect_switch[FX_SCRIPT_EFFECTS] = 1;
    e->model = model;

    // A kind already chosen by the presets is kept.
    if (model->effect == EF_KIND_NONE)
        model->effect = EF_KIND_SCRIPT_DEFAULT;
}
