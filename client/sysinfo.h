// Node memory, free disk space of an open file's file system, and the suite's 32-bit checksum.
#pragma once

#include <cstdint>

// Total and free memory of the node in bytes (free: what can still be had without swapping).
// The total is read once per process and kept. 0, or -1 when the system cannot be asked.
int mem_info(uint64_t* total, uint64_t* free);

// Free and total space of the file system that holds the open file, in 512-byte blocks (the
// unit callers turn into kilobytes by halving); each count is capped at 2^32-1. 0, or -1 when
// the file system cannot be asked.
int disk_space(int descriptor, uint32_t* free, uint32_t* total);

// Checksum: for byte i, sum = ((sum << 1) | (sum >> 1)) + (length - i) + byte, modulo 2^32,
// starting at seed. The seed for a length of 0 or less.
uint32_t CRCSum(const void* data, int length, uint32_t seed);

// Reads the memory figures from another file in /proc/meminfo's format and forgets the kept
// total (tests); nullptr returns to /proc/meminfo.
void MemInfoSource(const char* path);
