// What the page calls: the program that its user chose, as that program's
// own main, with its own profile, in the current directory of the module's
// file system.

int kivosnd_main();
int kivo2snd_main();

extern "C" int run_tool(int tool)
{
    return tool == 0 ? kivosnd_main() : kivo2snd_main();
}
