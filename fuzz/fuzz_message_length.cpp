// A stream of server-to-client messages cut into whole messages the way the server cuts a
// client's queued reliable data into pieces: the length of each message as the client would
// read it. Every length found must lie within what is left of the stream.
#include <cstdio>
#include <cstdlib>

#include "client/protocol.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int total = size > (1 << 20) ? 1 << 20 : (int)size;
    if (total > 0)
        fuzz::Reached("ProtoMessageLength");
    for (int at = 0; at < total;) {
        const int n = ProtoMessageLength(data + at, total - at);
        if (n == 0)
            break;  // a message of no known length, or one cut short: the rest goes whole
        if (n < 0 || n > total - at) {
            fprintf(stderr, "fuzz_message_length: a length of %d at %d of %d\n", n, at, total);
            abort();
        }
        at += n;
    }
    return 0;
}
