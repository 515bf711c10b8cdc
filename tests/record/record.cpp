/*
 * Defines the plotting routines so that they pass through record::add, which notes the call in
 * shared globals instead of drawing. Because clear() also restores detail and marks to their
 * defaults, a test has to set those flags after calling it, not before.
 */
#include "tests/record/record.hpp"

#include <cstdio>

#include "plot/plot.hpp"

namespace record {

std::string order;
std::vector<call> calls;
std::vector<std::string> texts;
bool detail = true;
bool marks = false;

void clear()
{
    order.clear();
    calls.clear();
    texts.clear();
    detail = true;
    marks = false;
}

static void add(char what, int n = 0, std::initializer_list<float> v = {})
{
    order.push_back(what);
    if (detail) {
        // The empty braces zero all eight floats, so rlsymb(21, x, y) leaves v[2] to v[7] at 0.
        // graf passes eight values, the most that v can hold.
        call c{what, n, {}};
        int i = 0;
        for (float f : v)
            c.v[i++] = f;
        calls.push_back(c);
    }
    if (marks && (what == 'G' || what == 'X' || what == 'F'))
        std::printf("<%c>\n", what);
}

}  // namespace record

void metafl(const char* device)
{
    record::texts.emplace_back(device);
    record::add('M');
}

void scrmod(const char* mode)
{
    record::texts.emplace_back(mode);
    record::add('S');
}

void disini() { record::add('D'); }

void name(const char* title, const char* axis)
{
    record::texts.emplace_back(title);
    record::texts.emplace_back(axis);
    record::add('N');
}

void graf(float xa, float xe, float xor_, float xstp, float ya, float ye, float yor, float ystp)
{
    record::add('G', 0, {xa, xe, xor_, xstp, ya, ye, yor, ystp});
}

void hsymbl(int height) { record::add('H', height); }
void rlsymb(int symbol, float x, float y) { record::add('R', symbol, {x, y}); }
void sendbf() { record::add('B'); }
void endgrf() { record::add('E'); }
void erase() { record::add('X'); }
void disfin() { record::add('F'); }
