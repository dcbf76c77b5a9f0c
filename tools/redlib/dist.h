// redlib dist: a distribution from a directory of product files: the files laid out on
// disks DISK1/, DISK2/ ... (first fit in name order, one library per disk, a file too
// large for the room left split into fragments that continue first in the library of the
// following disks), each disk's DISK.ID, and the script's disk blocks.
#pragma once
#include <string>
#include <vector>

int dist_command(const std::vector<std::string>& args);
// The usage of redlib dist: the options and what they mean.
std::string dist_usage();
