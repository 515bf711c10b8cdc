// velmora-oscillator: the level search in the harmonic potential x^2/2.
#include "programs/programs.hpp"

int main()  // command-line arguments are ignored
{
    return run<oscillator, integrate<harmonic>>();
}
