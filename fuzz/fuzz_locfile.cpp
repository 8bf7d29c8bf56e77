// Location files (locs/<map>.loc): the input read by the loader as a file of the game
// directory, then every place it kept is a whole entry (a name ended inside its 32 bytes,
// numbers held at the reader's bound) and the nearest-place search names one of them.
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    fuzz::ResetLevel();
    const float loading = cl_loadlocs.value;
    const int state = client_session.state;
    fuzz::Guarded([&] {
        CL_ClearLocations();
        cl_loadlocs.value = 1;
        fuzz::WriteGameFile("locs/fuzz.loc", data, size);
        CL_LoadLocFile("fuzz", 1);
        if (cl_location_count < 0 || cl_location_count > CL_MAX_LOCATIONS)
            abort();
        if (!cl_location_count)
            return;
        fuzz::Reached("CL_LoadLocFile");
        for (int i = 0; i < cl_location_count; i++) {
            const LocationRecord& place = cl_locations[i];
            if (!memchr(place.name, 0, sizeof place.name))
                abort();
            for (float v : place.origin)
                if (!(v >= -(float)CL_LOC_NUMBER_LIMIT && v <= (float)CL_LOC_NUMBER_LIMIT))
                    abort();
        }
        client_session.state = 2;
        const float points[3][3] = {{0, 0, 0}, {1e9f, -1e9f, 1e9f}, {-4096, 4096, 64}};
        for (const float* point : points) {
            const char* name = CL_LocationOf(point);
            bool found = false;
            for (int i = 0; i < cl_location_count && !found; i++)
                found = name == cl_locations[i].name;
            if (!found)
                abort();
        }
    });
    client_session.state = state;
    cl_loadlocs.value = loading;
    CL_ClearLocations();
    return 0;
}
