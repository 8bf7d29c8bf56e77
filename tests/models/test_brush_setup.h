// Map-loader tests: maps from the kit's builder, written into the base game directory and
// loaded through the registry; helpers to read and damage their records.
#pragma once

#include "test_model_setup.h"

#include "kit/bsp.h"

class BrushTest : public ModelTest {
protected:
    // Writes the map as maps/<name>.bsp and loads it (fatal flag 1).
    Model* LoadMap(const kit::Bytes& map, const std::string& name = "test")
    {
        std::string path = "maps/" + name + ".bsp";
        Put(path, map);
        Model* m = Mod_FindSlot(path.c_str());
        m->needs_load = 1;
        return Mod_LoadModel(m, 1);
    }

    // Where record i of a lump begins in the file.
    static size_t Record(const kit::Bytes& map, int lump, int i)
    {
        return static_cast<size_t>(kit::GetLump(map, lump).offset) +
               static_cast<size_t>(i) * static_cast<size_t>(kit::kBspRecordSize[lump]);
    }
    static int Count(const kit::Bytes& map, int lump)
    {
        return kit::GetLump(map, lump).length / kit::kBspRecordSize[lump];
    }

    static int32_t I32(const kit::Bytes& b, size_t at)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
                                    static_cast<uint32_t>(b.at(at + 2)) << 16 |
                                    static_cast<uint32_t>(b.at(at + 3)) << 24);
    }
    static int16_t I16(const kit::Bytes& b, size_t at)
    {
        return static_cast<int16_t>(static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8));
    }
    static float F32(const kit::Bytes& b, size_t at)
    {
        int32_t i = I32(b, at);
        float f;
        memcpy(&f, &i, 4);
        return f;
    }
    static void PutI16(kit::Bytes& b, size_t at, int16_t v)
    {
        b.at(at) = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
        b.at(at + 1) = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    static void PutF32(kit::Bytes& b, size_t at, float v)
    {
        int32_t i;
        memcpy(&i, &v, 4);
        kit::PatchI32(b, at, i);
    }
};
