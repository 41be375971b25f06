#ifndef EXTRACTION_EXTRACT_H
#define EXTRACTION_EXTRACT_H

#include <cstdint>

/// One tool's fixed values: where its sound block lies in the source, how
/// long it is, what the copy is called, and the lines that report the run.
/// Every message ends in one line feed. The texts are kept byte for byte
/// as the tools have always printed them, since players and batch files
/// may look for them: so the two about KIVO.EXE end in a full stop, and
/// the others do not.
struct profile {
    const char *srcname;    ///< read from the current directory
    std::int32_t offset;    ///< counted from byte 0 of the file, header included
    std::uint16_t length;   ///< bytes in the block and in the output file
    const char *outname;    ///< created in the current directory
    const char *openmsg;    ///< srcname cannot be opened
    const char *readmsg;    ///< srcname ends before the block does
    const char *createmsg;  ///< outname cannot be created
    const char *writemsg;   ///< outname could not be written or closed whole
    const char *writtenmsg; ///< outname is complete and closed
};

/// Exit statuses. Batch files test them with ERRORLEVEL, so a complete run
/// is 1, not 0, and a failure is the one-byte 255 on every platform.
inline constexpr int status_done = 1;
inline constexpr int status_failed = 255;

/// Copies the block that `p` names out of its source into its output file,
/// prints two progress lines on stdout or one failure line on stderr, and
/// returns status_done or status_failed.
int extract(const profile &p);

#endif
