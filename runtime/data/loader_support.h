// What the game-data loaders share besides the streams: their message boxes and error reports (UTF-8 texts,
// localised before formatting), observers through which tests see them, and the cutting of texts to the
// lengths their fields carry.
#pragma once

#include <cstddef>
#include <string>

// Message box styles the loaders use (the values of the Windows flags).
inline constexpr unsigned kLoaderBoxOk = 0x0u;
inline constexpr unsigned kLoaderBoxOkCancel = 0x1u;
inline constexpr unsigned kLoaderBoxSystemModal = 0x1000u;

// A Japanese format text in the current message language, then printf-style formatted.
std::string FormatLoaderText(const char* japaneseFormat, ...);

// A message box without owner (caption and text UTF-8, already localised); gives the button pressed.
int ShowLoaderMessageBox(const std::string& caption, const std::string& text, unsigned type);
using LoaderMessageBoxObserver = void (*)(const std::string& caption, const std::string& text, unsigned type);
// Sees every message box of the loaders besides the box itself; null: none. Gives the previous observer.
LoaderMessageBoxObserver SetLoaderMessageBoxObserver(LoaderMessageBoxObserver observer);

// The three-line error output of a running game (already localised); goes on afterwards.
void ReportLoaderError(std::string line1, std::string line2, std::string line3);
using LoaderErrorObserver = void (*)(const std::string& line1, const std::string& line2, const std::string& line3);
LoaderErrorObserver SetLoaderErrorObserver(LoaderErrorObserver observer);

// Cuts a UTF-8 text to at most `maxBytes` bytes, never inside a character (the fields that hold these texts
// were fixed-size buffers; a longer text is beyond the format).
void LimitTextBytes(std::string& text, size_t maxBytes);
