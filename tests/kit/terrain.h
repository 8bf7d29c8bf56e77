// Terrain heightmap writer: the maps/<map>.raw file beside a map, 514 x 514 unsigned height
// bytes, row after row (cell (x, y) is byte x * 514 + y, x the row).
#pragma once

#include <cstdint>

#include "kit/kit.h"

namespace kit {

constexpr int kTerrainGrid = 514;

class Heightmap {
public:
    // Every cell at one height.
    explicit Heightmap(uint8_t height = 0);
    void Set(int x, int y, uint8_t height);
    uint8_t At(int x, int y) const;
    // The whole file; a length below the full size gives the file cut short.
    Bytes Build(size_t length = static_cast<size_t>(kTerrainGrid) * kTerrainGrid) const;

private:
    Bytes heights_;
};

}  // namespace kit
