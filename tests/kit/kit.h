// Test content kit: builders for the files the engine reads (packs, WADs, maps, programs,
// pictures, sounds). The engine ships no game data; tests and the sample game make theirs here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

using Bytes = std::vector<uint8_t>;

// Little-endian writers shared by every builder.
void PutU8(Bytes& out, uint8_t v);
void PutI16(Bytes& out, int16_t v);
void PutI32(Bytes& out, int32_t v);
void PutF32(Bytes& out, float v);
void PutBytes(Bytes& out, const void* data, size_t n);
// A name in a fixed-width, zero-padded field.
void PutName(Bytes& out, const std::string& name, size_t width);
// Overwrites a 32-bit value at a position already written.
void PatchI32(Bytes& out, size_t at, int32_t v);
// A copy with one 32-bit value overwritten (for deliberately broken files).
Bytes WithI32(const Bytes& in, size_t at, int32_t v);

// Writes a whole file, creating its directories; returns false on failure.
bool WriteFile(const std::string& path, const Bytes& data);
bool WriteFile(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);
// A whole file as text; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);

}  // namespace kit
