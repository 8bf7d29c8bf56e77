// The renderer's 2D drawing and the sound calls as the menus and the HUD make them.
#include "render/render.h"
#include "sound/sound.h"
#include "ui/ui.h"

namespace {

void UI_TintedString(int x, int y, const char* text, int count, int size, const float colour[3])
{
    Draw_SetTextModulate(1);
    Draw_SetTextColour(colour[0], colour[1], colour[2]);
    Draw_ScaledString(x, y, text, count, size);
    Draw_SetTextColour(1, 1, 1);
    Draw_SetTextModulate(0);
}

}  // namespace

const UiDraw ui_draw_renderer = {
    Draw_CachePicKeeping, Draw_Pic,           Draw_AlphaPic,       Draw_String,        UI_TintedString,
    Draw_FadeScreen,      Draw_CachePic,      Draw_Character,      Draw_AltString,     Draw_TranslatedPlayerPic,
    Draw_ConsoleBack,     Draw_SetTextModulate, Draw_SetTextColour, S_LocalSound,       S_MixDuringLoad,
};

UiDraw ui_draw = ui_draw_renderer;
