// The plotting layer's own bitmap font, so that text needs no server fonts.
#pragma once

inline constexpr int glyph_w = 5;  // font pixels across one glyph
inline constexpr int glyph_h = 7;  // font pixels down one glyph

// Seven rows of five characters, '#' where the glyph is set; a character
// without a glyph gets a box, so that a missing one shows.
const char* const* glyph(char ch);
