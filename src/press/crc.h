// CRC-16 of library data: polynomial 0x1021, most significant bit first, every caller
// starts at 0xFFFF, no final inversion (CRC-16/CCITT-FALSE). A block that carries its own
// CRC, high byte first, comes out 0.
#pragma once
#include <cstdint>

// Runs the CRC over count bytes of data and stores the new value in *crc.
void updcrc(uint16_t* crc, const void* data, uint32_t count);

// Reads length bytes from the handle's current position (through press_io.read) and runs
// updcrc over them. buffer_size 0: a buffer of its own, the length but at most 30720
// bytes, halved down to 512 when memory is short. Returns 0, 1 when a full chunk could
// not be read, 2 when the last part could not be read, 255 for a length of 0.
int calc_crc(uint16_t* crc, int handle, uint32_t length, uint32_t buffer_size, void* buffer);
