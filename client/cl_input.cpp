// Movement input: the two-key buttons behind the + and - commands, the impulse command, the
// turn keys, the move built from the buttons each frame and the move message sent to the
// server.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/msg.h"
#include "net/net.h"

// In a button's state, bit 1 means held now, bit 2 pressed since last read and bit 4 released
// since last read. A key slot of 0 is free.
InputButton in_forward, in_back, in_left, in_right, in_moveleft, in_moveright, in_up, in_down,
    in_lookup, in_lookdown, in_strafe, in_speed, in_klook, in_attack, in_jump, in_use, in_button3,
    in_button4, in_button5, in_button6, in_button7, in_button8;

// Waits here until a move message carries it; 0 means none, and a newer impulse replaces one not
// yet sent.
int pending_impulse = 0;
// Written only while cl_autoimpulse is on; impulses above 8 are stored as 0.
int last_weapon_impulse = 0;
double last_move_send_time = 0;

CvarRecord cl_forwardspeed = CVAR("cl_forwardspeed", "200", 1, 0);
CvarRecord cl_backspeed = CVAR("cl_backspeed", "200", 1, 0);
CvarRecord cl_sidespeed = CVAR("cl_sidespeed", "350", 1, 0);
CvarRecord cl_upspeed = CVAR("cl_upspeed", "200", 1, 0);
CvarRecord cl_movespeedkey = CVAR("cl_movespeedkey", "2.0", 0, 0);
CvarRecord cl_yawspeed = CVAR("cl_yawspeed", "140", 0, 0);
CvarRecord cl_pitchspeed = CVAR("cl_pitchspeed", "150", 0, 0);
CvarRecord cl_anglespeedkey = CVAR("cl_anglespeedkey", "1.5", 0, 0);
CvarRecord cl_autoimpulse = CVAR("cl_autoimpulse", "0", 0, 0);
// Positive pitch looks down. Both limits are given as positive numbers, and the upward one is
// negated when the pitch is clamped.
CvarRecord cl_viewangles_down = CVAR("cl_viewangles_down", "80", 1, 0);
CvarRecord cl_viewangles_up = CVAR("cl_viewangles_up", "70", 1, 0);

namespace {

// The key number a + or - command carries: its first argument in decimal, -1 when none.
int Button_KeyOfCommand()
{
    const char* text = Cmd_Arg(1);
    if (!text[0])
        return -1;
    long number = strtol(text, nullptr, 10);
    // Where long is wider than int, a plain cast could wrap onto a real key: 4294967328 would turn
    // into 32. Clamping prevents that.
    if (number > INT32_MAX)
        number = INT32_MAX;
    if (number < INT32_MIN)
        number = INT32_MIN;
    return (int)number;
}

int Button_Held(const InputButton& button)
{
    // Looks at the held bit without clearing the edges, so it can be asked any number of times in
    // a frame, unlike Button_Fraction.
    return button.state & 1;
}

// Console commands are plain functions without parameters, so the button is a template argument
// and each one gets its own pair of functions.
template <InputButton* button>
void Button_Down_f()
{
    Button_Press(button);
}

template <InputButton* button>
void Button_Up_f()
{
    Button_Release(button);
}

void Button_Ignored_f() {}

struct ButtonCommand {
    const char* press_name;
    const char* release_name;
    void (*press)();
    void (*release)();
};

#define BUTTON(press, release, button) {press, release, Button_Down_f<&button>, Button_Up_f<&button>}
const ButtonCommand button_commands[] = {
    BUTTON("+moveup", "-moveup", in_up),
    BUTTON("+movedown", "-movedown", in_down),
    BUTTON("+left", "-left", in_left),
    BUTTON("+right", "-right", in_right),
    BUTTON("+forward", "-forward", in_forward),
    BUTTON("+back", "-back", in_back),
    BUTTON("+lookup", "-lookup", in_lookup),
    BUTTON("+lookdown", "-lookdown", in_lookdown),
    BUTTON("+strafe", "-strafe", in_strafe),
    BUTTON("+moveleft", "-moveleft", in_moveleft),
    BUTTON("+moveright", "-moveright", in_moveright),
    BUTTON("+speed", "-speed", in_speed),
    BUTTON("+attack", "-attack", in_attack),
    BUTTON("+use", "-use", in_use),
    BUTTON("+jump", "-jump", in_jump),
    BUTTON("+klook", "-klook", in_klook),
    BUTTON("+button3", "-button3", in_button3),
    BUTTON("+button4", "-button4", in_button4),
    BUTTON("+button5", "-button5", in_button5),
    BUTTON("+button6", "-button6", in_button6),
    BUTTON("+button7", "-button7", in_button7),
    BUTTON("+button8", "-button8", in_button8),
    {"+mlook", "-mlook", Button_Ignored_f, Button_Ignored_f},
};
#undef BUTTON

// The buttons of the move's buttons byte, bit 1 first.
InputButton* const move_buttons[8] = {&in_attack,  &in_jump,    &in_button3, &in_button4,
                                      &in_button5, &in_button6, &in_button7, &in_button8};

// A weapon impulse 1-8 the player can use now: the weapon's item bit and enough ammunition.
int CL_WeaponUsable(int impulse)
{
    struct Weapon {
        int item;
        int ammo_stat;  // -1: needs none
        int ammo;
    };
    // Indexed by impulse; row 0 only fills the place of impulse 0. Impulse 3, for example, needs
    // item bit 0x2 and at least two shells.
    static const Weapon weapons[9] = {
        {0, -1, 0},
        {0x1000, -1, 0},
        {0x1, STAT_SHELLS, 1},
        {0x2, STAT_SHELLS, 2},
        {0x4, STAT_NAILS, 1},
        {0x8, STAT_NAILS, 2},
        {0x10, STAT_ROCKETS, 1},
        {0x20, STAT_ROCKETS, 1},
        {0x40, STAT_CELLS, 1},
    };
    // Guards the table index and also turns away the 0 that CL_ImpulseOfText gives for a bad
    // number.
    if (impulse < 1 || impulse > 8)
        return 0;
    const Weapon& w = weapons[impulse];
    if (!(cl.items & w.item))
        return 0;
    return w.ammo_stat < 0 || cl.stats[w.ammo_stat] >= w.ammo;
}

// An impulse goes out as one byte: a number outside 0-255 is no impulse at all, never
// another impulse by wrapping.
int CL_ImpulseOfText(const char* text)
{
    const int impulse = COM_Atoi(text);
    return impulse >= 0 && impulse <= 255 ? impulse : 0;
}

// A speed as the 16-bit short of the move message: truncated toward zero, held to the
// short's range, NaN as 0.
int CL_MoveSpeedShort(float speed)
{
    // NaN is the only value unequal to itself. It has to be caught before the cast, which is
    // undefined for NaN and for values outside int.
    if (speed != speed)
        return 0;
    if (speed >= 32767.0f)
        return 32767;
    if (speed <= -32768.0f)
        return -32768;
    return (int)speed;
}

}  // namespace

void CL_RegisterButtons()
{
    // The names are literals in a static table, so they stay valid for as long as the commands
    // exist.
    for (const ButtonCommand& command : button_commands) {
        Cmd_AddCommand(command.press_name, command.press);
        Cmd_AddCommand(command.release_name, command.release);
    }
    Cmd_AddCommand("impulse", CL_Impulse_f);
    Cmd_AddCommand("i", CL_Impulse_f);
    Cvar_RegisterVariable(&cl_viewangles_down);
    Cvar_RegisterVariable(&cl_viewangles_up);
}

// Up to two keys can hold one button. A third is refused, and its later release is ignored because
// it sits in neither slot.
void Button_Press(InputButton* button)
{
    const int key = Button_KeyOfCommand();
    if (key == button->first_key || key == button->second_key)
        return;  // a repeat
    if (!button->first_key) {
        button->first_key = key;
    } else if (!button->second_key) {
        button->second_key = key;
    } else {
        Con_Message("Three keys down for a button!\n");
        return;
    }
    // A second key joining a held button takes its slot but makes no new down edge.
    if (button->state & 1)
        return;
    button->state |= 1 | 2;
}

void Button_Release(InputButton* button)
{
    if (!Cmd_Arg(1)[0]) {
        // Typed by hand: released whatever holds it. A press earlier in the same frame keeps
        // its down edge, so "+attack;-attack" still attacks once.
        button->first_key = button->second_key = 0;
        button->state = (button->state & 2) | 4;
        return;
    }
    const int key = Button_KeyOfCommand();
    if (key == button->first_key)
        button->first_key = 0;
    else if (key == button->second_key)
        button->second_key = 0;
    else
        return;  // a key that did not press the button
    // The button stays down until both keys have let go.
    if (button->first_key || button->second_key)
        return;
    if (!(button->state & 1))
        return;
    // Only the held bit goes. After a press and release in one frame the state is 6, which
    // Button_Fraction reads as a quarter of a frame.
    button->state &= ~1;
    button->state |= 4;
}

// Estimates how much of the frame the button was held: 1 throughout, 0.5 when pressed during it,
// 0.75 when released and pressed again, 0.25 for a tap, and 0 when only a release was seen.
// Reading clears the edges, so a second read in the same frame loses them.
float Button_Fraction(InputButton* button)
{
    const int held = button->state & 1;
    const int down_edge = button->state & 2;
    const int up_edge = button->state & 4;
    float fraction = 0;
    if (!down_edge && !up_edge)
        fraction = held ? 1.0f : 0.0f;
    else if (down_edge && !up_edge)
        fraction = held ? 0.5f : 0.0f;
    else if (down_edge && up_edge)
        fraction = held ? 0.75f : 0.25f;
    button->state &= 1;
    return fraction;
}

void CL_Impulse_f()
{
    pending_impulse = CL_ImpulseOfText(Cmd_Arg(1));
    if (!cl_autoimpulse.value)
        return;
    // With a single number there is nothing to choose from, so it stays pending even if that
    // weapon cannot be used.
    last_weapon_impulse = pending_impulse > 8 ? 0 : pending_impulse;
    if (Cmd_ArgCount() <= 2)
        return;

    // From the last number to the first: the first usable weapon of the list wins.
    int candidate = 0;
    // For "impulse 8 7 3" with no cells but usable weapons 7 and 3, the candidate goes from 3 to 7
    // and stays there, as 8 fails.
    for (int i = Cmd_ArgCount() - 1; i >= 1; i--) {
        const int impulse = CL_ImpulseOfText(Cmd_Arg(i));
        if (CL_WeaponUsable(impulse))
            candidate = impulse;
    }
    // If none is usable, the first number of the list remains pending.
    if (candidate) {
        pending_impulse = candidate;
        last_weapon_impulse = pending_impulse > 8 ? 0 : pending_impulse;
    }
}

void CL_TurnByKeys()
{
    float seconds = (float)host_frame_interval;
    if (Button_Held(in_speed))
        seconds *= cl_anglespeedkey.value;

    // While strafe is held, left and right are not read here, which keeps their edges for
    // CL_BuildKeyMove to turn into side movement.
    if (!Button_Held(in_strafe)) {
        cl.view_angles[1] -= seconds * cl_yawspeed.value * Button_Fraction(&in_right);
        cl.view_angles[1] += seconds * cl_yawspeed.value * Button_Fraction(&in_left);
        cl.view_angles[1] = Angle_Mod(cl.view_angles[1]);
    }
    // With klook held, forward and back tilt the view, and CL_BuildKeyMove then leaves them out of
    // the walk.
    if (Button_Held(in_klook)) {
        V_EndPitchDrift();
        cl.view_angles[0] -= seconds * cl_pitchspeed.value * Button_Fraction(&in_forward);
        cl.view_angles[0] += seconds * cl_pitchspeed.value * Button_Fraction(&in_back);
    }

    // Kept in variables because the values are needed twice and a second read would find the edges
    // gone.
    const float up = Button_Fraction(&in_lookup);
    const float down = Button_Fraction(&in_lookdown);
    cl.view_angles[0] -= seconds * cl_pitchspeed.value * up;
    cl.view_angles[0] += seconds * cl_pitchspeed.value * down;
    if (up || down)
        V_EndPitchDrift();

    if (cl.view_angles[0] > cl_viewangles_down.value)
        cl.view_angles[0] = cl_viewangles_down.value;
    if (cl.view_angles[0] < -cl_viewangles_up.value)
        cl.view_angles[0] = -cl_viewangles_up.value;
    if (cl.view_angles[2] > 50)
        cl.view_angles[2] = 50;
    if (cl.view_angles[2] < -50)
        cl.view_angles[2] = -50;
}

void CL_BuildKeyMove(MoveCommand* move)
{
    // Until signon reaches 4 the move is left as the caller passed it, not zeroed.
    if (client_session.signon != 4)
        return;
    // Turning comes first. Strafe and klook decide which of the two functions reads the shared
    // buttons, so none is read twice in a frame.
    CL_TurnByKeys();
    memset(move, 0, sizeof *move);

    if (Button_Held(in_strafe)) {
        move->side_move += cl_sidespeed.value * Button_Fraction(&in_right);
        move->side_move -= cl_sidespeed.value * Button_Fraction(&in_left);
    }
    // The sideways keys add to strafing, so right and moveright together give 700 at the default
    // speed. Opposite keys held throughout cancel out.
    move->side_move += cl_sidespeed.value * Button_Fraction(&in_moveright);
    move->side_move -= cl_sidespeed.value * Button_Fraction(&in_moveleft);
    move->up_move += cl_upspeed.value * Button_Fraction(&in_up);
    move->up_move -= cl_upspeed.value * Button_Fraction(&in_down);
    if (!Button_Held(in_klook)) {
        move->forward_move += cl_forwardspeed.value * Button_Fraction(&in_forward);
        move->forward_move -= cl_backspeed.value * Button_Fraction(&in_back);
    }
    // The factor comes last so that it scales the finished sums: a forward speed of 200 becomes
    // 400 by default.
    if (Button_Held(in_speed)) {
        move->forward_move *= cl_movespeedkey.value;
        move->side_move *= cl_movespeedkey.value;
        move->up_move *= cl_movespeedkey.value;
    }
}

void CL_SendMove(const MoveCommand* move)
{
    // The move is remembered even when the rate limit holds back the message.
    cl.last_move = *move;
    // The limit applies only with more than one client slot; otherwise a message is built on every
    // call.
    if (cl.maxclients > 1 && host_real_clock - last_move_send_time < sys_ticrate.value)
        return;  // the edges and the impulse wait for the next move sent
    last_move_send_time = host_real_clock;

    // The message needs 25 bytes at most, in the float angle form, so the buffer has ample room.
    uint8_t data[128];
    sizebuf message = {0, 0, data, (int)sizeof data, 0};
    // Protocols above 15 get full float angles under their own message type; the others get the
    // compact angle form.
    const int float_angles = cl.protocol > 15;
    MSG_PutByte(&message, float_angles ? clc_usermovef : clc_usermove);
    MSG_PutFloat(&message, (float)cl.message_times[0]);
    for (int i = 0; i < 3; i++) {
        if (float_angles)
            MSG_PutFloat(&message, cl.view_angles[i]);
        else
            MSG_PutAngle(&message, cl.view_angles[i]);
    }
    MSG_PutShort(&message, CL_MoveSpeedShort(move->forward_move));
    MSG_PutShort(&message, CL_MoveSpeedShort(move->side_move));
    MSG_PutShort(&message, CL_MoveSpeedShort(move->up_move));

    // A button pressed and released between two sends still sets its bit once.
    int buttons = 0;
    for (int i = 0; i < 8; i++) {
        // Tests held or pressed since the last send, so attack and jump together give 3. Only the
        // down edge is then cleared, and a held button sets its bit again next time.
        if (move_buttons[i]->state & 3)
            buttons |= 1 << i;
        move_buttons[i]->state &= ~2;
    }
    MSG_PutByte(&message, buttons);
    MSG_PutByte(&message, pending_impulse);
    // Cleared once written, so an impulse goes out in one message only.
    pending_impulse = 0;

    // Playback leaves only now, after the edges and the impulse are used up, so they do not pile
    // up while nothing is sent.
    if (client_session.playing_back)
        return;
    if (++cl.move_count <= 2)
        return;  // the first two moves after a reset are dropped
    if (NET_SendUnreliable(client_session.connection, &message) == -1) {
        Con_Message("CL_SendMove: lost server connection\n");
        CL_DropConnection();
    }
}
