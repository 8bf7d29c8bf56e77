// In-memory records of brush maps.
#pragma once

#include <cstdint>

struct BrushPlane {
    float normal[3];
    float dist;
    uint8_t type;      // 0, 1, 2: perpendicular to the x, y, z axis; larger: any other plane
    uint8_t signbits;  // bit j set when normal[j] is negative
    uint8_t pad[2];
};
