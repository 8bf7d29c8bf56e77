// Client input on the server: every client's pending messages (keep-alives, disconnects,
// moves and command lines), the move applied to the player's velocity (ground friction and
// acceleration, air control, swimming, the water-jump push), and the ideal pitch of a player
// standing on a slope.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/dedicated.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "core/msg.h"
#include "net/net.h"
#include "server/server.h"
#include "server/vm/vm.h"
#include "server/world.h"

// The command words a client may send; the whole first word of the line is compared,
// ignoring case.
static const char* const sv_client_words[] = {
    "status", "god",    "notarget", "fly",   "name",  "noclip",   "say",
    "say_team", "tell", "color",    "kill",  "pause", "spawn",    "begin",
    "prespawn", "kick", "ping",     "give",  "ban",   "upgrade",  "kcexec",
};

// The move being applied, for the length of one SV_ApplyMoveCommand.
static MoveCommand sv_move;
// Holds the masked flag bit itself, not 0 or 1, so test it for nonzero. It is sampled once, before
// the move changes anything.
static int sv_on_ground;
// This and sv_velocity point into the player's own entity fields, so the friction and acceleration
// steps below change the entity directly and nothing is copied back afterwards.
static float* sv_origin;
static float* sv_velocity;
// Unit direction and capped speed the player asks for on land or in the air. SV_LandMove fills
// both before it calls the friction and acceleration steps; swimming works out its own.
static float sv_wish_dir[3];
static float sv_wish_speed;

// ---------------------------------------------------------------------------------------
// Serving the clients

void SV_ServeClients()
{
    sv_command_client = nullptr;  // none left over from a command an error ended
    for (int i = 0; i < server_session.maxclients; i++) {
        // The functions called below take no client argument: they find the client through
        // host_client and its entity through host_player_edict, so both must be set before a
        // message is read or a move applied.
        host_client = &server_session.clients[i];
        if (!host_client->active)
            continue;
        host_player_edict = host_client->edict;

        if (!SV_ReadClientMessage()) {
            // A command the client ran may have dropped it already.
            if (host_client->active)
                Host_DropClient(0);
            continue;
        }
        // Moves sent before the client has spawned are wiped, so none of them pushes the player on
        // its first frame in the game.
        if (!host_client->spawned) {
            memset(&host_client->move_command, 0, sizeof host_client->move_command);
            continue;
        }
        // Messages are still read while the game is paused; just the movement is held back. With a
        // single client slot, movement also waits until key_dest is 0.
        if (!server_state.paused && (server_session.maxclients > 1 || key_dest == 0)) {
            SV_ApplyMoveCommand();
            float* v = ED_Vars(host_player_edict)->linear_velocity;
            // The squared length is compared, so 0.0001 stands for a speed of 0.01. A slower
            // velocity is set to exactly zero instead of creeping on.
            if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 0.0001f)
                v[0] = v[1] = v[2] = 0;
        }
    }
}

int SV_ClientMayRun(const char* word)
{
    for (const char* allowed : sv_client_words)
        if (!COM_Strcasecmp(word, allowed))
            return 1;
    return 0;
}

// Runs a command line a client sent, when its first word is one a client may use and names
// a command of this program; aliases and console variables are never reached from a client.
static void SV_RunClientCommand(const char* line)
{
    Cmd_SplitLine(line);
    // An empty line has no first word, so command stays null and the line is refused below like an
    // unknown one.
    CommandRecord* command = Cmd_ArgCount() ? Cmd_FindCommand(Cmd_Arg(0)) : nullptr;
    if (!command || !command->handler || !SV_ClientMayRun(Cmd_Arg(0))) {
        Con_DevMessage("%s tried to %s\n", host_client->name, line);
        return;
    }
    // The origin and the command client are put back after the line has run, so a nested call
    // leaves its caller's values as they were.
    const int origin = cmd_origin;
    ClientSlot* const previous = sv_command_client;
    sv_command_client = host_client;
    Cmd_ExecuteLine(line, 0);
    sv_command_client = previous;
    cmd_origin = origin;
}

// Reads every message waiting for host_client. Returns 1 once the connection has no more, and 0
// when the client asked to leave, sent something unreadable, or is no longer active;
// SV_ServeClients then drops it if it is still active.
int SV_ReadClientMessage()
{
    // The count starts afresh on each call, so the limit checked after clc_command applies to the
    // commands of one call and not to the whole connection.
    host_client->refused_writes = 0;
    for (;;) {
        const int got = NET_GetMessage(host_client->connection);
        if (got == -1) {
            Sys_DedicatedPrint("SV_ReadClientMessage: NET_GetMessage failed\n");
            return 0;
        }
        if (got == 0)
            return 1;

        MSG_StartReading();
        for (;;) {
            // Tested before each command byte, because the command line run just before may have
            // dropped this very client, and the rest of its message must then be left alone.
            if (!host_client->active)
                return 0;
            // Catches a read past the end made by the previous command. It has to come before the
            // next MSG_GetChar, whose -1 would otherwise pass for a normal end of message.
            if (msg_bad_read) {
                Sys_DedicatedPrint("SV_ReadClientMessage: badread\n");
                return 0;
            }
            const int command = MSG_GetChar();
            if (command == -1)
                break;  // the end of this message
            switch (command) {
            case clc_nop:
                Sys_DedicatedPrint("clc_nop\n");
                break;
            case clc_disconnect:
                return 0;
            case clc_usermove:
            case clc_usermovef:
                if (!SV_ReadMove(&host_client->move_command, command == clc_usermovef)) {
                    Sys_DedicatedPrint("SV_ReadMove: a value that is not a number\n");
                    return 0;
                }
                break;
            case clc_command:
                SV_RunClientCommand(MSG_GetString());
                // Commands whose messages keep finding the buffers full end the client, not
                // the server or the other clients' games.
                if (host_client->active && host_client->refused_writes >= SV_MAX_REFUSED_WRITES) {
                    Con_Message("Client %s overflowed\n", host_client->name);
                    return 0;
                }
                break;
            default:
                Sys_DedicatedPrint("SV_ReadClientMessage: unknown command char, val %d\n", command);
                return 0;
            }
        }
    }
}

// Returns 0 just for a time or angle that is not finite. View angles, buttons and impulse go
// straight into the entity, while the three movement amounts wait in command until
// SV_ApplyMoveCommand. When several moves arrive in one frame, the last one's amounts are the ones
// applied.
int SV_ReadMove(MoveCommand* command, int float_angles)
{
    // Everything is read first: a move cut short changes nothing before the client is
    // dropped for it.
    const float time = MSG_GetFloat();
    float angles[3];
    // Decides how many bytes are read for the angles, so the sender must use the same form or
    // every later field is read from the wrong place.
    const int floats = float_angles || impaim.value != 0;
    for (float& a : angles)
        a = floats ? MSG_GetFloat() : MSG_GetAngle();
    const int forward = MSG_GetShort();
    const int side = MSG_GetShort();
    const int up = MSG_GetShort();
    const int buttons = MSG_GetByte();
    const int impulse = MSG_GetByte();
    // A short message returns 1 on purpose: msg_bad_read stays set, and the caller's loop reports
    // it and ends the client on its next pass.
    if (msg_bad_read)
        return 1;
    // A NaN or an infinity stored here would spread through the angle and velocity arithmetic, and
    // comparisons with a NaN are false, so the later speed limits would not stop it.
    if (!std::isfinite(time) || !std::isfinite(angles[0]) || !std::isfinite(angles[1]) ||
        !std::isfinite(angles[2]))
        return 0;

    // The client's time is subtracted from the server's to give one ping sample. The modulo makes
    // the array a ring in which the newest sample replaces the oldest.
    host_client->ping_times[host_client->move_count % SV_NUM_PING_TIMES] = (float)(server_state.time - time);
    host_client->move_count++;

    Edict* ed = host_client->edict;
    EntityFields* v = ED_Vars(ed);
    for (int i = 0; i < 3; i++)
        v->view_angles[i] = angles[i];
    command->forward_move = (float)forward;
    command->side_move = (float)side;
    command->up_move = (float)up;

    v->attack_button = (float)(buttons & MOVE_BUTTON_ATTACK);
    v->jump_button = (float)((buttons & MOVE_BUTTON_JUMP) >> 1);
    const int optional[6] = {pr_optional_fields.button3, pr_optional_fields.button4, pr_optional_fields.button5,
                             pr_optional_fields.button6, pr_optional_fields.button7, pr_optional_fields.button8};
    // Buttons 3 to 8 sit in bits 2 to 7. A byte of 20 has bits 2 and 4 set, so button3 and button5
    // become 1 and the other four become 0. A field offset of 0 means the loaded program has no
    // such field.
    for (int n = 0; n < 6; n++)
        if (optional[n]) {
            ED_FieldArea(ed)[optional[n] / 4].f = (float)((buttons >> (n + 2)) & 1);
            SV_AreaFieldsMayHaveChanged();  // a program may place an optional field anywhere
        }
    // A zero is not stored, so an impulse from an earlier move in the same frame is not wiped by a
    // later move without one.
    if (impulse)
        v->impulse_code = (float)impulse;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Applying a move

void SV_ApplyMoveCommand()
{
    EntityFields* v = ED_Vars(host_player_edict);
    if (PR_FloatToInt(v->motion_kind) == MOTION_NONE)
        return;

    sv_on_ground = PR_FloatToInt(v->flag_bits) & FLAG_ON_GROUND;
    sv_origin = v->position;
    sv_velocity = v->linear_velocity;

    // Comes before the health test, so the view kick of a dead player still fades although the
    // player can no longer move.
    SV_DecayPunchAngle();
    if (v->health_value <= 0)
        return;

    sv_move = host_client->move_command;
    float view[3];
    for (int i = 0; i < 3; i++)
        view[i] = v->view_angles[i] + v->view_kick[i];
    // Uses the angles as the last move left them, since pitch and yaw are replaced just below.
    v->angles[2] = V_RollFromSideSpeed(v->angles, v->linear_velocity) * 4;
    // The body tilts a third as far as the view, in the opposite sense: a view pitch of 30 gives a
    // body pitch of -10. While fix_view is set, pitch and yaw are left alone.
    if (v->fix_view == 0) {
        v->angles[0] = -view[0] / 3;
        v->angles[1] = view[1];
    }

    // The water jump is tested before the depth, because a player leaping out may still be deep
    // enough to count as swimming.
    if (PR_FloatToInt(v->flag_bits) & FLAG_WATER_JUMP) {
        SV_WaterJumpMove();
        return;
    }
    if (v->water_depth >= 2 && PR_FloatToInt(v->motion_kind) != MOTION_NOCLIP) {
        SV_SwimMove();
        return;
    }
    SV_LandMove();
}

void SV_DecayPunchAngle()
{
    float* kick = ED_Vars(host_player_edict)->view_kick;
    // Vec_Normalize leaves a unit vector and returns the old length, which shrinks by 10 units a
    // second. A kick of length 5 over a frame of 0.1 seconds becomes 4.
    float length = Vec_Normalize(kick);
    length = (float)(length - 10 * host_frame_interval);
    if (length < 0)
        length = 0;
    for (int i = 0; i < 3; i++)
        kick[i] *= length;
}

void SV_WaterJumpMove()
{
    EntityFields* v = ED_Vars(host_player_edict);
    // The push ends when its time runs out or the player has left the water. The velocity is still
    // set once more in that last call.
    if (v->teleport_until < server_state.time || v->water_depth == 0) {
        v->flag_bits = (float)(PR_FloatToInt(v->flag_bits) & ~FLAG_WATER_JUMP);
        v->teleport_until = 0;
    }
    // Just the horizontal part is forced; the vertical speed stays as it was, so the leap keeps
    // its arc.
    v->linear_velocity[0] = v->move_direction[0];
    v->linear_velocity[1] = v->move_direction[1];
}

void SV_SwimMove()
{
    EntityFields* v = ED_Vars(host_player_edict);
    float forward[3], right[3], up[3];
    // Takes the full view angles, pitch included, so a swimmer moves up or down by looking there.
    // SV_LandMove uses the yaw alone.
    Angle_Vectors(v->view_angles, forward, right, up);

    float wish[3];
    for (int i = 0; i < 3; i++)
        wish[i] = forward[i] * sv_move.forward_move + right[i] * sv_move.side_move;
    // With no movement asked for, the swimmer sinks slowly.
    if (sv_move.forward_move == 0 && sv_move.side_move == 0 && sv_move.up_move == 0)
        wish[2] -= 60;
    else
        wish[2] += sv_move.up_move;

    float wish_speed = Vec_Length(wish);
    if (wish_speed > sv_maxspeed.value) {
        const float scale = sv_maxspeed.value / wish_speed;
        for (float& w : wish)
            w *= scale;
        wish_speed = sv_maxspeed.value;
    }
    // Swimming reaches 70 percent of the allowed speed: a wish of 400 under a limit of 320 is cut
    // to 320 and then to 224.
    wish_speed *= 0.7f;

    // Water friction.
    const float speed = Vec_Length(sv_velocity);
    float new_speed = 0;
    if (speed != 0) {
        // The loss is in proportion to speed: 100 units with friction 4 over 0.05 seconds loses 20
        // and leaves 80.
        new_speed = (float)(speed - host_frame_interval * speed * sv_friction.value);
        if (new_speed <= 0) {
            new_speed = 0;
            sv_velocity[0] = sv_velocity[1] = sv_velocity[2] = 0;
        } else {
            const float scale = new_speed / speed;
            for (int i = 0; i < 3; i++)
                sv_velocity[i] *= scale;
        }
    }

    if (wish_speed == 0)
        return;
    // Compares whole speeds, not the speed along the wished direction as SV_SpeedUp does. A
    // swimmer already moving fast enough gains nothing, even when turning.
    const float add = wish_speed - new_speed;
    if (add <= 0)
        return;
    Vec_Normalize(wish);
    float accel = (float)(sv_accelerate.value * wish_speed * host_frame_interval);
    if (accel > add)
        accel = add;
    for (int i = 0; i < 3; i++)
        sv_velocity[i] += accel * wish[i];
}

void SV_LandMove()
{
    EntityFields* v = ED_Vars(host_player_edict);
    const float yaw_only[3] = {0, v->angles[1], 0};
    float forward[3], right[3], up[3];
    Angle_Vectors(yaw_only, forward, right, up);

    float forward_move = sv_move.forward_move;
    const float side_move = sv_move.side_move;
    // For a while after a teleport, walking backwards is ignored, so the player does not step
    // straight back.
    if (server_state.time < v->teleport_until && forward_move < 0)
        forward_move = 0;

    const int kind = PR_FloatToInt(v->motion_kind);
    float wish[3];
    for (int i = 0; i < 2; i++)
        wish[i] = forward[i] * forward_move + right[i] * side_move;
    wish[2] = kind == MOTION_WALK ? 0 : sv_move.up_move;

    // The direction is normalized in a copy, because wish must keep its length for the noclip
    // branch and for SV_AirControl.
    for (int i = 0; i < 3; i++)
        sv_wish_dir[i] = wish[i];
    sv_wish_speed = Vec_Normalize(sv_wish_dir);
    if (sv_wish_speed > sv_maxspeed.value) {
        const float scale = sv_maxspeed.value / sv_wish_speed;
        for (float& w : wish)
            w *= scale;
        sv_wish_speed = sv_maxspeed.value;
    }

    if (kind == MOTION_NOCLIP) {
        for (int i = 0; i < 3; i++)
            sv_velocity[i] = wish[i];
    } else if (sv_on_ground) {
        // Friction goes first, so that the acceleration makes up the speed just lost; in the other
        // order a player at full speed would always end the frame below it.
        SV_GroundFriction();
        SV_GroundAccelerate();
    } else {
        SV_AirControl(wish);
    }
}

void SV_GroundFriction()
{
    const float speed = sqrtf(sv_velocity[0] * sv_velocity[0] + sv_velocity[1] * sv_velocity[1]);
    // Stops the slide and avoids dividing by a tiny speed below. The vertical speed is kept.
    if (speed < 1) {
        sv_velocity[0] = sv_velocity[1] = 0;
        return;
    }

    // A floor ahead, or the edge of one: a player walking off a ledge slows down harder.
    const EntityFields* v = ED_Vars(host_player_edict);
    float start[3], end[3];
    // The probe starts 16 units ahead in the direction of travel, at the height of the feet, and
    // reaches 34 units down. A fraction of 1 means it met no floor.
    start[0] = end[0] = sv_origin[0] + sv_velocity[0] / speed * 16;
    start[1] = end[1] = sv_origin[1] + sv_velocity[1] / speed * 16;
    start[2] = sv_origin[2] + v->box_min[2];
    end[2] = start[2] - 34;
    static const float zero[3] = {0, 0, 0};
    const trace probe = SV_TraceMove(start, zero, zero, end, TRACE_BSPONLY, host_player_edict);
    const float friction = probe.fraction == 1 ? sv_friction.value * edgefriction.value : sv_friction.value;

    // Below sv_stopspeed the loss no longer shrinks with speed, so a slow player comes to a full
    // stop. At speed 50, stop speed 100, friction 4 and 0.05 seconds, the loss is 20 instead of
    // 10.
    const float control = speed < sv_stopspeed.value ? sv_stopspeed.value : speed;
    const float new_speed = (float)(speed - host_frame_interval * control * friction);
    if (new_speed <= 0) {
        sv_velocity[0] = sv_velocity[1] = sv_velocity[2] = 0;
        return;
    }
    const float scale = new_speed / speed;
    for (int i = 0; i < 3; i++)
        sv_velocity[i] *= scale;
}

// Speeds the velocity up along a unit direction toward the target speed, by at most accel.
static void SV_SpeedUp(const float* direction, float target, float accel)
{
    // Only the part of the velocity along the direction counts. With a target of 320, 300 already
    // reached and accel 32, the gain is capped at 20.
    const float current =
        sv_velocity[0] * direction[0] + sv_velocity[1] * direction[1] + sv_velocity[2] * direction[2];
    const float add = target - current;
    if (add <= 0)
        return;
    if (accel > add)
        accel = add;
    for (int i = 0; i < 3; i++)
        sv_velocity[i] += accel * direction[i];
}

void SV_GroundAccelerate()
{
    SV_SpeedUp(sv_wish_dir, sv_wish_speed, (float)(sv_accelerate.value * host_frame_interval * sv_wish_speed));
}

// Overwrites the caller's wish with its unit direction. The target is capped at 30, but the
// acceleration uses the full wished speed, so an airborne player can steer quickly yet gains
// little along the direction of flight.
void SV_AirControl(float* wish)
{
    float limited = Vec_Normalize(wish);
    if (limited > 30)
        limited = 30;
    SV_SpeedUp(wish, limited, (float)(sv_accelerate.value * sv_wish_speed * host_frame_interval));
}

// ---------------------------------------------------------------------------------------
// Ideal pitch

void SV_ComputeIdealPitch(Edict* player)
{
    EntityFields* v = ED_Vars(player);
    if (!(PR_FloatToInt(v->flag_bits) & FLAG_ON_GROUND))
        return;

    const double angle = v->angles[1] * 6.283186307179586 / 360;
    const double sine = sin(angle), cosine = cos(angle);
    constexpr int kProbes = 6;
    float heights[kProbes];
    static const float zero[3] = {0, 0, 0};
    for (int i = 0; i < kProbes; i++) {
        // The probes stand 36 to 96 units ahead of the player, 12 apart, and drop 160 units from
        // eye height.
        const float top[3] = {(float)(v->position[0] + cosine * (i + 3) * 12),
                              (float)(v->position[1] + sine * (i + 3) * 12), v->position[2] + v->eye_offset[2]};
        const float bottom[3] = {top[0], top[1], top[2] - 160};
        const trace tr = SV_TraceMove(top, zero, zero, bottom, TRACE_BSPONLY, player);
        if (tr.all_solid || tr.fraction == 1)
            return;  // a wall in the way, or a drop ahead
        // Turns the trace fraction into a height: from 100, a fraction of 0.5 gives 20.
        heights[i] = top[2] + tr.fraction * (bottom[2] - top[2]);
    }

    int direction = 0, steps = 0;
    for (int j = 1; j < kProbes; j++) {
        const int step = PR_FloatToInt(heights[j] - heights[j - 1]);
        if (step == 0)
            continue;
        // Each step that is not level must equal the one before, so heights rising by 8 and then
        // by 16 leave the pitch as it was.
        if (direction != 0 && step != direction)
            return;  // up and down mixed
        steps++;
        direction = step;
    }
    if (direction == 0) {
        v->ideal_pitch_angle = 0;
        return;
    }
    // One step alone is taken as a ledge rather than a slope, and the old pitch stays.
    if (steps < 2)
        return;
    // Steps rising by 8 with a scale of 0.8 give -6.4; a falling slope gives a positive pitch.
    v->ideal_pitch_angle = -direction * sv_idealpitchscale.value;
}
