// Stands in for one of the programs in the batch example's test. It ends
// with the status that KIVO_STANDIN_STATUS names, as a program that was
// broken off, or another program of the same name, might.
#include <cstdlib>

int main()
{
    const char *status = std::getenv("KIVO_STANDIN_STATUS");
    return status == nullptr ? 0 : std::atoi(status);
}
