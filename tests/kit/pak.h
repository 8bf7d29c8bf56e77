// Pack archive writer ("PACK"): a 12-byte header, the files' bytes, then the directory of
// 64-byte entries (56-byte name, position, length).
#pragma once

#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

struct PakFile {
    std::string name;  // game path, at most 55 characters
    Bytes data;
};

// A whole pack. Positions and the directory offset count from `origin`: 0 for a pack file,
// the pack's place in the container for a pack carried inside another file (a map).
Bytes BuildPak(const std::vector<PakFile>& files, int32_t origin = 0);

// Where the fields of a built pack are, for writing deliberately broken packs.
constexpr size_t kPakDirOffsetAt = 4;
constexpr size_t kPakDirLengthAt = 8;
// Offset (inside the pack's bytes) of directory entry i's position and length fields.
size_t PakEntryPosAt(const Bytes& pak, int index);
size_t PakEntryLenAt(const Bytes& pak, int index);

}  // namespace kit
