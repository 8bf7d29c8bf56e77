// Alias models of the three generations and sprites through the model registry: the loader the file's magic word picks, the alias data fetched back from the
// cache, evicted and fetched again (the reload path); then the model drawn as an entity of
// the scene by the drawer of its type, at frames and skins inside and beyond the model's,
// over a few client times (pose blending, sprite groups), with the shadow, glow and fade
// options on. There is no OpenGL context: the drawers' GL calls do nothing, the rest runs.
#include "client/client.h"
#include "core/memory.h"
#include "fuzz/fuzz.h"
#include "models/model.h"
#include "models/models.h"
#include "render/render.h"

namespace {

uint8_t colour_map[64 * 256 + 1];

void Draw(ClientEntity* e)
{
    switch (e->model->type) {
    case MOD_ALIAS:
        R_DrawAliasEntity(e, 0);
        break;
    case MOD_ALIAS3:
        R_DrawK3AliasEntity(e);
        break;
    case MOD_SPRITE:
        R_DrawSpriteEntity(e);
        break;
    default:
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    for (int i = 0; i < 64 * 256; i++)
        colour_map[i] = (uint8_t)i;
    fuzz::Guarded([&] {
        // The loader is chosen by the magic word, whatever the extension.
        Model* m = fuzz::LoadModelFile("progs/fuzz.mdl", data, size);
        if (!m)
            return;
        if (m->type == MOD_ALIAS || m->type == MOD_ALIAS3) {
            Mod_Extradata(m);
            Cache_Flush_f();
            Mod_Extradata(m);
        }
        if (m->type != MOD_ALIAS && m->type != MOD_ALIAS3 && m->type != MOD_SPRITE)
            return;

        cl = ClientState{};
        cl.time = 1;
        r_frame = {};
        r_frame.up[2] = 1;
        r_frame.right[1] = -1;
        r_frame.origin[0] = -100;
        r_frame.eye[0] = -100;
        static ClientEntity e;
        e = ClientEntity{};
        e.model = m;
        e.colormap = colour_map;
        e.alpha = 1;
        e.scale = 1;
        e.origin[2] = 8;
        e.angles[1] = 30;
        r_shadows.value = 1;
        gl_glows.value = 1;
        gl_fademodels.value = 0;
        fuzz::Reached("R_DrawAliasEntity, R_DrawK3AliasEntity, R_DrawSpriteEntity");
        // Frames and skins of the model and beyond it, and a change of frame to blend.
        const int frames[] = {0, 1, 2, 0, 1000, -1, 65535};
        for (int i = 0; i < (int)(sizeof frames / sizeof frames[0]); i++) {
            e.frame = frames[i];
            e.skin = i - 2;
            e.effect_code = i == 3 ? 51 : i == 4 ? 52 : 0;
            cl.time += 0.07 * i;
            r_drawing_view_model = i == 2;
            Draw(&e);
        }
        r_drawing_view_model = 0;
        gl_fademodels.value = 1;
        e.origin[0] = 5000;
        Draw(&e);
    });
    r_shadows.value = 0;
    gl_glows.value = 0;
    gl_fademodels.value = 0;
    return 0;
}
