/*
 * Builds a fixed map and converts its visibility data to and from file positions for a harness.
 * VisInput visits the leaves in file order, finds each offset field with VisOffsetAt, shortens it
 * to 16 bits and appends the visibility lump unchanged.
 */
#include "fuzz/vis_map.h"

namespace fuzz {

kit::Bytes VisMap()
{
    kit::MapBuilder map(29);
    map.Room({-512, -512, 0}, {0, 512, 256});
    map.Room({0, -128, 0}, {512, 128, 128});
    map.Room({768, -256, 0}, {1024, 256, 256});  // sealed off: sees nothing of the others
    map.Box({-256, -256, 0}, {-128, -128, 64});
    map.Box({-384, 128, 0}, {-256, 256, 96}, kit::Contents::Water);
    map.Box({128, -64, 0}, {192, 64, 32});
    return map.Build();
}

int VisLeafCount(const kit::Bytes& map)
{
    return kit::GetLump(map, kit::kLumpLeaves).length / kit::kBspRecordSize[kit::kLumpLeaves];
}

size_t VisOffsetAt(const kit::Bytes& map, int leaf)
{
    // The visibility offset is the second 4-byte field of a leaf record, hence the 4.
    return static_cast<size_t>(kit::GetLump(map, kit::kLumpLeaves).offset) +
           static_cast<size_t>(leaf) * static_cast<size_t>(kit::kBspRecordSize[kit::kLumpLeaves]) + 4;
}

kit::Bytes VisInput(const kit::Bytes& map)
{
    kit::Bytes input;
    for (int leaf = 0; leaf < VisLeafCount(map); leaf++) {
        size_t at = VisOffsetAt(map, leaf);
        // The top byte is widened to unsigned first, because shifting it as an int could reach the
        // sign bit.
        int32_t offset = static_cast<int32_t>(map[at] | map[at + 1] << 8 | map[at + 2] << 16 |
                                              static_cast<uint32_t>(map[at + 3]) << 24);
        // An offset of -1 keeps its meaning when shortened: it is written as 0xFFFF.
        kit::PutI16(input, static_cast<int16_t>(offset));
    }
    kit::Bytes vis = kit::LumpData(map, kit::kLumpVisibility);
    input.insert(input.end(), vis.begin(), vis.end());
    return input;
}

}  // namespace fuzz
