// velmora-narrow: the level search in the square well of half-width 2.5, depth 500.
#include "programs/programs.hpp"

int main()  // command-line arguments are ignored
{
    return run<narrow, integrate<narrow_well>>();
}
