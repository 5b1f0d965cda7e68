// What `zarv-game --help` prints: the arguments and every environment switch the program reads.
#pragma once

extern const char kZarvGameUsage[];
