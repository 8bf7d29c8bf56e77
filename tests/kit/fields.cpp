/*
 * Finds a listed field of a built file by name, writes a new little-endian value over it in a
 * copy, and supplies values likely to upset a reader of that field.
 */
#include "kit/fields.h"

#include <stdexcept>

namespace kit {

FileField FieldNamed(const FileFields& fields, const std::string& name)
{
    for (const FileField& f : fields)
        if (f.name == name)
            return f;
    throw std::runtime_error("FieldNamed: no field " + name);
}

Bytes WithField(const Bytes& file, const FileField& field, int64_t value)
{
    // A field whose last byte is the file's last byte still passes.
    if (field.at + static_cast<size_t>(field.width) > file.size())
        throw std::runtime_error("WithField: " + field.name + " lies outside the file");
    Bytes out = file;
    uint64_t u = static_cast<uint64_t>(value);
    for (int i = 0; i < field.width; i++)
        out[field.at + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
    return out;
}

std::vector<int64_t> BreakingValues(const FileField& field, size_t file_length)
{
    // One byte tops out unsigned, wider fields at the signed maximum. The -1 sets all the bits at
    // any width.
    const int64_t largest = field.width == 1 ? 0xFF : field.width == 2 ? 0x7FFF : 0x7FFFFFFF;
    std::vector<int64_t> values = {-1, 0, 1, largest};
    if (field.width == 4) {
        values.push_back(INT32_MIN);
        values.push_back(static_cast<int64_t>(file_length));
        values.push_back(static_cast<int64_t>(file_length) + 1);
        values.push_back(static_cast<int64_t>(file_length) / 4);
    }
    return values;
}

}  // namespace kit
