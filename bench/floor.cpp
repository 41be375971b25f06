// The copy that a program makes, done with system calls alone: the least
// that any program doing this job can cost here, linked statically or
// dynamically. bench/run gives it the block of a program of tools.tsv.
//
// Usage: floor OUTPUT OFFSET LENGTH
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    static unsigned char block[65536];
    if (argc != 4)
        return 255;
    char *offset_end, *length_end;
    const long offset = std::strtol(argv[2], &offset_end, 10);
    const unsigned long length = std::strtoul(argv[3], &length_end, 10);
    if (*offset_end != '\0' || *length_end != '\0' || length > sizeof block)
        return 255;
    const int in = open("kivo.exe", O_RDONLY);
    if (in < 0 || pread(in, block, length, offset) != static_cast<long>(length))
        return 255;
    const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || write(out, block, length) != static_cast<long>(length) || close(out) != 0)
        return 255;
    return 1;
}
