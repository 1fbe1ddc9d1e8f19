// Line routines shared by the debug pages (DebugPages.cpp).
#pragma once

#include <cstdint>

class DisplayTextHelper;

namespace debugpages {

// Thresholds of the content warnings, by quantity.
enum EContentQuantity { kCONTENT_MEMORY, kCONTENT_LIGHTS, kCONTENT_FRAGMENTS, kCONTENT_BATCHES, kCONTENT_POLYGONS, kNUM_CONTENT };

// A byte count ending at column + 60 with its unit (blank, K or M) at
// column + 62. Nothing when the magnitude is not above the threshold.
void PrintByteSize(DisplayTextHelper& text, int iColumn, float fValue, float fThreshold);
// The used / total memory line at (50, 440), red above 256 MB used.
void PrintMemoryLine(DisplayTextHelper& text);
// A labelled row of two byte counts (skipped below 1 K unless always); the value.
unsigned PrintContentRow(DisplayTextHelper& text, const char* szLabel, unsigned uValue, bool bAlways, unsigned uSecond);
void PrintContentSubRow(DisplayTextHelper& text, const char* szLabel, unsigned uValue);
// The ground's surface flags (trigger number in the top four bits, material
// in the four below) and the player's wall byte when not 0; then a new line.
void PrintGroundFlags(DisplayTextHelper& text, uint32_t dwGround, int iWall);
// An animation's name from its path: after the last '/', or when there is
// none after the last '\'.
const char* ShortAnimName(const char* szPath);

}  // namespace debugpages
