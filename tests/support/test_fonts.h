// TEST_PinFonts: a private font configuration for tests whose pictures or text widths must be
// the same on every machine.
#pragma once

#include <string>

// The font sets a test process can be limited to.
enum TEST_FONTS {
  TEST_FONTS_DEJAVU,    // DejaVu only: repeatable pixels and widths
  TEST_FONTS_NO_DEJAVU, // every installed font but DejaVu, Noto Sans Mono preferred for monospace
};

// Writes a fontconfig file and its cache folder into a new temporary folder (removed at exit)
// and points FONTCONFIG_FILE at it; call it before the application object exists. False with
// the reason in *psWhy when the fonts of the set are not installed.
bool TEST_PinFonts(TEST_FONTS Fonts, std::string* psWhy);

// Pins the fonts that TAVIO_TEST_FONTS names ("dejavu", "no-dejavu"; unset: the machine's
// fonts); false, with the reason on stderr, for an unknown name or missing fonts.
bool TEST_PinFontsFromEnvironment();
