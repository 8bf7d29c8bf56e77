// Fields of a built file that tests overwrite on purpose: each count, offset and index a
// writer put in, by name and place, so that a table of broken variants can be made from one
// sound file.
#pragma once

#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

struct FileField {
    std::string name;
    size_t at;      // byte position in the file
    int width = 4;  // 1, 2 or 4 bytes, little-endian
};
using FileFields = std::vector<FileField>;

// The field of that name; throws std::runtime_error when the writer listed none.
FileField FieldNamed(const FileFields& fields, const std::string& name);

// A copy of the file with the field set to value (cut to the field's width).
Bytes WithField(const Bytes& file, const FileField& field, int64_t value);

// Values that break a field: negative, zero, one, the largest of its width, and the file's
// length and one past it (an offset or count that just leaves the file).
std::vector<int64_t> BreakingValues(const FileField& field, size_t file_length);

}  // namespace kit
