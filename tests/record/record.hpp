// A recording stand-in for the plotting layer, linked in its place, so that a
// test sees every call the solver makes, in order, with its arguments.
#pragma once

#include <string>
#include <vector>

namespace record {

struct call {
    char what;      // one letter per routine, as below
    int n;          // the int argument of hsymbl and rlsymb
    float v[8];     // the float arguments of graf and rlsymb
};

// M metafl, S scrmod, D disini, N name, G graf, H hsymbl, R rlsymb,
// B sendbf, E endgrf, X erase, F disfin

extern std::string order;               // one letter per call
extern std::vector<call> calls;         // every call with its numbers
extern std::vector<std::string> texts;  // the text arguments, in order
extern bool detail;  // keep `calls` (on by default; whole runs need only `order`)
extern bool marks;   // when set, graf, erase and disfin also print "<G>", "<X>", "<F>" lines

void clear();

}  // namespace record
