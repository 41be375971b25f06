// A stand-in for one of the programs, for the batch example's test: it ends
// with the status that KIVO_STANDIN_STATUS names, as a program that was
// broken off, or is not ours, might.
#include <cstdlib>

int main()
{
    const char *status = std::getenv("KIVO_STANDIN_STATUS");
    return status == nullptr ? 0 : std::atoi(status);
}
