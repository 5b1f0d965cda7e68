// Fills the window side's tables of calls into the areas above it (input, graphics, sound, movies) with those
// areas' functions. It runs before main in every program that links library start-up, and again at each start,
// so that a test that emptied the tables gets them back.
#pragma once

void InstallAreaCalls();
