// The plotting layer: a small screen-plotting library with a level of its own
// (0 before disini, 1 after it, 2 inside an axis system opened by graf).
// Every routine is a free function at global scope; none returns anything.
// Its console lines (warnings, closing summary) go through C stdio's stdout.
// A call at a level it does not accept, or with values it cannot draw,
// prints a warning and changes nothing. A refused level is said every
// time; each other kind of warning once between two changes of level. All
// are counted in the summary. Without a window (no display, closed,
// connection lost) the routines keep their level rules and draw nothing,
// and the summary counts the points as not drawn.
#pragma once

void metafl(const char* device);   // level 0: output device, "XWIN"
void scrmod(const char* mode);     // level 0: screen mode, "reverse"
void disini();                     // level 0 -> 1: opens the window
void name(const char* title, const char* axis);  // levels 1-2: axis title, axis "X" or "Y"
void graf(float xa, float xe, float xor_, float xstp,
          float ya, float ye, float yor, float ystp);  // level 1 -> 2: axis system
void hsymbl(int height);           // levels 1-2: symbol height
void rlsymb(int symbol, float x, float y);  // level 2: symbol at user coordinates
void sendbf();                     // levels 1-2: make the drawing visible
void endgrf();                     // levels 1-2 -> 1: close the axis system
void erase();                      // levels 1-2: clear the page
void disfin();                     // levels 1-2 -> 0: wait for the user, close, summary
