// Demos: the client's one source of server messages (the network, recorded as it arrives,
// or a demo file played back in its place), the recording and playback commands, the
// timedemo report and the outside unpacker of packed demos.
//
// A demo file (DemoFile) is a text line with the forced CD track, then blocks to the end of
// the file: a 32-bit little-endian length, the three view angles as little-endian floats,
// and that many bytes of one server message. Demo files are outside input: every length is
// checked against the receive buffer and every read against the end of the file, and a
// block that does not fit ends the playback.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/sys.h"
#include "net/net.h"
#include "server/server.h"

extern char** environ;

CvarRecord dem_rewind = CVAR("dem_rewind", "0", 0, 0);
CvarRecord timedemo_profile = CVAR("timedemo_profile", "normal", 0, 0);

DemoUnpacker cl_demo_unpacker = {};

namespace {

constexpr int DEMO_REPORTED_LENGTH = 64000;  // longer blocks get their own console line
constexpr int DEMO_PATH_SIZE = 1024;

// Where playback reads: the position in the stream and the end of the demo's data (a demo
// inside a pack archive ends where its entry ends, not at the end of the stream).
long demo_position = 0;
long demo_end = 0;

// The rewind stack: the file position of every block read at sign-on stage 4, newest last.
// It lives on the general heap, grown by doubling; a stack at its limit forgets its oldest
// half, so rewinding a very long demo stops there instead of running out of memory.
constexpr int REWIND_LIMIT = 1 << 20;
long* rewind_positions = nullptr;
int rewind_count = 0;
int rewind_capacity = 0;
int rewind_at_start = 0;  // rewinding has emptied the stack

void Rewind_Push(long position)
{
    if (rewind_count == REWIND_LIMIT) {
        memmove(rewind_positions, rewind_positions + REWIND_LIMIT / 2,
                sizeof(long) * (REWIND_LIMIT / 2));
        rewind_count = REWIND_LIMIT / 2;
    }
    if (rewind_count == rewind_capacity) {
        const int capacity = rewind_capacity ? rewind_capacity * 2 : 1024;
        long* grown = static_cast<long*>(realloc(rewind_positions, sizeof(long) * capacity));
        if (!grown)
            Sys_FatalError("Not enough memory free; check disk space");
        rewind_positions = grown;
        rewind_capacity = capacity;
    }
    rewind_positions[rewind_count++] = position;
    rewind_at_start = 0;
}

// Reads exactly n bytes of the demo; 0 at the end of its data or of the file.
int Demo_Read(void* out, long n)
{
    FILE* file = client_session.demo_file;
    if (!file || n < 0 || demo_end - demo_position < n)
        return 0;
    if (n && fread(out, (size_t)n, 1, file) != 1)
        return 0;
    demo_position += n;
    return 1;
}

// The demo's stream from here to `length` bytes on becomes the playback source.
void Demo_StartReading(FILE* file, long length)
{
    client_session.demo_file = file;
    demo_position = ftell(file);
    if (demo_position < 0)
        demo_position = 0;
    demo_end = demo_position + length;
}

// A file opened by path: its whole length is the demo.
int Demo_OpenPath(const char* path)
{
    FILE* file = fopen(path, "rbe");
    if (!file)
        return 0;
    struct stat info;
    if (fstat(fileno(file), &info) != 0) {
        fclose(file);
        return 0;
    }
    Demo_StartReading(file, (long)info.st_size);
    return 1;
}

// A name from a command stays inside the game tree, for recording, playback and the
// unpacker alike.
int Demo_CheckName(const char* name)
{
    if (COM_CheckGamePath(name))
        return 1;
    Con_Message("Relative pathnames are not allowed.\n");
    return 0;
}

}  // namespace

void CL_StopRecording()
{
    SZ_Empty(&NetReceiveBuffer);
    MSG_PutByte(&NetReceiveBuffer, svc_disconnect);
    CL_WriteDemoBlock();
    if (client_session.demo_file)
        fclose(client_session.demo_file);
    client_session.demo_file = nullptr;
    client_session.recording = 0;
    Con_Message("Completed demo\n");
}

namespace {

// A profile name goes into the command text "set fps_<profile> ...": only a plain word can
// stand there without ending the command or adding one.
int Demo_IsPlainWord(const char* text)
{
    for (const char* p = text; *p; p++)
        if (!isalnum((unsigned char)*p) && !strchr("_-.+", *p))
            return 0;
    return 1;
}

void Demo_ReportTimedemo()
{
    client_session.timedemo = 0;
    // A demo that ended before it was in the game (stage 4) timed no block: no frames, and
    // no time, which counts as 1 second.
    const int timed = client_session.timedemo_last_frame != -1;
    const int frames = timed ? host_frame_number - client_session.timedemo_start_frame - 1 : 0;
    float seconds = timed ? (float)(host_real_clock - client_session.timedemo_start_time) : 0;
    if (seconds == 0)
        seconds = 1;
    const float fps = frames / seconds;
    const char* profile = timedemo_profile.string ? timedemo_profile.string : "";
    if (Demo_IsPlainWord(profile)) {
        Cbuf_AddText(COM_TempFormat("set fps_%s \"%5.7f\";OnTimedemoEnd\n", profile, fps));
    } else {
        Con_Message("CL_EndDemoPlayback: the timedemo profile \"%s\" is no plain word; no fps_ cvar set\n",
                    profile);
        Cbuf_AddText("OnTimedemoEnd\n");
    }
    Con_Message("%i frames %5.7f seconds %5.7f fps\n", frames, seconds, fps);
}

// ---------------------------------------------------------------------------------------
// The unpacker

void Unpacker_RemoveDemo()
{
    DemoUnpacker& u = cl_demo_unpacker;
    if (!u.process && u.path[0]) {
        if (remove(u.path) != 0)
            Con_Message("Couldn't delete %s\n", u.path);
        u.path[0] = 0;
    }
    u.delete_when_done = 0;
}

// The unpacker is the "dzip" program found along PATH. Only absolute PATH entries are
// searched: a relative one would name the game directory the program runs in, and the game
// directory holds downloaded content, not programs to run.
int Unpacker_FindProgram(char* out, size_t size)
{
    const char* path = getenv("PATH");
    if (!path)
        return 0;
    while (*path) {
        const char* end = strchr(path, ':');
        const size_t length = end ? (size_t)(end - path) : strlen(path);
        if (length && path[0] == '/') {
            const int n = snprintf(out, size, "%.*s/dzip", (int)length, path);
            if (n > 0 && (size_t)n < size && access(out, X_OK) == 0)
                return 1;
        }
        path += length;
        if (*path == ':')
            path++;
    }
    return 0;
}

// Runs the unpacker hidden (no input, output discarded) in the game directory, with the
// packed demo's name as one argument and no shell. Returns the process id, 0 on failure.
int Unpacker_Start(const char* name)
{
    char program[DEMO_PATH_SIZE];
    if (strchr(name, '"') || !Unpacker_FindProgram(program, sizeof program))
        return 0;
    // A name beginning with '-' would read as an option.
    char argument[DEMO_PATH_SIZE];
    snprintf(argument, sizeof argument, "%s%s", name[0] == '-' ? "./" : "", name);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    int ok = posix_spawn_file_actions_addchdir_np(&actions, com_game_dir) == 0 &&
             posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
             posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
             posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0;
    pid_t pid = 0;
    if (ok) {
        char* const argv[] = {program, const_cast<char*>("-x"), const_cast<char*>("-f"),
                              const_cast<char*>("-c"), argument, nullptr};
        ok = posix_spawn(&pid, program, &actions, nullptr, argv, environ) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return ok ? (int)pid : 0;
}

void Unpacker_Unpack(const char* name)
{
    DemoUnpacker& u = cl_demo_unpacker;
    if (u.process) {
        Con_Message("Cannot unpack -- DZip is still running!\n");
        return;
    }
    char packed[DEMO_PATH_SIZE];
    snprintf(packed, sizeof packed, "%s/%s", com_game_dir, name);
    if (Sys_FileExists(packed) != 1) {
        Con_Message("ERROR: couldn't open %s\n", name);
        return;
    }

    // The packed path with its ".dz" replaced by ".dem".
    const size_t length = strlen(packed);
    snprintf(u.path, sizeof u.path, "%.*s.dem", (int)(length - 3), packed);
    if (Sys_FileExists(u.path) == 1) {
        Con_Message("Playing demo from %s.\n", u.path);
        if (!Demo_OpenPath(u.path)) {
            u.path[0] = 0;
            Con_Message("ERROR: couldn't open.\n");
            client_session.start_demo_index = -1;
            return;
        }
        u.path[0] = 0;  // made by someone else: kept afterwards
        CL_ReadDemoHeader();
        return;
    }

    Con_Message("\2Unpacking %s...\n", name);
    key_dest = 0;
    const int process = Unpacker_Start(name);
    if (!process) {
        u.path[0] = 0;
        Con_Message("Couldn't execute dzip\n");
        return;
    }
    u.process = process;
    u.waiting = 1;
    u.delete_when_done = 1;
    client_session.playing_back = 1;
    client_session.demo_file = nullptr;
    client_session.state = 2;
}

void Unpacker_Poll()
{
    DemoUnpacker& u = cl_demo_unpacker;
    if (!u.process)
        return;
    int status = 0;
    const pid_t result = waitpid((pid_t)u.process, &status, WNOHANG);
    if (result == 0)
        return;  // still running
    u.process = 0;
    if (result < 0) {
        Con_Message("WARNING: waitpid failed\n");
        u.waiting = 0;
        client_session.playing_back = 0;
        client_session.timedemo = 0;
        client_session.state = 1;
        Unpacker_RemoveDemo();
        return;
    }
    if (!u.waiting || !client_session.playing_back) {
        Unpacker_RemoveDemo();  // playback was called off meanwhile
        return;
    }
    u.waiting = 0;
    if (!Demo_OpenPath(u.path)) {
        Con_Message("ERROR: couldn't open %s\n", u.path);
        u.delete_when_done = 0;
        client_session.playing_back = 0;
        client_session.timedemo = 0;
        client_session.state = 1;  // no demo and no server: not connected to anything
        client_session.start_demo_index = -1;
        return;
    }
    CL_ReadDemoHeader();
    if (client_session.timedemo) {
        // Timed from this frame, which reads the first block, not from the wait for the
        // unpacker.
        client_session.timedemo_start_frame = host_frame_number - 1;
        client_session.timedemo_last_frame = -1;
    }
}

// ---------------------------------------------------------------------------------------
// Playback

int Demo_ReadMessage()
{
    if (dem_rewind.value && rewind_at_start)
        return 0;
    if (client_session.signon < 4)
        rewind_count = 0;

    if (client_session.signon == 4) {
        if (demopause.value)
            return 0;
        if (client_session.timedemo) {
            // As fast as the frames go: one block per host frame.
            if (host_frame_number == client_session.timedemo_last_frame)
                return 0;
            client_session.timedemo_last_frame = host_frame_number;
            if (host_frame_number == client_session.timedemo_start_frame + 1)
                client_session.timedemo_start_time = (float)host_real_clock;
        } else if (!dem_rewind.value) {
            if (cl.time <= cl.message_times[0])
                return 0;
        } else {
            if (cl.time >= cl.message_times[0])
                return 0;
        }
        if (!dem_rewind.value)
            Rewind_Push(demo_position);
    }

    int32_t length;
    float angles[3];
    if (!Demo_Read(&length, 4) || !Demo_Read(angles, sizeof angles)) {
        CL_EndDemoPlayback();
        return 0;
    }
    length = LE_Long(length);
    for (int i = 0; i < 3; i++) {
        cl.message_view_angles[1][i] = cl.message_view_angles[0][i];
        cl.message_view_angles[0][i] = LE_Float(angles[i]);
    }
    if (length > DEMO_REPORTED_LENGTH)
        Con_Message("Demo message (%d) > MAX_MSGLEN (%d)\n", length, DEMO_REPORTED_LENGTH);
    if (length < 0 || length > NetReceiveBuffer.maxsize) {
        if (length <= DEMO_REPORTED_LENGTH)
            Con_Message("CL_GetMessage: a demo block of %d bytes does not fit the %d-byte buffer\n",
                        length, NetReceiveBuffer.maxsize);
        CL_EndDemoPlayback();
        return 0;
    }
    NetReceiveBuffer.cursize = length;
    if (!Demo_Read(NetReceiveBuffer.data, length)) {
        NetReceiveBuffer.cursize = 0;
        CL_EndDemoPlayback();
        return 0;
    }

    if (dem_rewind.value) {
        if (rewind_count) {
            const long position = rewind_positions[--rewind_count];
            if (fseek(client_session.demo_file, position, SEEK_SET) == 0)
                demo_position = position;
        }
        if (!rewind_count)
            rewind_at_start = 1;
    }
    return 1;
}

void Demo_Play(const char* given)
{
    if (client_session.recording)
        CL_StopRecording();  // one demo file at a time
    CL_DropConnection();

    if (dem_rewind.value) {
        Con_Message("ERROR: rewind is on\n");
        client_session.start_demo_index = -1;
        return;
    }
    if (!Demo_CheckName(given))
        return;

    const size_t length = strlen(given);
    if (length > 3 && !COM_Strcasecmp(given + length - 3, ".dz")) {
        Unpacker_Unpack(given);
        return;
    }

    char name[DEMO_PATH_SIZE];
    snprintf(name, sizeof name, "%s", given);
    COM_AddExtensionIfMissing(name, sizeof name, ".dem");
    Con_Message("Playing demo from %s.\n", name);
    FILE* file = nullptr;
    const int file_length = COM_FindFileStream(name, &file);
    if (!file) {
        Con_Message("ERROR: couldn't open.\n");
        client_session.start_demo_index = -1;
        return;
    }
    Demo_StartReading(file, file_length);
    CL_ReadDemoHeader();
}

}  // namespace

int CL_GetMessage()
{
    if (cl.paused & 2)
        return 0;
    Unpacker_Poll();
    if (cl_demo_unpacker.waiting)
        return 0;

    if (client_session.playing_back)
        return Demo_ReadMessage();

    int result;
    for (;;) {
        result = NET_GetMessage(client_session.connection);
        if (result != 1 && result != 2)
            return result;
        if (NetReceiveBuffer.cursize == 1 && NetReceiveBuffer.data[0] == svc_nop) {
            Con_Message("<-- server to client keepalive\n");
            continue;
        }
        break;
    }
    if (client_session.recording)
        CL_WriteDemoBlock();
    return result;
}

void CL_WriteDemoBlock()
{
    FILE* file = client_session.demo_file;
    if (demopause.value || !file)
        return;
    const int32_t length = LE_Long(NetReceiveBuffer.cursize);
    fwrite(&length, 4, 1, file);
    for (int i = 0; i < 3; i++) {
        const float angle = LE_Float(cl.view_angles[i]);
        fwrite(&angle, 4, 1, file);
    }
    fwrite(NetReceiveBuffer.data, (size_t)NetReceiveBuffer.cursize, 1, file);
    fflush(file);
}

void CL_ReadDemoHeader()
{
    rewind_count = 0;  // positions in another file
    rewind_at_start = 0;
    client_session.playing_back = 1;
    client_session.state = 2;
    client_session.forced_cd_track = 0;
    // Digits of a line that may be anything: the value wraps instead of overflowing.
    unsigned track = 0;
    int negative = 0;
    char c;
    while (Demo_Read(&c, 1) && c != '\n') {
        if (c == '-')
            negative = 1;
        else
            track = track * 10 + (unsigned)(c - '0');
    }
    if (negative)
        track = 0u - track;
    client_session.forced_cd_track = (int)track;
}

void CL_EndDemoPlayback()
{
    if (!client_session.playing_back)
        return;
    if (client_session.demo_file)
        fclose(client_session.demo_file);
    client_session.demo_file = nullptr;
    client_session.playing_back = 0;
    client_session.state = 1;
    // A playback that waited for the unpacker waits no more: the network is read again.
    cl_demo_unpacker.waiting = 0;
    if (cl_demo_unpacker.delete_when_done)
        Unpacker_RemoveDemo();
    if (client_session.timedemo)
        Demo_ReportTimedemo();
    Capture_EndDemo();
}

void CL_Record_f()
{
    if (cmd_origin != 1)
        return;
    const int count = Cmd_ArgCount();
    if (count < 2 || count > 4) {
        Con_Message("record <demoname> [<map> [cd track]]\n");
        return;
    }
    if (!Demo_CheckName(Cmd_Arg(1)))
        return;
    if (count == 2 && client_session.state == 2) {
        Con_Message("Can not record - already connected to server\nClient demo recording must be started before connecting\n");
        return;
    }
    int track = -1;
    if (count == 4) {
        track = COM_Atoi(Cmd_Arg(3));
        Con_Message("Forcing CD track to %i\n", track);
    }

    char path[DEMO_PATH_SIZE];
    snprintf(path, sizeof path, "%s/%s", com_game_dir, Cmd_Arg(1));
    if (count > 2)
        Cmd_ExecuteLine(COM_TempFormat("map %s", Cmd_Arg(2)), 1);
    COM_AddExtensionIfMissing(path, sizeof path, ".dem");
    Con_Message("recording to %s.\n", path);

    if (client_session.recording)
        CL_StopRecording();  // recording again: the earlier recording is completed first
    FILE* file = fopen(path, "wbe");
    if (!file) {
        Con_Message("ERROR: couldn't open.\n");
        return;
    }
    client_session.demo_file = file;
    client_session.forced_cd_track = track;
    fprintf(file, "%i\n", track);
    client_session.recording = 1;
}

void CL_Stop_f()
{
    if (cmd_origin != 1)
        return;
    if (!client_session.recording) {
        Con_Message("Not recording a demo.\n");
        return;
    }
    CL_StopRecording();
}

void CL_PlayDemo_f()
{
    if (cmd_origin != 1)
        return;
    if (Cmd_ArgCount() != 2) {
        Con_Message("playdemo <demoname> : plays a demo\n");
        return;
    }
    Demo_Play(Cmd_Arg(1));
}

void CL_TimeDemo_f()
{
    if (cmd_origin != 1)
        return;
    if (Cmd_ArgCount() < 2) {
        Con_Message("timedemo <demoname> : gets demo speeds\n");
        Con_Message("timedemo <demoname> <profile>: gets demo speeds, setting fps_<profile> var to frames\n");
        return;
    }
    Cvar_Set("timedemo_profile", Cmd_ArgCount() > 2 ? Cmd_Arg(2) : "");
    Demo_Play(Cmd_Arg(1));
    // A demo that did not open leaves no timedemo behind.
    if (!client_session.playing_back)
        return;
    client_session.timedemo = 1;
    client_session.timedemo_start_frame = host_frame_number;
    client_session.timedemo_last_frame = -1;
}
