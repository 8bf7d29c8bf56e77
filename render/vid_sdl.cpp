// The window and the OpenGL context on SDL2: video start-up, opening the windowed or
// fullscreen mode, the window's events (keys, mouse buttons, wheel, activation, moves, the
// close box), the end of a frame and shutdown.
#include <SDL.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"
#include "render/render.h"
#include "sound/sound.h"

SDL_Window* vid_main_window = nullptr;
int app_active = 0;
int app_minimised = 0;
int vid_skip_swap = 0;
int vid_window_x = 0, vid_window_y = 0;
int vid_window_width = 0, vid_window_height = 0;
WindowRect vid_window_rect = {};
int vid_window_centre_x = 0, vid_window_centre_y = 0;
int gl_state_ready = 0;

static SDL_GLContext vid_context = nullptr;
static SDL_DisplayMode vid_fullscreen_settings;  // stored for re-setting after a deactivation
static int vid_need_restore = 0;
static int vid_sound_active = 0;     // the sound output is unblocked
static int vid_mouse_windowed = 0;   // the windowed-mouse flag of the end of frame

static int VID_SdlConfirmBox(const char* title, const char* text)
{
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION, vid_main_window, title, text, 2,
                                    buttons, nullptr};
    int answer = 0;
    if (SDL_ShowMessageBox(&box, &answer) != 0)
        return 0;
    return answer == 1;
}
int (*vid_confirm_box)(const char* title, const char* text) = VID_SdlConfirmBox;

static void VID_ErrorBox(const char* title, const char* text)
{
    fprintf(stderr, "%s: %s\n", title, text);
    const char* display = getenv("DISPLAY");
    if (display && *display)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

void* VID_GetProcAddress(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

static int VID_SdlClipboardText(char* out, int size)
{
    if (size < 1 || !SDL_WasInit(SDL_INIT_VIDEO))
        return 0;
    char* text = SDL_GetClipboardText();  // "" when there is none; always to be freed
    if (!text)
        return 0;
    int length = 0;
    while (text[length] && length < size - 1) {
        out[length] = text[length];
        length++;
    }
    out[length] = 0;
    SDL_free(text);
    return length;
}
int (*vid_clipboard_text)(char* out, int size) = VID_SdlClipboardText;

// ---------------------------------------------------------------------------------------
// Start-up

// Registers the window's platform (SDL video), reads the start-up file and fills entry 0.
static void VID_PrepareWindowClass(int* startup_found, int* startup_width, int* startup_bpp)
{
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");  // the close box asks first
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");  // the activation code does it
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        Sys_FatalError("Couldn't register window class");
    *startup_found = VID_ReadStartupFile(startup_width, startup_bpp);
    VID_PrepareModeList(*startup_found, *startup_width);
}

// The display's modes as SDL lists them.
static DisplayInfo VID_QueryDisplay()
{
    static DisplayModeInfo modes[256];
    DisplayInfo display = {modes, 0, 0, 0, 0};
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        display.desktop_width = desktop.w;
        display.desktop_height = desktop.h;
        display.palette_desktop = SDL_ISPIXELFORMAT_INDEXED(desktop.format) ? 1 : 0;
    }
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count && display.mode_count < 256; i++) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0)
            continue;
        modes[display.mode_count++] = {m.w, m.h, (int)SDL_BITSPERPIXEL(m.format)};
    }
    return display;
}

// The pixel format: SDL takes it before the window is made. Double-buffered RGB with depth
// and stencil, from a compatibility-profile context.
static int VID_ApplyPixelFormat()
{
    const struct {
        SDL_GLattr attribute;
        int value;
    } wanted[] = {
        {SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY},
        {SDL_GL_CONTEXT_MAJOR_VERSION, 1},
        {SDL_GL_CONTEXT_MINOR_VERSION, 1},
        {SDL_GL_DOUBLEBUFFER, 1},
        {SDL_GL_RED_SIZE, 8},
        {SDL_GL_GREEN_SIZE, 8},
        {SDL_GL_BLUE_SIZE, 8},
        {SDL_GL_ALPHA_SIZE, 0},
        {SDL_GL_DEPTH_SIZE, 24},
        {SDL_GL_STENCIL_SIZE, 8},
        {SDL_GL_ACCUM_RED_SIZE, 0},
    };
    for (const auto& w : wanted) {
        if (SDL_GL_SetAttribute(w.attribute, w.value) != 0) {
            VID_ErrorBox("Error", "ChoosePixelFormat failed");
            return 0;
        }
    }
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        VID_ErrorBox("Error", "SetPixelFormat failed");
        return 0;
    }
    return 1;
}

void VID_InitVideo(uint8_t* palette)
{
    VID_RegisterVariables();

    int startup_found = 0, startup_width = 0, startup_bpp = 0;
    VID_PrepareWindowClass(&startup_found, &startup_width, &startup_bpp);

    DisplayInfo display = VID_QueryDisplay();
    vid_desktop_width = display.desktop_width;
    vid_desktop_height = display.desktop_height;
    VID_EnumerateFullscreenModes(&display);
    int mode = VID_ChooseMode(&display, startup_found, startup_width, startup_bpp);

    vid_initialised = 1;
    VID_ComputeConsoleSize(mode);
    vid_state.colour_map = host_colour_map;
    VID_ApplyGammaToPalette(palette);
    VID_BuildPaletteTables(palette);

    VID_ApplyPixelFormat();
    VID_SetMode(mode, palette);

    vid_context = SDL_GL_CreateContext(vid_main_window);
    if (!vid_context)
        Sys_FatalError(
            "Could not initialize GL (wglCreateContext failed).\n\nMake sure you in are 65535 color mode, and try running -window.");
    if (SDL_GL_MakeCurrent(vid_main_window, vid_context) != 0)
        Sys_FatalError("wglMakeCurrent failed");

    int stencil = 0;
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    if (!stencil)
        Con_Message(" * This engine version have Stencil buffer disabled\n");

    GL_ReportAndInitState();
    // The new window starts black.
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(vid_main_window);
    gl_state_ready = 1;
}

// ---------------------------------------------------------------------------------------
// Opening a mode

static void VID_ClampConsoleToMode(const VideoMode& mode)
{
    if (vid_state.console_height > mode.height)
        vid_state.console_height = mode.height;
    if (vid_state.console_width > mode.width)
        vid_state.console_width = mode.width;
    vid_state.width = vid_state.console_width;
    vid_state.height = vid_state.console_height;
}

static void VID_CentreWindow(SDL_Window* window, int w, int h)
{
    SDL_DisplayMode desktop = {};
    SDL_GetDesktopDisplayMode(0, &desktop);
    int x, y;
    VID_CentrePosition(desktop.w, desktop.h, w, h, &x, &y);
    SDL_SetWindowPosition(window, x, y);
    vid_window_x = x;
    vid_window_y = y;
}

static int VID_OpenWindowedMode(int mode)
{
    const VideoMode& m = video_modes[mode];
    SDL_Window* window = SDL_CreateWindow("Corvalen", SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, m.width, m.height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        Sys_FatalError("Couldn't create DIB window");
    VID_CentreWindow(window, m.width, m.height);
    SDL_ShowWindow(window);
    display_state = DISPLAY_WINDOWED;
    VID_ClampConsoleToMode(m);
    vid_main_window = window;
    return 1;
}

// The SDL display mode of a fullscreen entry: the display's own mode of that size and depth.
static int VID_FindDisplayMode(const VideoMode& m, SDL_DisplayMode* out)
{
    int width = m.width << m.halved;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode d;
        if (SDL_GetDisplayMode(0, i, &d) == 0 && d.w == width && d.h == m.height &&
            (int)SDL_BITSPERPIXEL(d.format) == m.bits_per_pixel) {
            *out = d;
            return 1;
        }
    }
    // A forced entry the display does not list: let SDL find the nearest.
    SDL_DisplayMode want = {0, width, m.height, 0, nullptr};
    return SDL_GetClosestDisplayMode(0, &want, out) != nullptr;
}

static int VID_OpenFullscreenMode(int mode)
{
    const VideoMode& m = video_modes[mode];
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    SDL_Window* window = SDL_CreateWindow("Corvalen", 0, 0, m.width << m.halved, m.height, flags);
    if (!window)
        Sys_FatalError("Couldn't create DIB window");
    if (!vid_desktop_mode) {
        if (!VID_FindDisplayMode(m, &vid_fullscreen_settings) ||
            SDL_SetWindowDisplayMode(window, &vid_fullscreen_settings) != 0 ||
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
            Sys_FatalError("Couldn't set fullscreen DIB mode");
    } else if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        Sys_FatalError("Couldn't set fullscreen DIB mode");
    }
    display_state = DISPLAY_FULLSCREEN;
    SDL_ShowWindow(window);
    VID_ClampConsoleToMode(m);
    vid_window_x = vid_window_y = 0;
    vid_main_window = window;
    return 1;
}

static void VID_DispatchPending()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        VID_WindowProc(&event);
}

int VID_SetMode(int mode, const uint8_t* palette)
{
    if ((vid_windowed && mode != 0) || (!vid_windowed && (mode < 1 || mode >= video_mode_count)))
        Sys_FatalError("Bad video mode\n");

    const int held = screen_updates_disabled;
    screen_updates_disabled = 1;

    const VideoMode& m = video_modes[mode];
    if (m.type == MODE_WINDOWED) {
        if (_windowed_mouse.value && key_dest == 0) {
            VID_OpenWindowedMode(mode);
            IN_GrabMouse();
            IN_HideCursor();
        } else {
            IN_UngrabMouse();
            IN_ShowCursor();
            VID_OpenWindowedMode(mode);
        }
    } else if (m.type == MODE_FULLSCREEN) {
        VID_OpenFullscreenMode(mode);
        IN_GrabMouse();
        IN_HideCursor();
    } else {
        Sys_FatalError("VID_SetMode: Bad mode type in modelist");
    }

    vid_window_width = m.width;
    vid_window_height = m.height;
    VID_UpdateWindowRect();

    screen_updates_disabled = held;

    SDL_RaiseWindow(vid_main_window);
    VID_BuildPaletteTables(palette);
    vid_current_mode = mode;
    Cvar_SetFloat("vid_mode", (float)mode);

    VID_DispatchPending();
    SDL_Delay(100);
    SDL_RaiseWindow(vid_main_window);

    VID_ReleaseAllKeys();

    Con_MessageNoRedraw("Video mode %s initialized.\n", VID_ModeName(mode));
    VID_BuildPaletteTables(palette);
    vid_state.recalculate_view = 1;
    return 1;
}

void VID_UpdateWindowRect()
{
    vid_window_rect.left = vid_window_x;
    vid_window_rect.top = vid_window_y;
    vid_window_rect.right = vid_window_x + vid_window_width;
    vid_window_rect.bottom = vid_window_y + vid_window_height;
    vid_window_centre_x = (int)((vid_window_rect.left + vid_window_rect.right) * 0.5);
    vid_window_centre_y = (int)((vid_window_rect.top + vid_window_rect.bottom) * 0.5);
    IN_ClipCursor();
}

void VID_ReleaseAllKeys()
{
    for (int k = 0; k < 256; k++)
        Key_HandleEvent(k, 0);
    Key_ReleaseAll();
    IN_ResetMouse();
}

void VID_ReleaseMouse()
{
    IN_UngrabMouse();
}

void GL_GetRenderRect(int* x, int* y, int* width, int* height)
{
    *x = 0;
    *y = 0;
    *width = vid_window_rect.right - vid_window_rect.left;
    *height = vid_window_rect.bottom - vid_window_rect.top;
}

// ---------------------------------------------------------------------------------------
// Events

void VID_OnActivate(int active, int minimised)
{
    app_active = active;
    app_minimised = minimised;

    if (!active && vid_sound_active) {
        SNDDMA_BlockSound();
        vid_sound_active = 0;
    } else if (active && !vid_sound_active) {
        SNDDMA_UnblockSound();
        vid_sound_active = 1;
    }

    if (active) {
        if (display_state == DISPLAY_FULLSCREEN) {
            IN_GrabMouse();
            IN_HideCursor();
            if (gl_state_ready && vid_need_restore) {
                vid_need_restore = 0;
                if (!vid_desktop_mode) {
                    SDL_SetWindowDisplayMode(vid_main_window, &vid_fullscreen_settings);
                    SDL_SetWindowFullscreen(vid_main_window, SDL_WINDOW_FULLSCREEN);
                } else {
                    SDL_SetWindowFullscreen(vid_main_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
                }
                SDL_ShowWindow(vid_main_window);
                SDL_SetWindowPosition(vid_main_window, 0, 0);
            }
        } else if (display_state == DISPLAY_WINDOWED && _windowed_mouse.value && key_dest == 0) {
            IN_GrabMouse();
            IN_HideCursor();
        }
    } else {
        if (display_state == DISPLAY_FULLSCREEN) {
            IN_UngrabMouse();
            IN_ShowCursor();
            if (gl_state_ready && vid_main_window) {
                SDL_SetWindowFullscreen(vid_main_window, 0);
                vid_need_restore = 1;
            }
        } else if (display_state == DISPLAY_WINDOWED && _windowed_mouse.value) {
            IN_UngrabMouse();
            IN_ShowCursor();
        }
    }
}

// SDL scan code to PC scan code (set 1); the extended keys give the codes of their keypad
// twins, which is how the key numbers treat them.
int VID_ScanCodeOfSdl(int sdl_scancode)
{
    static const struct {
        int sdl;
        uint8_t pc;
    } table[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
        {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
        {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
        {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
        {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
        {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
        {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
        {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
        {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_KP_ENTER, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_RCTRL, 0x1D},
        {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20},
        {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
        {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
        {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
        {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D},
        {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30},
        {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_KP_DIVIDE, 0x35},
        {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_RALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
        {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
        {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40},
        {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43},
        {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_PAUSE, 0x45},
        {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_HOME, 0x47}, {SDL_SCANCODE_KP_7, 0x47},
        {SDL_SCANCODE_UP, 0x48}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_PAGEUP, 0x49},
        {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_LEFT, 0x4B},
        {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_RIGHT, 0x4D},
        {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_END, 0x4F},
        {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_DOWN, 0x50}, {SDL_SCANCODE_KP_2, 0x50},
        {SDL_SCANCODE_PAGEDOWN, 0x51}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_INSERT, 0x52},
        {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_DELETE, 0x53}, {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    };
    for (const auto& entry : table)
        if (entry.sdl == sdl_scancode)
            return entry.pc;
    return 0;
}

int VID_KeyEventsOf(const SDL_Event* event, KeyEvent out[2])
{
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int down = event->type == SDL_KEYDOWN;
        if (event->key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN) {
            // The print-screen hot key: a down event, never an up.
            if (!down)
                return 0;
            out[0] = {253, 1};
            return 1;
        }
        out[0] = {VID_TranslateScanCode(VID_ScanCodeOfSdl(event->key.keysym.scancode)), down};
        return 1;
    }
    case SDL_MOUSEWHEEL: {
        int delta = event->wheel.y;
        if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        if (delta == 0)  // a sideways roll is no wheel step
            return 0;
        const int key = delta > 0 ? 239 : 240;
        out[0] = {key, 1};
        out[1] = {key, 0};
        return 2;
    }
    default:
        return 0;
    }
}

static void VID_ConfirmQuit()
{
    if (vid_confirm_box("Confirm Exit", "Are you sure you want to quit?"))
        Sys_ExitProgram();
}

void VID_WindowProc(const SDL_Event* event)
{
    KeyEvent keys[2];
    int count = VID_KeyEventsOf(event, keys);
    for (int i = 0; i < count; i++)
        Key_HandleEvent(keys[i].key, keys[i].down);
    if (count)
        return;

    switch (event->type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        Uint32 state = event->type == SDL_MOUSEMOTION ? event->motion.state : SDL_GetMouseState(nullptr, nullptr);
        int bits = 0;
        if (state & SDL_BUTTON_LMASK)
            bits |= 1;
        if (state & SDL_BUTTON_RMASK)
            bits |= 2;
        if (state & SDL_BUTTON_MMASK)
            bits |= 4;
        IN_MouseButtons(bits);
        if (event->type == SDL_MOUSEMOTION)
            IN_MouseMotion(event->motion.xrel, event->motion.yrel);
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event->window.event) {
        case SDL_WINDOWEVENT_MOVED:
            vid_window_x = event->window.data1;
            vid_window_y = event->window.data2;
            VID_UpdateWindowRect();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            VID_OnActivate(1, 0);
            VID_ReleaseAllKeys();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            VID_OnActivate(0, app_minimised);
            VID_ReleaseAllKeys();
            if (display_state == DISPLAY_FULLSCREEN && vid_main_window)
                SDL_MinimizeWindow(vid_main_window);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            VID_OnActivate(0, 1);
            VID_ReleaseAllKeys();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            VID_ConfirmQuit();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// End of frame and shutdown

void GL_PresentFrame()
{
    if (!vid_skip_swap && vid_main_window) {
        SDL_GL_SwapWindow(vid_main_window);
        R_LightmapsPresented();
    }

    if (display_state == DISPLAY_FULLSCREEN)
        return;
    if (!_windowed_mouse.value) {
        if (vid_mouse_windowed) {
            IN_UngrabMouse();
            IN_ShowCursor();
            vid_mouse_windowed = 0;
        }
    } else {
        vid_mouse_windowed = 1;
        if (key_dest == 0 && !in_mouse_active && app_active) {
            IN_GrabMouse();
            IN_HideCursor();
        } else if (in_mouse_active && key_dest != 0) {
            IN_UngrabMouse();
            IN_ShowCursor();
        }
    }
}

void VID_ShutdownGL()
{
    if (!vid_initialised)
        return;
    gl_state_ready = 0;
    if (vid_context) {
        SDL_GL_MakeCurrent(vid_main_window, nullptr);
        SDL_GL_DeleteContext(vid_context);
        vid_context = nullptr;
    }
    if (display_state == DISPLAY_FULLSCREEN && vid_main_window)
        SDL_SetWindowFullscreen(vid_main_window, 0);
    VID_OnActivate(0, 0);
}
