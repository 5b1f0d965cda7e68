// The message catalogue: every user-visible text of the game runtime is written in Japanese and passes through
// here before it is formatted and shown, so that it appears in the game's message language.
#pragma once

// The program-wide message language: 0 Japanese, any other value English. Written on the main thread only
// (start-up, the Game.dat reader, the title restart, loading a save); the lookups read it.
extern int MessageLanguage;

// The text of the UTF-8 key `japanese` (compared exactly) in the current message language (UTF-8), or
// "<ERROR STRING>" when no row has that key. A found text stays valid while the next 29 found texts are
// returned to the same thread (30 may be in use at once, as arguments of one format); the miss text always.
// Safe on any thread.
const char* LocalizeText(const char* japanese);
// The same for UTF-16 keys and texts; a found text stays valid until the message language changes.
const char16_t* LocalizeTextW(const char16_t* japanese);
