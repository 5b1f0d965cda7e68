/*
 * Holds the process's single ShellHost, empty until the game fills it.
 */
#include "runtime/shell/shell_host.h"

ShellHost Shell;
