// View effects: the roll from sideways speed (the server rolls the player's view with it
// too), and the 3D view drawn from the view definition.
#include <cmath>

#include "client/client.h"
#include "client/protocol.h"
#include "core/mathlib.h"
#include "render/render.h"

// Registered by the view's start-up; their values hold the defaults until then, so the
// server's roll is right on a dedicated server as well.
CvarRecord cl_rollspeed = {"cl_rollspeed", const_cast<char*>("200"), 0, 0, 0, nullptr, 200.0f, nullptr};
CvarRecord cl_rollangle = {"cl_rollangle", const_cast<char*>("2.0"), 0, 0, 0, nullptr, 2.0f, nullptr};

// The direction vectors of the angles last given to V_RollFromSideSpeed.
static float v_forward[3], v_right[3], v_up[3];

float V_RollFromSideSpeed(const float* angles, const float* velocity)
{
    Angle_Vectors(angles, v_forward, v_right, v_up);
    float side = velocity[0] * v_right[0] + velocity[1] * v_right[1] + velocity[2] * v_right[2];
    const float sign = side < 0 ? -1.0f : 1.0f;
    side = std::fabs(side);
    if (side < cl_rollspeed.value)
        side = side * cl_rollangle.value / cl_rollspeed.value;
    else
        side = cl_rollangle.value;
    return side * sign;
}

// The console covers the screen until the map is in and sign-on is complete (the state the
// console position reads; it keeps its last value while the loading plaque is drawn).
void V_DrawWorldView()
{
    if (cl.world_model && client_session.signon == SIGNON_INGAME)
        R_RenderView();
}
