// The pointing devices: mouse motion turning the view or moving the player (with m_filter,
// sensitivity, mouse look and the strafe routing), the mouse buttons and the joystick's
// buttons and hat as key events, and the joystick's six axes mapped to forward motion, look,
// sideways motion or turning. The devices themselves are read through in_sdl.cpp: SDL's
// relative mouse mode stands in for the cursor kept at the window's centre (and for the
// buffered mouse of -dinput), and an SDL joystick for the multimedia joystick.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "render/render.h"

CvarRecord m_filter = CVAR("m_filter", "0", 0, 0);
CvarRecord joystick = CVAR("joystick", "0", 1, 0);
CvarRecord joyname = CVAR("joyname", "joystick", 0, 0);
CvarRecord joyadvanced = CVAR("joyadvanced", "0", 0, 0);
CvarRecord joyadvaxisx = CVAR("joyadvaxisx", "0", 0, 0);
CvarRecord joyadvaxisy = CVAR("joyadvaxisy", "0", 0, 0);
CvarRecord joyadvaxisz = CVAR("joyadvaxisz", "0", 0, 0);
CvarRecord joyadvaxisr = CVAR("joyadvaxisr", "0", 0, 0);
CvarRecord joyadvaxisu = CVAR("joyadvaxisu", "0", 0, 0);
CvarRecord joyadvaxisv = CVAR("joyadvaxisv", "0", 0, 0);
CvarRecord joyforwardthreshold = CVAR("joyforwardthreshold", "0.15", 0, 0);
CvarRecord joysidethreshold = CVAR("joysidethreshold", "0.15", 0, 0);
CvarRecord joypitchthreshold = CVAR("joypitchthreshold", "0.15", 0, 0);
CvarRecord joyyawthreshold = CVAR("joyyawthreshold", "0.15", 0, 0);
CvarRecord joyforwardsensitivity = CVAR("joyforwardsensitivity", "-1.0", 0, 0);
CvarRecord joysidesensitivity = CVAR("joysidesensitivity", "-1.0", 0, 0);
CvarRecord joypitchsensitivity = CVAR("joypitchsensitivity", "1.0", 0, 0);
CvarRecord joyyawsensitivity = CVAR("joyyawsensitivity", "-1.0", 0, 0);
CvarRecord joywwhack1 = CVAR("joywwhack1", "0.0", 0, 0);
CvarRecord joywwhack2 = CVAR("joywwhack2", "0.0", 0, 0);

int in_mouse_active = 0;
MouseState in_mouse = {};
JoystickState in_joystick = {};

namespace {

CvarRecord* const joy_axis_cvars[JOY_AXES] = {&joyadvaxisx, &joyadvaxisy, &joyadvaxisz,
                                              &joyadvaxisr, &joyadvaxisu, &joyadvaxisv};

void IN_ClampPitch()
{
    if (cl.view_angles[0] > cl_viewangles_down.value)
        cl.view_angles[0] = cl_viewangles_down.value;
    if (cl.view_angles[0] < -cl_viewangles_up.value)
        cl.view_angles[0] = -cl_viewangles_up.value;
}

int IN_Held(const InputButton& button)
{
    return button.state & 1;
}

// Look and turn strafe instead: +strafe, or lookstrafe with mouse look.
int IN_Strafing()
{
    return IN_Held(in_strafe) || (lookstrafe.value && in_mlook.value);
}

// The key events of the changed bits of a button word: bit i is key key_of(i).
template <class KeyOf>
void IN_ButtonKeys(uint32_t now, uint32_t before, int count, KeyOf key_of)
{
    for (int i = 0; i < count; i++) {
        const uint32_t bit = 1u << i;
        if ((now & bit) != (before & bit))
            Key_HandleEvent(key_of(i), (now & bit) != 0);
    }
}

void IN_ForceCenterView_f()
{
    cl.view_angles[0] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Start-up and shutdown

void IN_Init()
{
    for (CvarRecord* var : {&m_filter, &joystick, &joyname, &joyadvanced, &joyadvaxisx, &joyadvaxisy,
                            &joyadvaxisz, &joyadvaxisr, &joyadvaxisu, &joyadvaxisv, &joyforwardthreshold,
                            &joysidethreshold, &joypitchthreshold, &joyyawthreshold, &joyforwardsensitivity,
                            &joysidesensitivity, &joypitchsensitivity, &joyyawsensitivity, &joywwhack1,
                            &joywwhack2})
        Cvar_RegisterVariable(var);
    Cmd_AddCommand("force_centerview", IN_ForceCenterView_f);
    Cmd_AddCommand("joyadvancedupdate", IN_JoyAdvancedUpdate_f);
    // The wheel needs no window message of its own: the window reports it as key events.
    IN_SetupMouse();
    IN_SetupJoystick();
}

void IN_Shutdown()
{
    // The program ends here: the pointer's grab and the hidden cursor end with the window's
    // connection, so the mouse is let go without a word to the display (a copy of the
    // process that shares the connection must not change the window's state).
    in_mouse_active = 0;
    in_mouse.wanted = 0;
    in_mouse.initialised = 0;
    in_mouse.cursor_hidden = 0;
    IN_CloseJoystickDevice();
    in_joystick.available = 0;
}

// ---------------------------------------------------------------------------------------
// The mouse

void IN_SetupMouse()
{
    if (COM_FindArg("-nomouse"))
        return;
    in_mouse.initialised = 1;
    if (COM_FindArg("-dinput"))
        IN_InitDirectInput();
    // The system's mouse speed and acceleration have no counterpart here: relative motion
    // comes unaccelerated, so the -noforcem* switches have nothing to keep.
    in_mouse.button_count = 3;
    if (in_mouse.wanted)
        IN_GrabMouse();
}

void IN_InitDirectInput()
{
    // SDL's relative motion is the buffered device: it reads the same motion and buttons
    // as the plain path, and follows its rules.
    in_mouse.direct_input = 1;
    Con_MessageNoRedraw("DirectInput initialized\n");
}

void IN_GrabMouse()
{
    in_mouse.wanted = 1;
    if (!in_mouse.initialised)
        return;
    IN_SetRelativeMouse(1);
    in_mouse_active = 1;
}

void IN_UngrabMouse()
{
    in_mouse.wanted = 0;
    if (!in_mouse.initialised)
        return;
    IN_SetRelativeMouse(0);
    in_mouse_active = 0;
}

void IN_ShowCursor()
{
    if (in_mouse.cursor_hidden) {
        in_mouse.cursor_hidden = 0;
        IN_SetCursorShown(1);
    }
}

void IN_HideCursor()
{
    if (!in_mouse.cursor_hidden) {
        in_mouse.cursor_hidden = 1;
        IN_SetCursorShown(0);
    }
}

void IN_ClipCursor()
{
    // Relative mode keeps the pointer in the window while the mouse is grabbed.
}

void IN_ResetMouse()
{
    in_mouse.accumulated_x = in_mouse.accumulated_y = 0;
    in_mouse.old_buttons = 0;
}

void IN_MouseButtons(int buttons)
{
    if (!in_mouse_active)
        return;
    IN_ButtonKeys((uint32_t)buttons, (uint32_t)in_mouse.old_buttons, in_mouse.button_count,
                  [](int i) { return K_MOUSE1 + i; });
    in_mouse.old_buttons = buttons;
}

void IN_MouseMotion(int dx, int dy)
{
    if (!in_mouse_active)
        return;
    in_mouse.accumulated_x += dx;
    in_mouse.accumulated_y += dy;
}

void IN_AccumulateMouse()
{
    // The motion of a long mix waits in the window's event queue; only what came while the
    // keys went elsewhere is dropped.
    if (in_mouse_active && key_dest != 0)
        in_mouse.accumulated_x = in_mouse.accumulated_y = 0;
}

void IN_ReadMouseMotion(MoveCommand* move)
{
    if (!in_mouse_active)
        return;
    // While the console, a menu or the chat line has the keys the motion is not the game's.
    int mx = key_dest == 0 ? in_mouse.accumulated_x : 0;
    int my = key_dest == 0 ? in_mouse.accumulated_y : 0;
    in_mouse.accumulated_x = in_mouse.accumulated_y = 0;

    float x = (float)mx, y = (float)my;
    if (m_filter.value) {
        x = (float)R_ClampToInt(((double)mx + in_mouse.old_x) * 0.5);
        y = (float)R_ClampToInt(((double)my + in_mouse.old_y) * 0.5);
    }
    in_mouse.old_x = mx;
    in_mouse.old_y = my;
    // The scale is a cvar anyone may set: the product is held inside the int range.
    in_mouse.x = R_ClampToInt(x * sensitivity.value);
    in_mouse.y = R_ClampToInt(y * sensitivity.value);

    if (IN_Strafing())
        move->side_move += m_side.value * in_mouse.x;
    else
        cl.view_angles[1] -= m_yaw.value * in_mouse.x;
    if (in_mlook.value)
        V_EndPitchDrift();
    if (in_mlook.value && !IN_Held(in_strafe)) {
        cl.view_angles[0] += m_pitch.value * in_mouse.y;
        IN_ClampPitch();
    } else if (IN_Held(in_strafe) && noclip_angle_mode) {
        move->up_move -= m_forward.value * in_mouse.y;
    } else {
        move->forward_move -= m_forward.value * in_mouse.y;
    }
}

// ---------------------------------------------------------------------------------------
// The joystick

void IN_SetupJoystick()
{
    in_joystick.available = 0;
    if (COM_FindArg("-nojoy"))
        return;
    if (!IN_JoystickDriverPresent()) {
        Con_Message("\njoystick not found -- driver not present\n\n");
        return;
    }
    const int devices = IN_JoystickDeviceCount();
    int buttons = 0, has_hat = 0, opened = 0;
    for (int i = 0; i < devices && !opened; i++) {
        opened = IN_OpenJoystickDevice(i, &buttons, &has_hat);
        if (opened)
            in_joystick.device = i;
    }
    if (!opened) {
        // The number shown is how many devices were tried.
        Con_Message("\njoystick not found -- no valid joysticks (%x)\n\n", devices > 0 ? devices : 0);
        return;
    }
    if (buttons < 0) {
        Con_Message("\njoystick not found -- invalid joystick capabilities (%x)\n\n", buttons);
        IN_CloseJoystickDevice();
        return;
    }
    in_joystick.button_count = buttons;
    in_joystick.has_hat = has_hat;
    in_joystick.old_buttons = 0;
    in_joystick.old_hat = 0;
    in_joystick.available = 1;
    in_joystick.axes_applied = 0;
    Con_Message("\njoystick detected\n\n");
}

void IN_JoyAdvancedUpdate_f()
{
    for (int i = 0; i < JOY_AXES; i++) {
        in_joystick.axis_function[i] = JOY_AXIS_NONE;
        in_joystick.axis_relative[i] = 0;
    }
    if (joyadvanced.value) {
        if (strcmp(joyname.string, "joystick") != 0)
            Con_Message("\n%s configured\n\n", joyname.string);
        for (int i = 0; i < JOY_AXES; i++) {
            const int setting = R_ClampToInt(joy_axis_cvars[i]->value);
            in_joystick.axis_function[i] = setting & 0x0F;
            in_joystick.axis_relative[i] = (setting & 0x10) != 0;
        }
    } else {
        in_joystick.axis_function[JOY_AXIS_X] = JOY_AXIS_TURN;
        in_joystick.axis_function[JOY_AXIS_Y] = JOY_AXIS_FORWARD;
    }
    in_joystick.axes_applied = 1;
}

uint32_t IN_HatBits(int hat)
{
    // Only the four pure directions give a bit; a diagonal or the centre gives none.
    switch (hat) {
    case JOY_HAT_UP: return 1;
    case JOY_HAT_RIGHT: return 2;
    case JOY_HAT_DOWN: return 4;
    case JOY_HAT_LEFT: return 8;
    default: return 0;
    }
}

void IN_JoystickButtons()
{
    if (!in_joystick.available)
        return;
    JoystickReading reading;
    if (!IN_ReadJoystickDevice(&reading))
        return;
    // Buttons past the 28th would land on the hat's, the wheel's and other keys: they are
    // not read.
    const int count = in_joystick.button_count < JOY_MAX_BUTTONS ? in_joystick.button_count : JOY_MAX_BUTTONS;
    const uint32_t mask = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
    const uint32_t buttons = reading.buttons & mask;
    IN_ButtonKeys(buttons, in_joystick.old_buttons, count, [](int i) { return i < 4 ? 203 + i : 207 + i; });
    in_joystick.old_buttons = buttons;
    if (in_joystick.has_hat) {
        const uint32_t hat = IN_HatBits(reading.hat);
        IN_ButtonKeys(hat, in_joystick.old_hat, 4, [](int i) { return 235 + i; });
        in_joystick.old_hat = hat;
    }
}

void IN_JoystickMove(MoveCommand* move)
{
    if (!in_joystick.available || !joystick.value)
        return;
    if (!in_joystick.axes_applied)
        IN_JoyAdvancedUpdate_f();
    JoystickReading reading;
    if (!IN_PollJoystick(&reading))
        return;

    const float speed = IN_Held(in_speed) ? cl_movespeedkey.value : 1;
    const float aspeed = speed * (float)host_frame_interval;
    for (int i = 0; i < JOY_AXES; i++) {
        float v = (float)(reading.axes[i] - 32768);
        const int function = in_joystick.axis_function[i];
        if (joywwhack2.value && function == JOY_AXIS_TURN) {
            const float m = std::fmin(300 * std::pow(std::fabs((float)(int)v) * 0.00125f, 1.3f), 14000.0f);
            v = v > 0 ? m : -m;
        }
        v /= 32768;
        const int relative = in_joystick.axis_relative[i];
        switch (function) {
        case JOY_AXIS_FORWARD:
            if (joyadvanced.value || !in_mlook.value) {
                if (std::fabs(v) > joyforwardthreshold.value)
                    move->forward_move += v * joyforwardsensitivity.value * speed * cl_forwardspeed.value;
            } else if (std::fabs(v) > joypitchthreshold.value) {
                const float change = v * joypitchsensitivity.value * aspeed * cl_pitchspeed.value;
                cl.view_angles[0] += m_pitch.value < 0 ? -change : change;
                V_EndPitchDrift();
            } else if (!lookspring.value) {
                V_EndPitchDrift();
            }
            break;
        case JOY_AXIS_LOOK:
            if (!in_mlook.value)
                break;
            if (std::fabs(v) > joypitchthreshold.value) {
                cl.view_angles[0] += v * joypitchsensitivity.value *
                                     (relative ? speed * 180 : aspeed * cl_pitchspeed.value);
                V_EndPitchDrift();
            } else if (!lookspring.value) {
                V_EndPitchDrift();
            }
            break;
        case JOY_AXIS_SIDE:
            if (std::fabs(v) > joysidethreshold.value)
                move->side_move += v * joysidesensitivity.value * speed * cl_sidespeed.value;
            break;
        case JOY_AXIS_TURN:
            if (IN_Strafing()) {
                if (std::fabs(v) > joysidethreshold.value)
                    move->side_move -= v * joysidesensitivity.value * speed * cl_sidespeed.value;
            } else if (std::fabs(v) > joyyawthreshold.value) {
                cl.view_angles[1] += v * joyyawsensitivity.value *
                                     (relative ? speed * 180 : aspeed * cl_yawspeed.value);
            }
            break;
        default:
            break;
        }
    }
    IN_ClampPitch();
}

int IN_PollJoystick(JoystickReading* reading)
{
    if (!IN_ReadJoystickDevice(reading))
        return 0;
    if (joywwhack1.value)
        reading->axes[JOY_AXIS_U] += 100;
    return 1;
}

// ---------------------------------------------------------------------------------------
// The client frame's step

void IN_AddDeviceMove(MoveCommand* move)
{
    if (!app_active || app_minimised)
        return;
    IN_ReadMouseMotion(move);
    IN_JoystickMove(move);
}
