// The CD drive through the Linux CD-ROM ioctls (linux/cdrom.h): the table of contents gives
// the tracks, their kind and their extent in minutes, seconds and frames, and the drive
// plays audio itself. A machine without a drive fails to open it.
#include <climits>  // linux/cdrom.h names INT_MAX
#include <linux/cdrom.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "sound/cd_device.h"

namespace {

constexpr const char* kCdromPath = "/dev/cdrom";

class LinuxCDDevice : public CDDevice {
public:
    ~LinuxCDDevice() override { Close(); }

    int Open() override
    {
        fd = open(kCdromPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return fd < 0 ? errno : 0;
    }

    int Close() override
    {
        if (fd < 0)
            return 0;
        const int failed = close(fd);
        fd = -1;
        return failed ? errno : 0;
    }

    int GetReady(int* ready) override
    {
        const int status = ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
        if (status < 0)
            return errno;
        *ready = status == CDS_DISC_OK;
        return 0;
    }

    int GetTrackCount(int* count) override
    {
        cdrom_tochdr header = {};
        if (ioctl(fd, CDROMREADTOCHDR, &header) < 0)
            return errno;
        *count = header.cdth_trk1;
        return 0;
    }

    int GetTrackIsAudio(int track, int* audio) override
    {
        cdrom_tocentry entry = {};
        if (int error = Entry(track, &entry))
            return error;
        *audio = !(entry.cdte_ctrl & CDROM_DATA_TRACK);
        return 0;
    }

    int GetTrackLength(int track, int* frames) override
    {
        int start = 0, end = 0;
        if (int error = Extent(track, &start, &end))
            return error;
        *frames = end - start;
        return 0;
    }

    int PlayTrack(int track) override
    {
        int start = 0, end = 0;
        if (int error = Extent(track, &start, &end))
            return error;
        cdrom_msf msf = {};
        ToMsf(start, &msf.cdmsf_min0, &msf.cdmsf_sec0, &msf.cdmsf_frame0);
        ToMsf(end - 1, &msf.cdmsf_min1, &msf.cdmsf_sec1, &msf.cdmsf_frame1);
        return ioctl(fd, CDROMPLAYMSF, &msf) < 0 ? errno : 0;
    }

    // The drive resumes the play it paused, whose end is the track's.
    int ResumeTrack(int) override { return Call(CDROMRESUME); }
    int Stop() override { return Call(CDROMSTOP); }
    int Pause() override { return Call(CDROMPAUSE); }
    int OpenDoor() override { return Call(CDROMEJECT); }
    int CloseDoor() override { return Call(CDROMCLOSETRAY); }

private:
    int fd = -1;

    int Call(unsigned long request) { return ioctl(fd, request, 0) < 0 ? errno : 0; }

    int Entry(int track, cdrom_tocentry* entry)
    {
        entry->cdte_track = (__u8)track;
        entry->cdte_format = CDROM_MSF;
        return ioctl(fd, CDROMREADTOCENTRY, entry) < 0 ? errno : 0;
    }

    static int Frames(const cdrom_tocentry& entry)
    {
        return (entry.cdte_addr.msf.minute * 60 + entry.cdte_addr.msf.second) * CD_FRAMES + entry.cdte_addr.msf.frame;
    }

    static void ToMsf(int frames, __u8* minute, __u8* second, __u8* frame)
    {
        *minute = (__u8)(frames / (60 * CD_FRAMES));
        *second = (__u8)(frames / CD_FRAMES % 60);
        *frame = (__u8)(frames % CD_FRAMES);
    }

    // The track's first frame and the frame after its last (the next track's start, or the
    // lead-out after the last track).
    int Extent(int track, int* start, int* end)
    {
        cdrom_tochdr header = {};
        if (ioctl(fd, CDROMREADTOCHDR, &header) < 0)
            return errno;
        if (track < header.cdth_trk0 || track > header.cdth_trk1)
            return EINVAL;
        cdrom_tocentry entry = {};
        if (int error = Entry(track, &entry))
            return error;
        *start = Frames(entry);
        if (int error = Entry(track < header.cdth_trk1 ? track + 1 : CDROM_LEADOUT, &entry))
            return error;
        *end = Frames(entry);
        return *end > *start ? 0 : EINVAL;
    }
};

CDDevice* NewDefault()
{
    return CD_NewLinuxDevice();
}

}  // namespace

CDDevice* CD_NewLinuxDevice()
{
    return new LinuxCDDevice;
}

CDDevice* (*cd_device_factory)() = NewDefault;
