// A reader of the AVI files the capture writes, for the tests: the RIFF tree walked by its
// sizes (every size checked against what holds it), the main header, each stream's header
// and format, the movi list's chunks and the idx1 index. Anything out of place is an error.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace avi {

// One is appended for each strl list as the walk enters it; the strh and strf found inside then
// fill it.
struct StreamInfo {
    std::string type;  // "vids" or "auds"
    uint32_t handler = 0, scale = 0, rate = 0, length = 0, sample_size = 0;
    std::vector<uint8_t> format;  // the strf chunk's data
};

// The data excludes the eight-byte header and the pad byte, so data.size() equals the size field
// in the file.
struct Chunk {
    std::string id;
    size_t at = 0;  // of its header, from the file's start
    std::vector<uint8_t> data;
};

struct IndexEntry {
    std::string id;
    uint32_t flags = 0, offset = 0, size = 0;
};

// After an error the fields read before it stay filled in, so check error before using the rest.
struct File {
    std::string error;  // empty when the file read whole
    uint32_t riff_size = 0;
    uint32_t micro_seconds_per_frame = 0, flags = 0, total_frames = 0, streams = 0, width = 0, height = 0;
    std::vector<StreamInfo> stream;
    // File position of the four letters "movi", the base that index offsets count from. 0 means
    // none was found: the walk starts at 12, so a real one is at least 20.
    size_t movi_type_at = 0;
    std::vector<Chunk> chunks;
    std::vector<IndexEntry> index;

    // The pointers refer into chunks, so they hold only while this File lives and its chunks are
    // left unchanged.
    std::vector<const Chunk*> Of(const std::string& id) const
    {
        std::vector<const Chunk*> out;
        for (const Chunk& c : chunks)
            if (c.id == id)
                out.push_back(&c);
        return out;
    }
};

// Little-endian, with no bounds check: the caller must know that four bytes exist at that place.
// Widening before the shift keeps a high top byte out of the sign bit of an int.
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

inline uint16_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return (uint16_t)(b[at] | b[at + 1] << 8);
}

inline std::string Id(const std::vector<uint8_t>& b, size_t at)
{
    return std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

// Checks the RIFF header, walks the tree into f, then compares the index with the chunks
// collected.
inline File Read(const std::vector<uint8_t>& b)
{
    File f;
    auto fail = [&](const std::string& why) {
        if (f.error.empty())
            f.error = why;
        return f;
    };
    if (b.size() < 12 || Id(b, 0) != "RIFF" || Id(b, 8) != "AVI ")
        return fail("not a RIFF AVI file");
    f.riff_size = U32(b, 4);
    // The size field leaves out its own eight-byte header: a file of 1000 bytes must say 992.
    if ((size_t)f.riff_size + 8 != b.size())
        return fail("RIFF size " + std::to_string(f.riff_size) + " for a file of " + std::to_string(b.size()));

    // The lists and chunks between from and to.
    struct Walker {
        const std::vector<uint8_t>& b;
        File& f;
        bool Walk(size_t from, size_t to, const std::string& list)
        {
            while (from < to) {
                if (to - from < 8)
                    return Fail("a chunk header past the end of " + list);
                const std::string id = Id(b, from);
                const uint32_t size = U32(b, from + 4);
                // Subtracting is safe from wrapping because at least eight bytes remain here, and
                // it avoids an overflowing sum of position and size.
                if (size > to - from - 8)
                    return Fail("chunk " + id + " of " + std::to_string(size) + " bytes past the end of " + list);
                const size_t data = from + 8;
                if (id == "LIST") {
                    if (size < 4)
                        return Fail("a LIST without a type");
                    const std::string type = Id(b, data);
                    if (type == "movi")
                        f.movi_type_at = data;
                    // Added before the recursion, so that the headers inside the list land on
                    // back().
                    if (type == "strl")
                        f.stream.emplace_back();
                    // The nested walk is bounded by this list's own end, so a chunk inside cannot
                    // reach beyond its parent.
                    if (!Walk(data + 4, data + size, type))
                        return false;
                } else if (id == "avih") {
                    // The fixed size also guarantees that the reads below, up to data + 39, stay
                    // inside the chunk.
                    if (size != 56)
                        return Fail("avih of " + std::to_string(size) + " bytes");
                    f.micro_seconds_per_frame = U32(b, data);
                    f.flags = U32(b, data + 12);
                    f.total_frames = U32(b, data + 16);
                    f.streams = U32(b, data + 24);
                    f.width = U32(b, data + 32);
                    f.height = U32(b, data + 36);
                } else if (id == "strh") {
                    if (f.stream.empty() || size != 56)
                        return Fail("a strh outside a strl, or not of 56 bytes");
                    StreamInfo& s = f.stream.back();
                    s.type = Id(b, data);
                    s.handler = U32(b, data + 4);
                    s.scale = U32(b, data + 20);
                    s.rate = U32(b, data + 24);
                    s.length = U32(b, data + 32);
                    s.sample_size = U32(b, data + 44);
                } else if (id == "strf") {
                    if (f.stream.empty())
                        return Fail("a strf outside a strl");
                    f.stream.back().format.assign(b.begin() + (long)data, b.begin() + (long)(data + size));
                } else if (id == "idx1") {
                    if (size % 16)
                        return Fail("an idx1 of " + std::to_string(size) + " bytes");
                    for (size_t at = data; at < data + size; at += 16)
                        f.index.push_back({Id(b, at), U32(b, at + 4), U32(b, at + 8), U32(b, at + 12)});
                } else if (list == "movi") {
                    // Reached only by chunks directly in the movi list whose ids no earlier branch
                    // took; unknown chunks elsewhere are skipped.
                    f.chunks.push_back({id, from, std::vector<uint8_t>(b.begin() + (long)data, b.begin() + (long)(data + size))});
                }
                // Chunks start on even boundaries: 5 bytes of data at 20 put the next header at
                // 26. If the list ends at 25, the missing pad byte is reported below.
                from = data + size + (size & 1);
            }
            return from == to || Fail("padding past the end of " + list);
        }
        bool Fail(const std::string& why)
        {
            if (f.error.empty())
                f.error = why;
            return false;
        }
    } walker{b, f};
    // The result can be ignored, since every false return has set f.error.
    walker.Walk(12, b.size(), "RIFF");
    if (!f.error.empty())
        return f;
    if (!f.movi_type_at)
        return fail("no movi list");
    // Each index entry names a chunk of the movi list, in order, at its offset.
    if (f.index.size() != f.chunks.size())
        return fail(std::to_string(f.index.size()) + " index entries for " + std::to_string(f.chunks.size()) + " chunks");
    for (size_t i = 0; i < f.index.size(); i++) {
        const IndexEntry& e = f.index[i];
        const Chunk& c = f.chunks[i];
        // With the type at 100, the first chunk's header is at 104 and its entry must hold offset
        // 4.
        if (e.id != c.id || e.size != c.data.size() || f.movi_type_at + e.offset != c.at)
            return fail("index entry " + std::to_string(i) + " does not match its chunk");
    }
    return f;
}

}  // namespace avi
