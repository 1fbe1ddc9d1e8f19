// The dialogue writer behind the script function MakeDialogFile: a text of
// frame numbers and words into a one-channel event-animation file.
#pragma once

// At most this many words, and this many bytes of word text with the blanks
// and the terminating zero; input beyond either is left out with a trace.
enum { kDIALOG_MAX_WORDS = 256, kDIALOG_MAX_TEXT = 4096 };

// Reads the source as text and writes the destination. An item where a
// frame number belongs that is not an integer is skipped with a trace.
// False when either file does not open (each traced; a destination that
// opened is left empty).
bool WriteDialogEventFile(const char* szSource, const char* szDestination);
