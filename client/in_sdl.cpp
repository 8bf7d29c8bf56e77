// The pointing devices on SDL2: relative mouse mode while the game has the mouse, the cursor
// shown and hidden, and the joystick through SDL's joystick subsystem (axis value + 32768
// gives the reading's 0 .. 65535; the hat's value carries its direction bits).
#include <SDL2/SDL.h>

#include "client/client.h"
#include "core/sys.h"
#include "render/render.h"

static_assert(JOY_HAT_UP == SDL_HAT_UP && JOY_HAT_RIGHT == SDL_HAT_RIGHT && JOY_HAT_DOWN == SDL_HAT_DOWN &&
              JOY_HAT_LEFT == SDL_HAT_LEFT);

static SDL_Joystick* in_sdl_joystick = nullptr;

void IN_SetRelativeMouse(int on)
{
    // Without a window (the video is not up yet, or a test runs without one) there is
    // nothing to grab. A program on its way out leaves the grab to end with its connection
    // to the display (a copy of the process sharing that connection must not talk on it).
    if (!vid_main_window || (!on && sys_exit_in_progress))
        return;
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

void IN_SetCursorShown(int shown)
{
    if (vid_main_window)
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

int IN_JoystickDriverPresent()
{
    return SDL_WasInit(SDL_INIT_JOYSTICK) || SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

int IN_JoystickDeviceCount()
{
    return SDL_NumJoysticks();
}

int IN_OpenJoystickDevice(int index, int* buttons, int* has_hat)
{
    IN_CloseJoystickDevice();
    in_sdl_joystick = SDL_JoystickOpen(index);
    if (!in_sdl_joystick)
        return 0;
    *buttons = SDL_JoystickNumButtons(in_sdl_joystick);
    *has_hat = SDL_JoystickNumHats(in_sdl_joystick) > 0;
    return 1;
}

void IN_CloseJoystickDevice()
{
    if (in_sdl_joystick)
        SDL_JoystickClose(in_sdl_joystick);
    in_sdl_joystick = nullptr;
}

int IN_ReadJoystickDevice(JoystickReading* reading)
{
    if (!in_sdl_joystick || !SDL_JoystickGetAttached(in_sdl_joystick))
        return 0;
    SDL_JoystickUpdate();
    const int axes = SDL_JoystickNumAxes(in_sdl_joystick);
    for (int i = 0; i < JOY_AXES; i++)
        reading->axes[i] = i < axes ? SDL_JoystickGetAxis(in_sdl_joystick, i) + 32768 : 32768;
    reading->buttons = 0;
    const int buttons = SDL_JoystickNumButtons(in_sdl_joystick);
    for (int i = 0; i < buttons && i < 32; i++)
        if (SDL_JoystickGetButton(in_sdl_joystick, i))
            reading->buttons |= 1u << i;
    reading->hat = SDL_JoystickNumHats(in_sdl_joystick) > 0 ? SDL_JoystickGetHat(in_sdl_joystick, 0) : 0;
    return 1;
}
