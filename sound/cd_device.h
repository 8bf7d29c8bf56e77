// The CD drive as CD audio uses it: a small interface over the machine's drive (cd_linux.cpp,
// the Linux CD-ROM ioctls) that tests replace with a fake. Tracks are numbered from 1; every
// operation returns 0 when it worked, else an error number (printed in the messages).
#pragma once

struct CDDevice {
    virtual ~CDDevice() = default;
    virtual int Open() = 0;
    virtual int Close() = 0;
    // Whether a disc is in the drive and ready.
    virtual int GetReady(int* ready) = 0;
    // The number of tracks of the disc (its last track's number).
    virtual int GetTrackCount(int* count) = 0;
    virtual int GetTrackIsAudio(int track, int* audio) = 0;
    // Its length in frames of 1/75 s.
    virtual int GetTrackLength(int track, int* frames) = 0;
    // Plays the track from its start to its end.
    virtual int PlayTrack(int track) = 0;
    // Plays on from where the drive paused to the end of the track.
    virtual int ResumeTrack(int track) = 0;
    virtual int Stop() = 0;
    virtual int Pause() = 0;
    virtual int OpenDoor() = 0;
    virtual int CloseDoor() = 0;
};

// The machine's drive (/dev/cdrom).
CDDevice* CD_NewLinuxDevice();
// What CD audio's start-up takes its device from; tests point it at a fake.
extern CDDevice* (*cd_device_factory)();
