// The map the visibility harness and its seeds share: rooms and boxes with a few dozen
// leaves, and where each leaf record keeps its visibility offset.
#pragma once

#include "kit/bsp.h"

namespace fuzz {

kit::Bytes VisMap();
// Leaf records of the map, and where leaf i's visibility offset lies in the file.
int VisLeafCount(const kit::Bytes& map);
size_t VisOffsetAt(const kit::Bytes& map, int leaf);

// The harness's input: a 16-bit little-endian offset for every leaf (0xFFFF: no row), then the
// visibility lump.
kit::Bytes VisInput(const kit::Bytes& map);

}  // namespace fuzz
