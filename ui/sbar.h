// The status bar's pictures, state and drawing routines (sbar.cpp). The screen update calls
// the three entry points declared in ui/ui.h; the rest is here for the tests.
#pragma once

#include "ui/ui.h"

// The pictures of gfx.wad the bar draws, loaded once by Sbar_Init; a lump gfx.wad lacks is
// null and draws nothing.
struct SbarPictures {
    Picture* digits[2][11];  // colour 0 and 1: 0 .. 9, then the minus
    Picture* colon;
    Picture* slash;
    Picture* weapons[7][7];  // [row][weapon bit]: owned, active, five flash frames
    Picture* ammo[4];        // shells, nails, rockets, cells
    Picture* armour[3];
    Picture* items[6];       // item bits 17 .. 22
    Picture* sigils[4];      // item bits 28 .. 31
    Picture* faces[5][2];    // [health level][normal, pain]
    Picture* face_invis;
    Picture* face_invuln;
    Picture* face_invis_invuln;
    Picture* face_quad;
    Picture* sbar;
    Picture* ibar;
    Picture* scorebar;
    Picture* disc;
    Picture* merrasin_weapons[7][5];  // laser, hammer, grenade-proximity, proximity-grenade, proximity
    Picture* merrasin_items[2];       // wet suit, empathy shield
    Picture* talvo_invbar[2];
    Picture* talvo_weapons[5];
    Picture* talvo_items[2];          // shield, anti-gravity
    Picture* talvo_teambord;
    Picture* talvo_ammo[3];           // lava, multi, plasma
    int loaded;
};
extern SbarPictures sbar_pictures;

// The scoreboard holds at most 16 entries; the frag order lists those in use, most frags
// first (equal frags in slot order).
enum { SBAR_MAX_SCORES = 16, SBAR_NUMBER_TEXT = 12 };
struct SbarFragOrder {
    int index[SBAR_MAX_SCORES];
    int count;
};
extern SbarFragOrder sbar_frag_order;

// The heartbeat: the client time the next beat is due, and the clock when it was set.
extern float sbar_next_beat;
extern float sbar_beat_clock;
// 1 while the scoreboard key (+showscores) is held.
extern int sbar_showscores;

// Bar coordinates: x 0 .. 320 across the bar, y from the top of the screen's bottom 24 lines.
void Sbar_PutPic(int x, int y, const Picture* pic);
void Sbar_PutPicAlpha(int x, int y, const Picture* pic, float alpha);
void Sbar_PutChar(int x, int y, int character);
void Sbar_PutText(int x, int y, const char* text);
// A minus for negative values, then the digits of the magnitude; out holds SBAR_NUMBER_TEXT.
int Sbar_FormatInt(int value, char* out);
void Sbar_PutNumber(int x, int y, int value, int digits, int colour);
// The same at screen coordinates, drawn without the bar's alpha (the intermission).
void Sbar_PutBigNumber(int x, int y, int value, int digits, int colour);
void Sbar_OrderFrags();
// The palette index of a row colour given as nibble x 16.
int Sbar_RowColour(int base);

void Sbar_DrawFaceArea();
void Sbar_DrawInventoryBar();
void Sbar_DrawFragStrip();
void Sbar_DrawScorePanel();
void Sbar_DrawLevelStats();
void Sbar_DrawRanking();
void Sbar_DrawSideRanking();
