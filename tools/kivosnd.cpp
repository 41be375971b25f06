// KIVOSND: the sound block of the first kivo.exe, copied into sounds.kvo.

#include "extract.h"
#include "version.h"
#include "window.h"

static const profile kivosnd = {
    "kivo.exe", 115936, 4756, "sounds.kvo",
    "Couldn't open KIVO.EXE.\n",
    "Couldn't read KIVO.EXE.\n",
    "Couldn't create SOUNDS.KVO\n",
    "Couldn't write SOUNDS.KVO\n",
    "SOUNDS.KVO written...\n",
};

KIVO_KEPT static const char version[] = "kivosnd " KIVO_VERSION;

int main()
{
    return hold_window(extract(kivosnd));
}
