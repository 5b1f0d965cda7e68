// The message catalogue: every user-visible text of the game runtime is written in Japanese and passes through
// here before it is formatted and shown, so that it appears in the game's message language.
#pragma once

// The text in the current message language (UTF-8); valid until 30 further calls.
const char* LocalizeText(const char* japanese);
// The same for UTF-16 texts.
const char16_t* LocalizeTextW(const char16_t* japanese);
