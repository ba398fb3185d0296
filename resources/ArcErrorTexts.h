#pragma once
// Texts of the archive components' error and message numbers (25102..26899).
// These numbers are not shifted by the application's language base: the engines
// raise them in Portuguese, and the program shows them in its own language through
// the English and Spanish texts kept beside each one here.
#include "resources/ArcErrorNumbers.h"

namespace mv {

// The Portuguese text of an archive-component number, or nullptr when the table has none.
const char* ArcErrorText(int number);

// The text of a number in one language: 0 Portuguese, 1 English, 2 Spanish; nullptr
// when the table has no such number.
const char* ArcErrorTextIn(int number, int language);

// Walks the table in ascending order of numbers (for the string tables and tests).
struct ArcErrorTextEntry {
    int number;
    const char* text; // Portuguese
    const char* english;
    const char* spanish;
};
const ArcErrorTextEntry* ArcErrorTexts(int& count);

} // namespace mv
