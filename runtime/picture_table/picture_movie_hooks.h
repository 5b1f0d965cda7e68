// The pictures' movie hooks over the graph movie controls of the media library: with them a movie shown as a
// picture plays, loops and keeps its volume.
#pragma once

void InstallPictureMovieHooks();
