// The renderer's 2D drawing as the quick menus and the HUD call it.
#include "render/render.h"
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
    Draw_CachePicKeeping, Draw_Pic, Draw_AlphaPic, Draw_String, UI_TintedString, Draw_FadeScreen,
};

UiDraw ui_draw = ui_draw_renderer;
