// The project block: @DEFINEPROJECT ... @ENDPROJECT names the product and its version,
// the output drive and directory, the default groups, verifying, the space the product
// needs and the quiet installing display.
#pragma once

struct InstallContext;

// Called after @DEFINEPROJECT; returns after @ENDPROJECT (with its checks) or when it
// meets @GOTO (given back, with the pass told that the jump starts inside the block).
void define_project(InstallContext* context);
