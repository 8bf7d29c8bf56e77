// Demo files through playback: the header line and every block's length, angles and message
// read into the receive buffer, at a sign-on stage below and at 4, forwards, rewinding and
// as a timedemo. The input's first byte chooses how it is played (bit 1 stage 4, bit 2
// rewind after 16 frames, bit 4 timedemo); the rest is the demo file.
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/host.h"
#include "fuzz/fuzz.h"
#include "net/net.h"

namespace {

constexpr int kFrames = 4096;
uint8_t receive_storage[NET_MAX_MESSAGE];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartEngine();
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    fuzz::WriteGameFile("fuzz.dem", data + 1, size - 1);

    NetReceiveBuffer = {0, 0, receive_storage, (int)sizeof receive_storage, 0};
    client_session = {};
    client_session.state = 1;
    cl = ClientState{};
    dem_rewind.value = 0;
    fuzz::Guarded([&] {
        Cmd_SplitLine("playdemo fuzz");
        cmd_origin = 1;
        CL_PlayDemo_f();
        client_session.signon = mode & 1 ? 4 : 1;
        if (mode & 4) {
            client_session.timedemo = 1;
            client_session.timedemo_start_frame = host_frame_number;
            client_session.timedemo_last_frame = -1;
        }
        for (int frame = 0; frame < kFrames && client_session.playing_back; frame++) {
            host_frame_number++;
            host_real_clock += 0.01;
            if ((mode & 2) && frame == 16)
                dem_rewind.value = 1;
            cl.time += dem_rewind.value ? -0.05 : 0.05;
            while (CL_GetMessage() == 1) {
                if (NetReceiveBuffer.cursize < 0 || NetReceiveBuffer.cursize > NetReceiveBuffer.maxsize)
                    __builtin_trap();
                if (!client_session.timedemo && client_session.signon == 4)
                    break;  // paced by the clock: the parser would move the message time on
            }
        }
    });
    CL_EndDemoPlayback();
    dem_rewind.value = 0;
    return 0;
}
