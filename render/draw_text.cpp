// The console font and its large companion, characters and strings with colour codes, the
// centre message with its layouts, and the modal yes/no prompt.
#include <GL/gl.h>
#include <initializer_list>

#include <climits>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"
#include "core/wad.h"
#include "models/image.h"
#include "models/texture.h"
#include "render/render.h"
#include "sound/sound.h"

// Text is drawn as quads cut from a 16 by 16 cell font texture, which Draw_LoadCharset must have
// loaded first. The string calls share one routine that reads colour escapes, while single
// characters take their colour from text_colour. A centre message is stored by SCR_CenterPrint,
// aged by SCR_UpdateCenterPrint, turned into positioned glyphs by SCR_LayoutCenterPrint and then
// drawn. Centre message and prompt split their text with the same LineLength helper. The drawing
// calls change the texture environment, and the string and centre message paths put it back to
// GL_REPLACE with white as the colour.
int char_texture = 0;
int newchar_texture = 0;
CvarRecord scr_centertime = CVAR("scr_centertime", "2", 0, 0);
CvarRecord scr_printspeed = CVAR("scr_printspeed", "8", 0, 0);

char scr_center_text[CENTER_TEXT_SIZE];
// Client time at which the current message was set; typing and fading are measured from it.
float scr_center_start = 0;
// Seconds left to show the message. It goes on falling below zero after the message has expired.
float scr_center_left = 0;
int scr_center_lines = 0;
// Points at the caller's string without copying it, so that string must outlive the prompt.
// SCR_AskYesNo puts an empty string here for null.
const char* scr_prompt_text = "";
int scr_prompt_active = 0;

// The colour the console's colour escapes chose for the characters drawn next.
static float text_colour[3] = {1, 1, 1};

// ---------------------------------------------------------------------------------------
// The font

void Draw_LoadCharset()
{
    Cvar_RegisterVariable(&scr_centertime);
    Cvar_RegisterVariable(&scr_printspeed);

    // A font texture that already exists is kept. The paths are tried in order and the first that
    // loads wins.
    if (!char_texture) {
        for (const char* path : {"gfx/wad/conchars", "gfx/wad/charset", "gfx/charset", "gfx/conchar"}) {
            char_texture = GL_LoadTextureFile(path, 0, 0);
            if (char_texture)
                break;
        }
    }
    newchar_texture = GL_LoadTextureFile("gfx/newcharset", 0, 0);
    if (char_texture)
        return;

    const WadLumpInfo* info = W_GetLumpinfo("conchars");  // a missing lump is fatal there
    // The upload below reads 128 * 128 bytes, so a shorter lump would be read past its end.
    if (info->size < 128 * 128)
        Sys_FatalError("Draw_LoadCharset: conchars is %d bytes, not 16384", info->size);
    uint8_t* font = wad_base + info->filepos;
    Con_Message("Conchars loaded\n");
    // Index 0 is rewritten to 255 before the upload. This edits the loaded wad data itself, so
    // later readers of the lump see the changed bytes.
    for (int i = 0; i < 128 * 128; i++)
        if (font[i] == 0)
            font[i] = 255;
    char identifier[64] = "charset";
    char_texture = GL_LoadTexture(identifier, 128, 128, font, 0, 1, 1);
}

// Stores the colour as well as setting it, because Draw_Character sets black for its shadow and
// then needs the chosen colour again. Strings do not read the stored colour.
void Draw_SetTextColour(float r, float g, float b)
{
    text_colour[0] = r;
    text_colour[1] = g;
    text_colour[2] = b;
    glColor3f(r, g, b);
}

// Under GL_REPLACE the current colour does not tint the font, so coloured characters need modulate
// on.
void Draw_SetTextModulate(int modulate)
{
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, modulate ? GL_MODULATE : GL_REPLACE);
}

// Emits one textured quad and must run between glBegin(GL_QUADS) and glEnd, with the font bound.
// The low four bits of the code give the column and the rest the row: code 65 is column 1, row 4,
// so s is 0.0625 and t is 0.25. Codes must lie in 0 to 255 to stay inside the texture.
static void Draw_Cell(float x, float y, float w, float h, int code)
{
    const float s = (code & 15) / 16.0f;
    const float t = (code >> 4) / 16.0f;
    const float size = 1 / 16.0f;
    glTexCoord2f(s, t);
    glVertex2f(x, y);
    glTexCoord2f(s + size, t);
    glVertex2f(x + w, y);
    glTexCoord2f(s + size, t + size);
    glVertex2f(x + w, y + h);
    glTexCoord2f(s, t + size);
    glVertex2f(x, y + h);
}

void Draw_Character(int x, int y, int num)
{
    num &= 255;
    // A space has nothing to draw, and at y -8 or less the 8 pixel cell lies wholly above the
    // screen.
    if (num == 32 || y <= -8)
        return;
    glBindTexture(GL_TEXTURE_2D, (GLuint)char_texture);
    glBegin(GL_QUADS);
    if (con_3dfont.value) {
        // A shadow, then the character itself one pixel up and left in the text colour
        // (white unless the console's colour escapes chose another).
        glColor4f(0, 0, 0, con_3dfont.value);
        Draw_Cell((float)x, (float)y, 8, 8, num);
        glColor4f(text_colour[0], text_colour[1], text_colour[2], 1);
        Draw_Cell((float)(x - 1), (float)(y - 1), 8, 8, num);
    } else {
        Draw_Cell((float)x, (float)y, 8, 8, num);
    }
    glEnd();
}

// Strings: cell is the character size, alt takes every character from the alternate half.
static void Draw_TextCells(int x, int y, const char* text, int count, int cell, int alt)
{
    if (y <= -8 || !text)
        return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // A count of 0 means the whole string. The count is in bytes of text, so the characters of a
    // colour escape use it up too.
    int n = count ? count : (int)strlen(text);

    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, (GLuint)char_texture);
    glBegin(GL_QUADS);
    auto draw = [&](int c) {
        if (c != ' ') {
            // Sets bit 7 and keeps the rest: 'A', 65, becomes 193, the same column eight rows
            // further down.
            if (alt)
                c = (c & 15) | (((c >> 4) | 8) << 4);
            Draw_Cell((float)x, (float)y, (float)cell, (float)cell, c & 255);
        }
        x += cell;
        if (x > vid_state.width - 16)
            y += cell;
    };
    while (*p && n > 0) {
        if (*p == '&') {
            if (p[1] == 'f') {
                // "&f", three colour digits, two more characters, then the character drawn.
                int present = 1;
                // Stops at the first zero byte, so a short escape at the end of the string is not
                // read past its terminator. An incomplete escape ends the drawing.
                for (int i = 2; i <= 7 && present; i++)
                    present = p[i] != 0;
                if (!present)
                    break;
                // Digits 0 to 9 map to 0 to 1. "&f9001 Multi" gives red from 9, 0, 0, skips '1'
                // and the space, and draws 'M' next.
                glColor3f((p[2] - '0') / 9.0f, (p[3] - '0') / 9.0f, (p[4] - '0') / 9.0f);
                p += 7;
                n -= 7;
                // The character after an escape is drawn as it is, even if it is another '&'.
                // Escape and character together take 8 from n, which may go below zero and so ends
                // the loop.
                draw(*p++);
                n--;
                continue;
            }
            if (p[1] == 'r') {
                // At least two characters must follow "&r"; with fewer, drawing stops here.
                if (!p[2] || !p[3])
                    break;
                glColor3f(1, 1, 1);
                p += 2;
                n -= 2;
                draw(*p++);
                n--;
                continue;
            }
            if (!p[1])
                break;  // a '&' at the very end is not drawn
        }
        draw(*p++);
        n--;
    }
    glEnd();
    // A colour set by an escape would otherwise carry over into whatever is drawn next.
    glColor3f(1, 1, 1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void Draw_String(int x, int y, const char* text, int count)
{
    Draw_TextCells(x, y, text, count, 8, 0);
}

void Draw_AltString(int x, int y, const char* text, int count)
{
    Draw_TextCells(x, y, text, count, 8, 1);
}

void Draw_ScaledString(int x, int y, const char* text, int count, int size)
{
    // Whole steps of the 8 pixel cell: size 12 gives scale 2 and 16 pixel cells, and a size below
    // 10 gives the plain 8.
    int scale = size / 5;
    Draw_TextCells(x, y, text, count, (scale > 1 ? scale : 1) * 8, 0);
}

void Draw_SizedCharacter(int x, int y, int num, int height, int width)
{
    num &= 255;
    if (num == 32 || y <= -8)
        return;
    // Positions are in units of an eighth of the cell, so they grow with it: x 100 at width 16
    // lands on pixel 200. Callers with real pixel positions must divide first.
    const float px = (float)(x * (width / 8));
    const float py = (float)(y * (height / 8));
    glBindTexture(GL_TEXTURE_2D, (GLuint)newchar_texture);
    glBegin(GL_QUADS);
    Draw_Cell(px, py, (float)width, (float)height, num);
    glEnd();
}

// ---------------------------------------------------------------------------------------
// The centre message

// The length of the line at `start`, at most `max` characters; *next is where the next line
// starts (after the break that ends this one; a line cut at `max` goes on to its break), null
// after the last line.
static int LineLength(const char* start, int max, const char** next)
{
    int l = 0;
    while (l < max && start[l] && start[l] != '\n')
        l++;
    const char* end = start + l;
    // A text ending in a break yields one more, empty line, which agrees with the count of breaks
    // plus one in SCR_CenterPrint.
    while (*end && *end != '\n')
        end++;
    *next = *end ? end + 1 : nullptr;
    return l;
}

void SCR_CenterPrint(const char* text)
{
    if (!text)
        text = "";
    // Text longer than the buffer is cut and still terminated. The console copy and the line count
    // below use the full text.
    snprintf(scr_center_text, sizeof scr_center_text, "%s", text);
    scr_center_left = scr_centertime.value;
    scr_center_start = (float)cl.time;
    if (print_center_to_console.value)
        Con_Message("%s\n", text);
    scr_center_lines = 1;
    for (const char* c = text; *c; c++)
        if (*c == '\n')
            scr_center_lines++;
}

void SCR_UpdateCenterPrint()
{
    // Takes off one frame's time per call, so it should run once a frame. During intermission the
    // message stays up after its time has run out.
    scr_center_left -= (float)host_frame_interval;
    if (key_dest == 0 && (scr_center_left > 0 || cl.intermission))
        SCR_DrawCenterPrint();
}

// The letter after a leading '/' in the message picks one of these. LAYOUT_PLAIN covers all other
// text, including a '/' with an unknown letter, which is then shown as typed.
enum CenterLayout { LAYOUT_A, LAYOUT_D, LAYOUT_H, LAYOUT_N, LAYOUT_O, LAYOUT_T, LAYOUT_Y,
                    LAYOUT_PLAIN };

static int IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Fills out with at most max glyphs and returns how many were written. It draws nothing and
// changes no state.
int SCR_LayoutCenterPrint(CenterGlyph* out, int max)
{
    const char* text = scr_center_text;
    const int W = vid_state.width, H = vid_state.height;
    const int s = newchar_texture && center_newfont.value ? 2 : 1;
    const float elapsed = (float)cl.time - scr_center_start;

    CenterLayout layout = LAYOUT_PLAIN;
    int skip = 0;  // layout characters at the start of the text
    int dx = 0, dy = 0;
    if (text[0] == '/') {
        switch (text[1]) {
        case 'A': layout = LAYOUT_A; skip = 2; break;
        case 'D': layout = LAYOUT_D; skip = 2; break;
        case 'H': layout = LAYOUT_H; skip = 2; break;
        case 'O': layout = LAYOUT_O; skip = 2; break;
        case 'T': layout = LAYOUT_T; skip = 2; break;
        case 'Y': layout = LAYOUT_Y; skip = 2; break;
        case 'N':
            // Without two digits the text stays plain and skip stays 0. The digits are tenths of
            // the screen: "/N52" at 640 by 480 gives a base of x 320, y 96.
            if (IsDigit(text[2]) && IsDigit(text[3])) {
                layout = LAYOUT_N;
                skip = 4;
                dx = text[2] - '0';
                dy = text[3] - '0';
            }
            break;
        default: break;
        }
    }
    const int typed = cl.intermission || layout == LAYOUT_T;
    // At speed 8, 1.5 seconds give a budget of 12. It is tested after a character is handled, so
    // 13 are passed, and the layout characters at the start count among them.
    int budget = typed ? R_ClampToInt(scr_printspeed.value * elapsed) : 9999;
    const int max_length = layout == LAYOUT_O ? 4090 : 40;

    int line_y = scr_center_lines > 4 ? 48 : (int)(H * 0.35f);
    line_y = R_ClampToInt(line_y + centeryoffset.value);
    const int lower = (int)(0.4f * H);
    // Characters per row for LAYOUT_O: 64 at width 640. The minimum of 1 prevents a division by
    // zero on narrow screens.
    int rows = W / 8 - 16;
    if (rows < 1)
        rows = 1;

    int count = 0;
    const char* next = text;
    for (int first = 1; next; first = 0) {
        const char* start = next;
        const int l = LineLength(start, max_length, &next);
        // Centres on the full line length, so skipped layout characters still take up their width.
        int x = (W - 8 * s * l) / 2;
        // The layout characters stand only at the start of the first line.
        const int from = first ? skip : 0;
        for (int j = 0; j < l; j++, x += 8 * s) {
            if (j >= from && count < max) {
                CenterGlyph& g = out[count];
                g = {x, line_y, (unsigned char)start[j], 0, 0, 0};
                switch (layout) {
                // Here j still counts the two skipped characters, so the first visible one stands
                // at x 36, not 20.
                case LAYOUT_A: g.x = 20 + 8 * j; g.y = R_ClampToInt(line_y + 0.4 * H); break;
                case LAYOUT_D:
                    g = {20 + 16 * j, R_ClampToInt(line_y + 0.4 * H), g.code, 1, 8, 16};
                    break;
                case LAYOUT_H:
                    g = {20 + 8 * j, R_ClampToInt(line_y + 0.4 * H), g.code, 1, 16, 8};
                    break;
                case LAYOUT_N:
                    g.x = R_ClampToInt(8.0 * j + W * dx / 10.0);
                    g.y = R_ClampToInt(H * dy / 10.0);
                    break;
                case LAYOUT_O:
                    // Wraps one long line into rows 12 pixels apart. With 64 to a row, j 63 gives
                    // x 508, and j 64 gives x 4 one row down.
                    g = {8 * j + 4 - 8 * rows * (j / rows), lower + 12 * (j / rows), g.code, 1, 16, 8};
                    break;
                case LAYOUT_T: break;
                // Swapping the coordinates makes the text run down the screen, with later lines
                // further right.
                case LAYOUT_Y: g.x = line_y; g.y = x; break;
                case LAYOUT_PLAIN:
                    // Halved because Draw_SizedCharacter doubles positions for a 16 pixel cell.
                    if (s == 2 && text[0] != '/')
                        g = {x / 2, line_y / 2, g.code, 1, 16, 16};
                    break;
                }
                count++;
            }
            if (budget == 0)
                return count;
            budget--;
        }
        line_y += 8 * s;
    }
    return count;
}

void SCR_DrawCenterPrint()
{
    // Static to keep the large array off the stack; its contents mean nothing between calls.
    static CenterGlyph glyphs[CENTER_TEXT_SIZE];
    const int blend = centerprint_blend.value != 0;
    if (!blend) {
        glDisable(GL_BLEND);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    } else {
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    const int fade = !cl.intermission && centerfade.value;
    float alpha = 1;
    if (fade) {
        const float t = (float)cl.time - scr_center_start;
        // Rises over the first second and falls over the next: 0.5 at both 0.5 and 1.5 seconds.
        // Later values are negative, which OpenGL clamps to 0.
        alpha = t < 1 ? t : 2 - t;
    }

    const int count = SCR_LayoutCenterPrint(glyphs, CENTER_TEXT_SIZE);
    for (int i = 0; i < count; i++) {
        const CenterGlyph& g = glyphs[i];
        // Set again for each glyph because Draw_Character changes the current colour when
        // con_3dfont is on.
        if (fade)
            glColor4f(1, 1, 1, alpha);
        if (g.sized)
            Draw_SizedCharacter(g.x, g.y, g.code, g.height, g.width);
        else
            Draw_Character(g.x, g.y, g.code);
    }

    glColor4f(1, 1, 1, 1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (!blend)
        glEnable(GL_BLEND);
}

// ---------------------------------------------------------------------------------------
// The yes/no prompt

int SCR_AskYesNo(const char* text)
{
    if (client_session.state == 0 || !vid_main_window)
        return 1;  // no keyboard to answer with
    scr_prompt_text = text ? text : "";
    scr_prompt_active = 1;
    // One refresh with the flag up puts the question on screen. The flag drops at once, so the
    // refresh after the answer is made without it.
    SCR_RefreshScreen();
    scr_prompt_active = 0;
    S_ClearBuffer();

    // The answer is the next key: one pressed before the question does not count.
    key_last_key = 0;
    for (;;) {
        key_capture_count = -1;
        Sys_PumpMessages();
        if (key_last_key == 'y' || key_last_key == 'n' || key_last_key == 27)
            break;
        // Sleeps between polls so that waiting does not keep the processor busy.
        Sys_SleepTick();
    }
    SCR_RefreshScreen();
    return key_last_key == 'y';
}

void SCR_DrawPromptText()
{
    int y = (int)(vid_state.height * 0.35f);
    // Shows at most 40 characters of each line; a longer line loses its rest.
    for (const char* next = scr_prompt_text; next; y += 8) {
        const char* start = next;
        const int l = LineLength(start, 40, &next);
        // An empty line is only a step down (a count of 0 would draw the whole rest).
        if (l)
            Draw_String((vid_state.width - 8 * l) / 2, y, start, l);
    }
}
