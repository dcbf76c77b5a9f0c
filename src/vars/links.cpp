// The links of the variables subsystem to later subsystems; all empty at start.
#include "vars/links.h"

VarsLinks vars_links = {};
