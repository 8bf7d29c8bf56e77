// Map texture and light tests: maps from the kit's builder loaded through the registry, with
// the texture cache making records without uploading (a dedicated server) unless a test runs
// under an OpenGL context, and a checkerboard record like the renderer's.
#pragma once

#include "test_brush_setup.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/sys.h"
#include "core/wad.h"
#include "kit/wad.h"
#include "models/texture.h"
#include "render/render.h"

class MapTexTest : public BrushTest {
protected:
    std::vector<uint8_t> checker_;

    void SetUp() override
    {
        BrushTest::SetUp();
        ResetTextureCache();
        debug_textures_open.value = 0;
        memset(static_cast<void*>(TextureLumpIndex), 0, sizeof TextureLumpIndex);
        MakeChecker();
    }

    void TearDown() override
    {
        r_checker_texture = nullptr;
        sys_dedicated_mode = 0;
        developer.value = 0;
        debug_textures_open.value = 0;
    }

    // A record followed by four levels, the first a 16 x 16 checkerboard of 8 x 8 squares of
    // indices 0 and 255.
    void MakeChecker()
    {
        const int record = static_cast<int>(sizeof(BrushTexture));
        checker_.assign(static_cast<size_t>(record) + 256 + 64 + 16 + 4, 0);
        BrushTexture* t = reinterpret_cast<BrushTexture*>(checker_.data());
        t->width = t->height = 16;
        int at = record;
        for (int level = 0, size = 16; level < 4; level++, size /= 2) {
            t->mip_offsets[level] = at;
            for (int y = 0; y < size; y++)
                for (int x = 0; x < size; x++)
                    checker_[static_cast<size_t>(at + y * size + x)] = (((x << level) / 8 + (y << level) / 8) & 1) ? 255 : 0;
            at += size * size;
        }
        r_checker_texture = t;
    }
    kit::Bytes CheckerPixels() const
    {
        const BrushTexture* t = reinterpret_cast<const BrushTexture*>(checker_.data());
        return kit::Bytes(checker_.begin() + t->mip_offsets[0], checker_.begin() + t->mip_offsets[0] + 256);
    }

    // A one-room map (its walls "wall") with more textures declared beside it.
    static kit::MapBuilder Room(int version)
    {
        kit::MapBuilder map(version);
        map.Room({-256, -256, 0}, {256, 256, 256});
        map.Entity({{"classname", "info_player_start"}, {"position", "0 0 24"}});
        return map;
    }

    static BrushTexture* Tex(const Model* m, const std::string& name)
    {
        for (int i = 0; i < m->numtextures; i++)
            if (m->textures[i] && name == m->textures[i]->name)
                return m->textures[i];
        return nullptr;
    }

    // The cache record of a texture number; null for none.
    static const GLTexture* Cached(int texnum)
    {
        for (int i = 0; i < gl_texture_count; i++)
            if (gl_texture_table[i].texnum == texnum)
                return &gl_texture_table[i];
        return nullptr;
    }

    // Maps of both versions read from the scratch block (they are larger than the loader's
    // buffer) with a .lit beside them, a WAD3 texture and the image files already put in
    // place for the named textures: loading leaves the scratch block holding the map.
    void ExpectScratchMapSurvives(const std::vector<std::string>& imaged = {})
    {
        const kit::Bytes palette = kit::BspPalette30();
        Put("textures/stone.wad",
            kit::BuildWad("WAD3", {{"stone", kit::kWadMiptex3, kit::MiptexLump("stone", 16, 16, Flat(16, 16, 3), &palette)}}));
        W_LoadTextureWadFile("textures/stone.wad", 1);
        for (int version : {29, 30}) {
            SCOPED_TRACE(version);
            kit::MapBuilder map = Room(version);
            map.Texture("stone", 16, 16, {}, kit::TextureStore::HeaderOnly);
            map.Texture("+0lava", 16, 16);
            map.Texture("+1lava", 16, 16);
            for (const std::string& name : imaged)
                map.Texture(name, 16, 16);
            const kit::Bytes file = map.Build();
            ASSERT_GT(file.size(), 1024u);
            std::string name = "scratch" + std::to_string(version);
            Put("maps/" + name + ".lit", kit::MapLit(file, 4, 5, 6));
            Model* m = nullptr;
            {
                FatalTrap trap;  // reading released bytes ends in the loader's errors
                EXPECT_NO_THROW(m = LoadMap(file, name));
            }
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->numsurfaces, kit::GetLump(file, kit::kLumpFaces).length / 20);
            EXPECT_EQ(m->lightdata[0], version == 29 ? 4 : 128);
            for (const std::string& image : imaged)
                EXPECT_NE(Tex(m, image)->texture_number, 0) << image;
            // The scratch block still holds the map as it was read.
            ASSERT_EQ(hunk_scratch_active, 1);
            const uint8_t* scratch = hunk_block + hunk_total - hunk_high_bytes + sizeof(HunkHeader);
            EXPECT_EQ(memcmp(scratch, file.data(), file.size()), 0);
        }
    }

    static uint16_t Crc(const kit::Bytes& b) { return CRC_OfBlock(b.data(), static_cast<int>(b.size())); }

    // Pixels of the given size, all one index.
    static kit::Bytes Flat(int width, int height, uint8_t index)
    {
        return kit::Bytes(static_cast<size_t>(width) * height, index);
    }
};
