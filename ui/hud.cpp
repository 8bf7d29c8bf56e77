// HUD picture slots: pictures and short texts on the screen, above the 3D view and the
// status bar, identified by tags. The server fills them with its HUD messages, the console
// with loadhud, the game logic with builtin 183; picture entities and the view's speed
// display add slots that last one frame.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/msg.h"
#include "models/model.h"
#include "render/render.h"
#include "server/vm/builtins.h"
#include "ui/ui.h"

LmpSlot lmp_slots[LMP_SLOTS];

namespace {

// Copies a text into a slot field, cut to its size.
template <size_t N>
void Lmp_Copy(char (&field)[N], const char* text)
{
    snprintf(field, N, "%s", text ? text : "");
}

// The first slot in use with the tag; one-frame slots carry no tag and are never found.
LmpSlot* Lmp_FindTag(const char* tag)
{
    char cut[LMP_TAG_SIZE];
    Lmp_Copy(cut, tag);
    for (LmpSlot& slot : lmp_slots)
        if (slot.in_use && !slot.one_frame && !strcmp(slot.tag, cut))
            return &slot;
    return nullptr;
}

LmpSlot* Lmp_FreeSlot()
{
    for (LmpSlot& slot : lmp_slots)
        if (!slot.in_use)
            return &slot;
    return nullptr;
}

// The slot a show message fills: the one of its tag, else the first free one.
LmpSlot* Lmp_SlotForTag(const char* tag)
{
    LmpSlot* slot = Lmp_FindTag(tag);
    return slot ? slot : Lmp_FreeSlot();
}

// A plain game path: inside the game tree and spelt one way only (no empty or "."
// component), so that the server cannot make one file take many picture-cache entries.
int Lmp_IsPlainPath(const char* path)
{
    if (!COM_CheckGamePath(path))
        return 0;
    const char* component = path;
    for (const char* p = path;; p++) {
        if (*p == '/' || *p == 0) {
            const long length = p - component;
            if (length == 0 || (length == 1 && component[0] == '.'))
                return 0;
            if (*p == 0)
                return 1;
            component = p + 1;
        }
    }
}

void Lmp_PictureSize(const char* path, int* width, int* height)
{
    const Picture* pic = SCR_LmpPicture(path);
    *width = pic ? pic->width : 0;
    *height = pic ? pic->height : 0;
}

// A decimal integer argument, held to the int range.
int Lmp_ArgInt(const char* text)
{
    errno = 0;
    const long value = strtol(text, nullptr, 10);
    if (value > 2147483647L)
        return 2147483647;
    if (value < -2147483647L - 1)
        return -2147483647 - 1;
    return (int)value;
}

// Fills a slot the commands and the game logic load: a picture drawn as it is.
void Lmp_FillLoaded(LmpSlot* slot, int x, int y, const char* picture, const char* tag)
{
    *slot = LmpSlot{};
    slot->in_use = 1;
    slot->x = x;
    slot->y = y;
    Lmp_Copy(slot->picture, picture);
    Lmp_Copy(slot->tag, tag);
    slot->draw_type = LMP_PICTURE;
    slot->alpha = 255;
}

// A one-frame slot at a position whose third component is the placement code.
void Lmp_AddFrameSlot(const float position[3], float alpha, const char* picture, int draw_type,
                      const char* size_of)
{
    LmpSlot* slot = Lmp_FreeSlot();
    if (!slot)
        return;
    int pw = 0, ph = 0;
    Lmp_PictureSize(size_of, &pw, &ph);
    int x = 0, y = 0;
    SCR_PlaceLocalLmp(R_ClampToInt(position[2]), position[0], position[1], pw, ph, &x, &y);
    *slot = LmpSlot{};
    slot->in_use = 1;
    slot->x = x;
    slot->y = y;
    Lmp_Copy(slot->picture, picture);
    slot->draw_type = draw_type;
    slot->alpha = alpha;
    slot->one_frame = 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Placement

void SCR_PlaceServerLmp(int code, int x, int y, int* out_x, int* out_y)
{
    const int w = vid_state.width, h = vid_state.height;
    const int cx = w / 2, cy = h / 2;
    switch (code) {
    case 1: x = w - x; break;
    case 2: y = h - y; break;
    case 3: x = w - x; y = h - y; break;
    case 4: x = cx + (x - 8000); y = cy + (y - 8000); break;
    case 5: x = cx + (x - 8000); break;
    case 6: x = cx + (x - 8000); y = h - y; break;
    case 7: y = cy + (y - 8000); break;
    case 8: x = w - x; y = cy + (y - 8000); break;
    default: break;
    }
    *out_x = x;
    *out_y = y;
}

void SCR_PlaceLocalLmp(int code, double x, double y, int pw, int ph, int* out_x, int* out_y)
{
    const double w = vid_state.width, h = vid_state.height;
    const double cx = vid_state.width / 2, cy = vid_state.height / 2;
    const double centred_x = cx + (x - pw / 2.0 - 2000), centred_y = cy + (y - ph / 2.0 - 2000);
    switch (code) {
    case 1: x = w - (x + pw); break;
    case 2: y = h - (y + ph); break;
    case 3: x = w - (x + pw); y = h - (y + ph); break;
    case 4: x = centred_x; y = centred_y; break;
    case 5: x = centred_x; break;
    case 6: x = centred_x; y = h - (y + ph); break;
    case 7: y = centred_y; break;
    case 8: x = w - (x + pw); y = centred_y; break;
    default: break;
    }
    // Held to a million pixels either way (NaN giving 0) before the conversion: the numbers
    // come from commands and the game logic, and a picture's far edge must stay in the int
    // range when it is drawn.
    *out_x = R_ClampTexelDistance(x);
    *out_y = R_ClampTexelDistance(y);
}

Picture* SCR_LmpPicture(const char* path)
{
    if (!path || !Lmp_IsPlainPath(path))
        return nullptr;
    return ui_draw.cache_pic(path, LMP_CACHE_KEEP_FREE);
}

// ---------------------------------------------------------------------------------------
// The server's messages

void CL_ShowLmp(int placement)
{
    char tag[LMP_TAG_SIZE], picture[LMP_PICTURE_SIZE];
    Lmp_Copy(tag, MSG_GetString());
    Lmp_Copy(picture, MSG_GetString());
    const int sx = MSG_GetShort();
    const int sy = MSG_GetShort();
    if (msg_bad_read)
        return;  // the parser ends the game on it
    int x = 0, y = 0;
    SCR_PlaceServerLmp(placement, sx, sy, &x, &y);
    LmpSlot* slot = Lmp_SlotForTag(tag);
    if (!slot)
        return;
    *slot = LmpSlot{};
    slot->in_use = 1;
    Lmp_Copy(slot->tag, tag);
    Lmp_Copy(slot->picture, picture);
    slot->x = x;
    slot->y = y;
    slot->draw_type = LMP_PICTURE;
}

void CL_ShowLmpEx(int placement)
{
    char tag[LMP_TAG_SIZE], picture[LMP_PICTURE_SIZE];
    Lmp_Copy(tag, MSG_GetString());
    Lmp_Copy(picture, MSG_GetString());
    const int sx = MSG_GetShort();
    const int sy = MSG_GetShort();
    const int draw_type = MSG_GetByte();
    const int count = MSG_GetShort();
    const int x_step = MSG_GetShort();
    const int y_step = MSG_GetShort();
    if (msg_bad_read)
        return;
    int x = 0, y = 0;
    SCR_PlaceServerLmp(placement, sx, sy, &x, &y);
    Con_Message(" x: %d, y: %d \n", x, y);
    LmpSlot* slot = Lmp_SlotForTag(tag);
    if (!slot)
        return;
    *slot = LmpSlot{};
    slot->in_use = 1;
    Lmp_Copy(slot->tag, tag);
    Lmp_Copy(slot->picture, picture);
    slot->x = x;
    slot->y = y;
    slot->draw_type = draw_type;
    slot->count = count;
    slot->x_step = x_step;
    slot->y_step = y_step;
}

void CL_HideLmp()
{
    const char* tag = MSG_GetString();
    if (msg_bad_read)
        return;
    if (LmpSlot* slot = Lmp_FindTag(tag))
        slot->in_use = 0;
}

void CL_MoveLmp()
{
    char tag[LMP_TAG_SIZE];
    Lmp_Copy(tag, MSG_GetString());
    const int placement = MSG_GetByte();
    const int sx = MSG_GetShort();
    const int sy = MSG_GetShort();
    if (msg_bad_read)
        return;
    int x = 0, y = 0;
    SCR_PlaceServerLmp(placement, sx, sy, &x, &y);
    if (LmpSlot* slot = Lmp_FindTag(tag)) {
        slot->x = x;
        slot->y = y;
    }
}

void CL_UpdateLmp()
{
    char tag[LMP_TAG_SIZE];
    Lmp_Copy(tag, MSG_GetString());
    const char* picture = MSG_GetString();
    if (msg_bad_read)
        return;
    if (LmpSlot* slot = Lmp_FindTag(tag))
        Lmp_Copy(slot->picture, picture);
}

// ---------------------------------------------------------------------------------------
// Slots filled on this side

void SCR_AddFramePicture(const float position[3], float alpha, const char* path)
{
    Lmp_AddFrameSlot(position, alpha, path, LMP_ALPHA, path);
}

void SCR_AddFrameText(const float position[3], float alpha, const char* text)
{
    Lmp_AddFrameSlot(position, alpha, text, LMP_TEXT, "gfx/menudot1.lmp");
}

void R_DrawPicEntity(ClientEntity* entity)
{
    if (!entity || !entity->model)
        return;
    SCR_AddFramePicture(entity->origin, entity->alpha, entity->model->name);
}

void PF_LoadHudPic()
{
    const char* name = PR_ParamString(0);
    const char* tag = PR_ParamString(1);
    // The game logic's floats are clamped before they become integers.
    const int code = PR_FloatToInt(PR_ParamFloat(2));
    const int px = PR_FloatToInt(PR_ParamFloat(3));
    const int py = PR_FloatToInt(PR_ParamFloat(4));
    Con_Message("hello from loadhud\n");
    LmpSlot* slot = Lmp_FreeSlot();
    if (!slot)
        return;
    char path[LMP_PICTURE_SIZE];
    snprintf(path, sizeof path, "pics/%s", name);
    const Picture* pic = SCR_LmpPicture(path);
    if (!pic) {
        pic = SCR_LmpPicture(path);
        if (!pic) {
            Con_Message("Pic not load\n");
            return;
        }
        Con_Message("Retry loading sucesfull..\n");
    }
    int x = 0, y = 0;
    SCR_PlaceLocalLmp(code, px, py, pic->width, pic->height, &x, &y);
    Con_Message("pic %s, hudx %d, hudy %d\n", path, x, y);
    Lmp_FillLoaded(slot, x, y, path, tag);
}

void SCR_LoadHud_f()
{
    const int argc = Cmd_ArgCount();
    if (argc != 5 && argc != 6) {
        Con_Message("usage: loadhud <hudfile> <org> <px> <py> <tag>\n");
        Con_Message("       loadhud <hudfile> <org> <px> <py>\n");
        Con_Message(" Default tag is 'hud'\n");
        return;
    }
    const char* file = Cmd_Arg(1);
    const int code = Lmp_ArgInt(Cmd_Arg(2));
    const int px = Lmp_ArgInt(Cmd_Arg(3));
    const int py = Lmp_ArgInt(Cmd_Arg(4));
    const char* tag = argc == 6 ? Cmd_Arg(5) : "hud";
    LmpSlot* slot = Lmp_FreeSlot();
    if (!slot)
        return;
    if (!COM_LoadFileToTemp(file)) {
        Con_Message("Pic not found\n");
        return;
    }
    const Picture* pic = SCR_LmpPicture(file);
    if (!pic) {
        Con_Message("Pic not load\n");
        return;
    }
    int x = 0, y = 0;
    SCR_PlaceLocalLmp(code, px, py, pic->width, pic->height, &x, &y);
    Con_Message("pic %s, hudx %d, hudy %d\n", file, x, y);
    Lmp_FillLoaded(slot, x, y, file, tag);
}

void SCR_UnloadHud_f()
{
    if (Cmd_ArgCount() != 2) {
        Con_Message("usage: unloadhud <tag>\n");
        return;
    }
    char tag[LMP_TAG_SIZE];
    Lmp_Copy(tag, Cmd_Arg(1));
    for (LmpSlot& slot : lmp_slots)
        if (slot.in_use && !slot.one_frame && !strcmp(slot.tag, tag))
            slot.in_use = 0;
}

void SCR_ListHud_f()
{
    for (const LmpSlot& slot : lmp_slots)
        if (slot.in_use)
            Con_Message("hudfile:'%s', x:'%d' y:'%d'\n", slot.tag, slot.x, slot.y);
}

// ---------------------------------------------------------------------------------------
// The table's life and drawing

void SCR_ClearLmps()
{
    for (LmpSlot& slot : lmp_slots)
        slot = LmpSlot{};
}

void SCR_FreeFrameLmps()
{
    for (LmpSlot& slot : lmp_slots)
        if (slot.one_frame)
            slot = LmpSlot{};
}

void SCR_DrawLmps()
{
    for (LmpSlot& slot : lmp_slots) {
        if (!slot.in_use)
            continue;
        switch (slot.draw_type) {
        case LMP_REPEATED: {
            const Picture* pic = SCR_LmpPicture(slot.picture);
            const int copies = slot.count < LMP_MAX_COPIES ? slot.count : LMP_MAX_COPIES;
            for (int j = 0; j < copies; j++)
                ui_draw.pic(slot.x + j * slot.x_step, slot.y + j * slot.y_step, pic);
            break;
        }
        case LMP_TEXT:
            ui_draw.string(slot.x, slot.y, slot.picture, 0);
            break;
        case LMP_PERCENT_ALPHA:
            ui_draw.alpha_pic(slot.x, slot.y, SCR_LmpPicture(slot.picture), (float)slot.count * 0.01f);
            break;
        case LMP_ALPHA:
            ui_draw.alpha_pic(slot.x, slot.y, SCR_LmpPicture(slot.picture), slot.alpha);
            break;
        default:
            ui_draw.pic(slot.x, slot.y, SCR_LmpPicture(slot.picture));
            break;
        }
        if (slot.one_frame)
            slot = LmpSlot{};
    }
}
