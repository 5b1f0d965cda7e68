// Moving a folder's contents, writing a text file, and putting a text on the clipboard or reading it there.
#pragma once

#include <string>

// Moves everything inside `source` into `destination` (created when missing): folders recursively, then
// removed; files copied over same-named files, then deleted. Names beginning with "." stay. False when a name is
// missing, the source does not exist, the two name the same folder (letter case ignored), the destination lies
// inside the source, or a copy fails (the walk stops there). The source folder itself stays, emptied.
bool MoveFolderContents(const std::string& source, const std::string& destination);

// Writes `text` (up to its first 0 byte) to `path`, created or emptied, each line feed as CR LF. When the file
// cannot be written a message box says so and the result is false.
bool WriteTextFile(const std::string& text, const std::string& path);

// Puts a UTF-8 text on the clipboard as Unicode text. False for an empty text (the clipboard is left as it is)
// or when the clipboard cannot be opened.
bool CopyTextToClipboard(const std::string& text);
// The clipboard's Unicode text in UTF-8; empty when it holds none or cannot be opened.
std::string ReadClipboardUnicodeText();
