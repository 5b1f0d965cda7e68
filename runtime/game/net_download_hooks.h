// Fills the download's service table from the running game: its folders, test play, "Game.ini"'s proxy, the
// game's character set, the play-time clock, the string variables and the library's clock and waits.
#pragma once

// Takes the values as they stand: start-up calls it before the download folder is merged, and again once
// "Game.ini" and "Game.dat" have been read.
void InstallNetDownloadServices();
