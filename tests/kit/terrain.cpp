/*
 * Keeps the heights in one flat array and reaches single cells through CellAt, whose range check
 * matters: without it (0, 514) would quietly land on cell (1, 0).
 */
#include "kit/terrain.h"

#include <stdexcept>

namespace kit {

Heightmap::Heightmap(uint8_t height) : heights_(static_cast<size_t>(kTerrainGrid) * kTerrainGrid, height) {}

static size_t CellAt(int x, int y)
{
    if (x < 0 || x >= kTerrainGrid || y < 0 || y >= kTerrainGrid)
        throw std::runtime_error("Heightmap: cell outside the grid");
    return static_cast<size_t>(x) * kTerrainGrid + static_cast<size_t>(y);
}

void Heightmap::Set(int x, int y, uint8_t height)
{
    heights_[CellAt(x, y)] = height;
}

uint8_t Heightmap::At(int x, int y) const
{
    return heights_[CellAt(x, y)];
}

Bytes Heightmap::Build(size_t length) const
{
    Bytes out = heights_;
    // Cuts or zero-pads the copy; the stored grid stays whole.
    out.resize(length, 0);
    return out;
}

}  // namespace kit
