// The program the entity text harness reads entities against: fields and globals of every
// type, and functions to name.
#pragma once

#include "kit/kit.h"

namespace fuzz {

kit::Bytes EntityProgram();

}  // namespace fuzz
