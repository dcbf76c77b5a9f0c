// CRC-16 of library data: polynomial 0x1021, most significant bit first, every caller
// starts at 0xFFFF, no final inversion (CRC-16/CCITT-FALSE). A block that carries its own
// CRC, high byte first, comes out 0.
#pragma once
#include <cstdint>

// Runs the CRC over count bytes of data and stores the new value in *crc.
void updcrc(uint16_t* crc, const void* data, uint32_t count);
