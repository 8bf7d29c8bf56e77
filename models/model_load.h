// What the alias and sprite loaders share: bounds checks on the file being read, float
// conversions that cannot overflow, the hunk released when a load gives up, and the release
// of data a slot held from a model of another kind.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/memory.h"
#include "models/model.h"

// Whether count bytes at offset lie inside a file of length bytes (any argument may come
// straight from the file).
inline bool Mod_InFile(int64_t offset, int64_t count, int64_t length)
{
    return offset >= 0 && count >= 0 && offset <= length && count <= length - offset;
}

// A float from a file as an int: NaN is 0, values beyond the int range are its ends, the
// rest are truncated toward zero.
inline int Mod_ClampToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int>(value);
}

// The bytes the hunk can still give.
inline int64_t Mod_HunkFree()
{
    return static_cast<int64_t>(hunk_total) - hunk_low_bytes - hunk_high_bytes;
}

// Frees the hunk back to a mark when the load that noted it gives up half way (an error
// unwinds through it); a load that completes keeps what it allocated.
class ModHunkMark {
public:
    ModHunkMark() : mark_(Hunk_LowMark()) {}
    ~ModHunkMark()
    {
        if (!kept_ && Hunk_LowMark() >= mark_)
            Hunk_FreeToLowMark(mark_);
    }
    ModHunkMark(const ModHunkMark&) = delete;
    ModHunkMark& operator=(const ModHunkMark&) = delete;
    int mark() const { return mark_; }
    void Keep() { kept_ = 1; }

private:
    int mark_;
    int kept_ = 0;
};

// A slot may be read again as another kind of model (a different file under the same name):
// the cache block of an alias model is given back, and the level-memory pointer of a sprite
// is forgotten, before the new loader takes the slot's cache user.
inline void Mod_ReleaseModelData(Model* model)
{
    if (model->type == MOD_SPRITE)
        model->cache = CacheUser{};
    else if (model->cache.data)
        Cache_Free(&model->cache);
}
