// A plotting layer that draws nothing, so that the solver is timed alone.
#include "plot/plot.hpp"

void metafl(const char*) {}
void scrmod(const char*) {}
void disini() {}
void name(const char*, const char*) {}
void graf(float, float, float, float, float, float, float, float) {}
void hsymbl(int) {}
void rlsymb(int, float, float) {}
void sendbf() {}
void endgrf() {}
void erase() {}
void disfin() {}
