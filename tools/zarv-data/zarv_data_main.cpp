// zarv-data: inspects and rewrites the envelope of game data files and saves (see kit/zarv_data_command.h).
#include "tools/zarv-data/kit/zarv_data_command.h"

int main(int argc, char** argv) { return ZarvDataCommand(std::vector<std::string>(argv + 1, argv + argc)); }
