// The links of the script reader to later subsystems; all empty at start.
#include "script/links.h"

ScriptLinks script_links = {};
