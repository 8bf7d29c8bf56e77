/*
 * Appends console text to the current sink, or drops it.
 */
#include "support/console_capture.h"

namespace console_capture {

std::string* sink = nullptr;

void Collect(const char* text)
{
    if (sink)
        sink->append(text);
}

}  // namespace console_capture
