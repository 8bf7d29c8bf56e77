/*
 * Appends numbers, raw bytes and padded names to a byte vector, patches values already written,
 * and moves whole files between memory and disk. Numbers are split by shifting, so the output is
 * little-endian on any host.
 */
#include "kit/kit.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace kit {

void PutU8(Bytes& out, uint8_t v) { out.push_back(v); }

void PutI16(Bytes& out, int16_t v)
{
    uint16_t u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

void PutI32(Bytes& out, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PutF32(Bytes& out, float v)
{
    // The bits are copied, not converted: 1.0f becomes 0x3F800000 and is written 00 00 80 3F.
    int32_t i;
    std::memcpy(&i, &v, 4);
    PutI32(out, i);
}

void PutBytes(Bytes& out, const void* data, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

void PutName(Bytes& out, const std::string& name, size_t width)
{
    // A name as long as the field or longer fills it with no terminating zero.
    for (size_t i = 0; i < width; i++)
        out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

void PatchI32(Bytes& out, size_t at, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    // A position too near the end throws std::out_of_range from at(); the vector never grows here.
    for (int i = 0; i < 4; i++)
        out.at(at + i) = static_cast<uint8_t>(u >> (8 * i));
}

Bytes WithI32(const Bytes& in, size_t at, int32_t v)
{
    Bytes out = in;
    PatchI32(out, at, v);
    return out;
}

bool WriteFile(const std::string& path, const Bytes& data)
{
    std::filesystem::path p(path);
    std::error_code ec;
    // A failure to create the directories is not checked here; it shows when the file cannot be
    // opened.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        return false;
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

bool WriteFile(const std::string& path, const std::string& text)
{
    return WriteFile(path, Bytes(text.begin(), text.end()));
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, just like an empty file.
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string ReadTextFile(const std::string& path)
{
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace kit
