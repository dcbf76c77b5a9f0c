// The version of the program and its tools, as the banner and --version show it.
#pragma once

#define DORVANT_VERSION_MAJOR 3
#define DORVANT_VERSION_MINOR 30
#define DORVANT_VERSION_PATCH 2
#define DORVANT_VERSION "3.30.02"
