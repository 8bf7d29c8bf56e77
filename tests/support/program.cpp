/*
 * Starts a child process with pipes in place of its standard streams and gathers what it prints.
 * Start comes first; Type and ReadUntil then talk to the child, and Wait collects its exit code.
 * All output read so far stays in one string, which each search scans from the beginning.
 */
#include "support/program.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

std::string BuildDir()
{
    char path[4096];
    // readlink adds no terminating zero, so one byte of the buffer is kept for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    std::string s(path);
    return s.substr(0, s.rfind('/'));
}

std::string SourceDir()
{
    return KOVRA_SOURCE_DIR;
}

double Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

int FreeUdpPort()
{
    // The system hands out an unused port to a socket bound to port 0; it stays unused
    // once the socket is closed, unless someone else happens to take it at once.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof a;
    int port = 0;
    // The port stays 0 when any of these calls fails.
    if (s >= 0 && bind(s, (const sockaddr*)&a, sizeof a) == 0 && getsockname(s, (sockaddr*)&a, &length) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

bool Program::Start(const std::vector<std::string>& args, const std::string& dir)
{
    int to[2], from[2];
    // Close-on-exec keeps the raw pipe ends out of the child; the dup2 copies made below on 0, 1
    // and 2 stay open there.
    if (pipe2(to, O_CLOEXEC) || pipe2(from, O_CLOEXEC))
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from[1], 1);
    posix_spawn_file_actions_adddup2(&actions, from[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the child's ends, or reading the output would never reach
    // its end.
    close(to[0]);
    close(from[1]);
    in = to[1];
    out = from[0];
    return rc == 0;
}

void Program::Type(const std::string& text)
{
    ASSERT_EQ(write(in, text.data(), text.size()), (ssize_t)text.size());
}

void Program::CloseInput()
{
    close(in);
    in = -1;
}

bool Program::ReadUntil(const std::string& text, double seconds)
{
    const double end = Now() + seconds;
    // Text that arrived during an earlier call also counts, so a repeated line cannot be awaited
    // twice this way.
    while (output.find(text) == std::string::npos) {
        double left = end - Now();
        if (left <= 0)
            return false;
        struct pollfd p = {out, POLLIN, 0};
        // The added millisecond avoids a zero timeout: with 0.0004 seconds left, the cast gives 0
        // and poll waits up to 1 ms.
        if (poll(&p, 1, (int)(left * 1000) + 1) <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(out, buf, sizeof buf);
        if (n <= 0)
            return output.find(text) != std::string::npos;
        output.append(buf, (size_t)n);
    }
    return true;
}

int Program::Wait(double seconds)
{
    ReadUntil(std::string(1, '\0'), seconds);  // never printed: reads to the end
    // The exit gets a time limit of its own after the reading, so Wait(30) can take close to 60
    // seconds.
    const double end = Now() + seconds;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        struct pollfd p = {out, POLLIN, 0};
        poll(&p, 1, 10);
    }
    pid = -1;
    // A child ended by a signal has no exit code and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Program::~Program()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
}
