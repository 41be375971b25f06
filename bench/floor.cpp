// The copy that kivosnd makes, done with system calls alone: the least that
// any program doing this job can cost here, linked statically or dynamically.
#include <fcntl.h>
#include <unistd.h>

int main()
{
    static unsigned char block[4756];
    const int in = open("kivo.exe", O_RDONLY);
    if (in < 0 || pread(in, block, sizeof block, 115936) != sizeof block)
        return 255;
    const int out = open("sounds.kvo", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || write(out, block, sizeof block) != sizeof block || close(out) != 0)
        return 255;
    return 1;
}
