// velmora-wide: the level search in the square well of half-width 5, depth 500.
#include "programs/programs.hpp"

int main()  // command-line arguments are ignored
{
    return run<wide, integrate<wide_well>>();
}
