#include "extract.h"

#include "names.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

struct closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using stream = std::unique_ptr<std::FILE, closer>;

int fail(const char *msg)
{
    std::fputs(msg, stderr);
    return status_failed;
}

} // namespace

int extract(const profile &p)
{
    stream kivo(std::fopen(p.srcname, "rb"));
    if (!kivo && errno == ENOENT)
        kivo.reset(std::fopen(stored_name(p.srcname).c_str(), "rb"));
    if (!kivo)
        return fail(p.openmsg);
    // The block moves in one request each way, and a stream buffer would
    // only split it into more system calls. Should this fail, the stream
    // stays buffered, which is slower but no less right.
    std::setvbuf(kivo.get(), nullptr, _IONBF, 0);

    if (std::fseek(kivo.get(), p.offset, SEEK_SET) != 0)
        return fail(p.readmsg);

    std::unique_ptr<unsigned char[]> sounds(new (std::nothrow) unsigned char[p.length]);
    if (!sounds)
        return fail("Couldn't allocate memory\n");

    // A short source would leave stale buffer bytes in the copy, so it fails
    // before the output is touched and an earlier copy survives.
    if (std::fread(sounds.get(), 1, p.length, kivo.get()) != p.length)
        return fail(p.readmsg);

    const std::string outname = stored_name(p.outname);
    std::FILE *newfile = std::fopen(outname.c_str(), "wb");
    if (newfile == nullptr)
        return fail(p.createmsg);
    std::setvbuf(newfile, nullptr, _IONBF, 0);
    const bool written = std::fwrite(sounds.get(), 1, p.length, newfile) == p.length;
    // Some file systems report a failed write only at the close. A cut copy
    // is worse than none, so it goes.
    if (std::fclose(newfile) != 0 || !written) {
        std::remove(outname.c_str());
        return fail(p.writemsg);
    }
    sounds.reset();
    std::fputs(p.writtenmsg, stdout);

    kivo.reset();
    std::fputs("Done.\n", stdout);
    return status_done;
}
