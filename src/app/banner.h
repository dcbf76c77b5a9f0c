// The version banner of -v.
#pragma once

// Prints the version banner on DOS standard output.
void print_banner();
