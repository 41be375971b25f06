// KIVO2SND: the sound block of the second kivo.exe, copied into sounds.kv2.

#include "extract.h"
#include "version.h"
#include "window.h"

static const profile kivo2snd = {
    "kivo.exe", 154048, 6248, "sounds.kv2",
    "Couldn't open KIVO.EXE.\n",
    "Couldn't read KIVO.EXE.\n",
    "Couldn't create SOUNDS.KV2\n",
    "Couldn't write SOUNDS.KV2\n",
    "SOUNDS.KV2 written...\n",
};

KIVO_KEPT static const char version[] = "kivo2snd " KIVO_VERSION;

int main()
{
    return hold_window(extract(kivo2snd));
}
