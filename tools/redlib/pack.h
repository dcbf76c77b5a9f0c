// The library writer: takes the members of LHA archives (-lh5- streams or stored -lh0-
// data), checks each -lh5- stream by expanding it against the archive's own CRC, and
// writes them as library members with block CRCs, optionally split over several
// libraries.
#pragma once
#include <string>
#include <vector>

// blocks_per_fragment 0: no splitting (only the first library is written).
int pack_command(const std::vector<std::string>& libs, const std::vector<std::string>& archives,
                 unsigned blocks_per_fragment);
