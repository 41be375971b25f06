#include "extract.h"

#include "names.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Owns the source file and the buffer, and frees both however extract()
// returns. The output file is closed by hand, because its close must be
// checked.
struct source_and_buffer {
    std::FILE *kivo;
    unsigned char *sounds = nullptr;

    ~source_and_buffer()
    {
        std::free(sounds);
        std::fclose(kivo);
    }
};

int fail(const char *msg)
{
    std::fputs(msg, stderr);
    return status_failed;
}

} // namespace

int extract(const profile &p)
{
    char srcfound[name_size];
    std::FILE *kivo = std::fopen(stored_name(p.srcname, srcfound), "rb");
    if (kivo == nullptr)
        return fail(p.openmsg);
    source_and_buffer owned{kivo};
    // The block moves in one request each way, and a stream buffer would
    // only split it into more system calls. If this fails, the stream stays
    // buffered, which is slower but still right.
    std::setvbuf(kivo, nullptr, _IONBF, 0);

    if (std::fseek(kivo, p.offset, SEEK_SET) != 0)
        return fail(p.readmsg);

    owned.sounds = static_cast<unsigned char *>(std::malloc(p.length));
    if (owned.sounds == nullptr)
        return fail("Couldn't allocate memory\n");

    // A short source would leave stale buffer bytes in the copy. So it fails
    // before the output is touched, and an earlier copy survives.
    if (std::fread(owned.sounds, 1, p.length, kivo) != p.length)
        return fail(p.readmsg);

    char outfound[name_size];
    const char *outname = stored_name(p.outname, outfound);
    std::FILE *newfile = std::fopen(outname, "wb");
    if (newfile == nullptr)
        return fail(p.createmsg);
    std::setvbuf(newfile, nullptr, _IONBF, 0);
    const bool written = std::fwrite(owned.sounds, 1, p.length, newfile) == p.length;
    // Some file systems report a failed write only at the close. A cut copy
    // is worse than none, so it is removed.
    if (std::fclose(newfile) != 0 || !written) {
        remove_written(outname);
        return fail(p.writemsg);
    }
    std::fputs(p.writtenmsg, stdout);
    std::fputs("Done.\n", stdout);
    return status_done;
}
