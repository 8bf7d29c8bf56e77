// The chase camera's line traces: the world line trace the whole program uses, and the one
// that also meets brush entities.
#include <cstring>

#include "client/client.h"
#include "models/model.h"
#include "server/server.h"
#include "server/world.h"

float Chase_TraceLine(const float* start, const float* end, float* end_out, float* normal_out)
{
    trace tr;
    memset(&tr, 0, sizeof tr);
    tr.fraction = 1;
    tr.end[0] = end[0];
    tr.end[1] = end[1];
    tr.end[2] = end[2];

    // A local server's world is the one that counts while it runs.
    Model* world = SV_IsActive() ? server_state.world_model : cl.world_model;
    if (world)
        SV_RecursiveHullCheck(&world->hulls[0], 0, 0, 1, start, end, &tr);

    CL_CopyTraceResult(tr, end_out, normal_out);
    return tr.fraction;
}

float Chase_TraceWithEntities(const float* start, const float* end, float* end_out, float* normal_out)
{
    return CL_TraceSegment(start, end, end_out, normal_out, 1);
}
