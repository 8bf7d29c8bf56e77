/*
 * Writes a pack front to back, noting where each file lands, then patches the header once the
 * directory's place is known. The two entry functions work back from the end of the pack, so they
 * need the directory to be last and its length field intact.
 */
#include "kit/pak.h"

#include <cstring>

namespace kit {

Bytes BuildPak(const std::vector<PakFile>& files, int32_t origin)
{
    Bytes out;
    PutBytes(out, "PACK", 4);
    PutI32(out, 0);
    PutI32(out, static_cast<int32_t>(files.size() * 64));
    std::vector<int32_t> positions;
    for (const PakFile& f : files) {
        // With origin 1000 the first file's position is 1012, after the 12-byte header.
        positions.push_back(origin + static_cast<int32_t>(out.size()));
        PutBytes(out, f.data.data(), f.data.size());
    }
    PatchI32(out, kPakDirOffsetAt, origin + static_cast<int32_t>(out.size()));
    for (size_t i = 0; i < files.size(); i++) {
        PutName(out, files[i].name, 56);
        PutI32(out, positions[i]);
        PutI32(out, static_cast<int32_t>(files[i].data.size()));
    }
    return out;
}

static size_t PakDirectoryStart(const Bytes& pak)
{
    // Built packs keep their directory at the end (read the length before patching it).
    int32_t dirlen;
    std::memcpy(&dirlen, pak.data() + kPakDirLengthAt, 4);
    return pak.size() - static_cast<size_t>(dirlen);
}

size_t PakEntryPosAt(const Bytes& pak, int index)
{
    // The position follows the 56-byte name.
    return PakDirectoryStart(pak) + static_cast<size_t>(index) * 64 + 56;
}

size_t PakEntryLenAt(const Bytes& pak, int index)
{
    return PakDirectoryStart(pak) + static_cast<size_t>(index) * 64 + 60;
}

}  // namespace kit
