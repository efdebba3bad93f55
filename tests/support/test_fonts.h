// TEST_PinFonts: a private font configuration for tests whose pictures or text widths must be
// the same on every machine.
#pragma once

#include <string>

// The font sets a test process can be limited to.
enum TEST_FONTS {
  TEST_FONTS_DEJAVU,    // the DejaVu fonts of fonts-dejavu-core: repeatable pixels and widths
  TEST_FONTS_NO_DEJAVU, // Liberation, Noto Sans Mono (preferred for monospace) and a bitmap
                        // "Fixed" family
};

// Writes a fontconfig file, its cache folder and links to the set's font files into a new
// temporary folder (removed at exit) and points FONTCONFIG_FILE at it; call it before the
// application object exists. No other font is offered. False with the reason in *psWhy when a
// font file of the set is not installed.
bool TEST_PinFonts(TEST_FONTS Fonts, std::string* psWhy);

// Pins the fonts that TAVIO_TEST_FONTS names ("dejavu", "no-dejavu"; unset: the machine's
// fonts); false, with the reason on stderr, for an unknown name or missing fonts.
bool TEST_PinFontsFromEnvironment();
