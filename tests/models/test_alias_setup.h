// Alias-model and sprite tests: files from the kit's writers, loaded through the registry
// (or straight into a loader from an exactly sized copy, so that AddressSanitizer sees any
// read past the file), with the texture cache making records without uploading (a dedicated
// server) unless a test runs under an OpenGL context.
#pragma once

#include "test_model_setup.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/sys.h"
#include "kit/alias.h"
#include "kit/sprite.h"
#include "models/alias.h"
#include "models/sprite.h"
#include "models/texture.h"
#include "particles/particles.h"

class AliasTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ResetTextureCache();
        particle_textures = {};
    }

    void TearDown() override
    {
        sys_dedicated_mode = 0;
        developer.value = 0;
        particle_textures = {};
    }

    // Writes the file under its name in the base game directory and loads it (fatal flag 1).
    Model* Load(const std::string& name, const kit::Bytes& file)
    {
        Put(name, file);
        Model* m = Mod_FindSlot(name.c_str());
        m->needs_load = 1;
        return Mod_LoadModel(m, 1);
    }

    void PutText(const std::string& path, const std::string& text) { kit::WriteFile(base / ("vy1/" + path), text); }

    // Hands the file to the loader its magic word chooses, as the registry does, from a copy
    // of exactly its length.
    static Model* LoadDirect(const std::string& name, const kit::Bytes& file)
    {
        std::vector<uint8_t> data(file.begin(), file.end());
        Model* m = Mod_FindSlot(name.c_str());
        COM_BaseName(m->name, mod_block_name, sizeof mod_block_name);
        loadmodel = m;
        m->needs_load = 0;
        uint8_t* bytes = data.empty() ? nullptr : data.data();
        int length = static_cast<int>(data.size());
        std::string magic(file.begin(), file.begin() + static_cast<long>(std::min<size_t>(4, file.size())));
        if (magic == "VYPO")
            Mod_LoadAliasModel(m, bytes, length);
        else if (magic == "VYP2")
            Mod_LoadAliasModelGen2(m, bytes, length);
        else if (magic == "VYP3")
            Mod_LoadAliasModelGen3(m, bytes, length);
        else
            Mod_LoadSpriteModel(m, bytes, length);
        return m;
    }

    // The text of the fatal error or Host_Error the statement raises, or "<none>".
    template <class F>
    static std::string ErrorOf(F statement)
    {
        FatalTrap trap;
        try {
            statement();
        } catch (const HostAbort& abort) {
            return abort.text;
        } catch (const FatalErrorThrown& fatal) {
            return fatal.what();
        }
        return "<none>";
    }

    static AliasModelHeader* Header(Model* m) { return static_cast<AliasModelHeader*>(Mod_Extradata(m)); }

    // The command list of a first-generation model: counts and (s, t) pairs as floats.
    struct Command {
        int count;
        std::vector<std::pair<float, float>> st;
    };
    static std::vector<Command> Commands(const AliasModelHeader* h)
    {
        const int* p = reinterpret_cast<const int*>(reinterpret_cast<const uint8_t*>(h) + h->commands);
        std::vector<Command> out;
        while (int count = *p++) {
            Command c{count, {}};
            for (int i = 0; i < (count < 0 ? -count : count); i++, p += 2) {
                float s, t;
                memcpy(&s, p, 4);
                memcpy(&t, p + 1, 4);
                c.st.push_back({s, t});
            }
            out.push_back(c);
        }
        return out;
    }
    static std::vector<int> Counts(const AliasModelHeader* h)
    {
        std::vector<int> out;
        for (const Command& c : Commands(h))
            out.push_back(c.count);
        return out;
    }
    static const AliasPackedVertex* Pose(const AliasModelHeader* h, int pose)
    {
        return reinterpret_cast<const AliasPackedVertex*>(reinterpret_cast<const uint8_t*>(h) + h->posedata) +
               static_cast<size_t>(pose) * static_cast<size_t>(h->poseverts);
    }

    // The cache record of a texture number; null for none.
    static const GLTexture* Cached(int texnum)
    {
        for (int i = 0; i < gl_texture_count; i++)
            if (gl_texture_table[i].texnum == texnum)
                return &gl_texture_table[i];
        return nullptr;
    }
    // The number of the texture record with that identifier; 0 for none.
    static int TextureNamed(const std::string& identifier)
    {
        for (int i = 0; i < gl_texture_count; i++)
            if (identifier == gl_texture_table[i].identifier)
                return gl_texture_table[i].texnum;
        return 0;
    }
};
