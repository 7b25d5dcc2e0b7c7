#include "client/sysinfo.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_meminfo_path = "/proc/meminfo";
uint64_t g_total_memory = 0;  // 0 until read

// Values in bytes of the named lines of a meminfo file ("Name:   1234 kB"); false when the
// file cannot be read. Missing lines leave their value at 0.
bool ReadMemInfo(uint64_t* total, uint64_t* available, uint64_t* free) {
  FILE* f = fopen(g_meminfo_path.c_str(), "r");
  if (!f) return false;
  char line[256];
  while (fgets(line, sizeof line, f)) {
    char name[64];
    unsigned long long value = 0;
    char unit[16] = "";
    if (sscanf(line, "%63[^:]: %llu %15s", name, &value, unit) < 2) continue;
    uint64_t bytes = strcmp(unit, "kB") == 0 ? value * 1024 : value;
    if (strcmp(name, "MemTotal") == 0) *total = bytes;
    else if (strcmp(name, "MemAvailable") == 0) *available = bytes;
    else if (strcmp(name, "MemFree") == 0) *free = bytes;
  }
  fclose(f);
  return true;
}

uint32_t Blocks512(unsigned long long blocks, unsigned long fragment) {
  unsigned long long bytes = blocks * static_cast<unsigned long long>(fragment);
  if (fragment && bytes / fragment != blocks) return UINT32_MAX;
  unsigned long long count = bytes / 512;
  return count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
}

}  // namespace

int mem_info(uint64_t* total, uint64_t* free) {
  uint64_t t = 0, available = 0, mem_free = 0;
  if (!ReadMemInfo(&t, &available, &mem_free)) return -1;
  // Older kernels have no MemAvailable: MemFree is the nearest figure then.
  uint64_t f = available ? available : mem_free;
  if (g_total_memory == 0) {
    if (t == 0) return -1;
    g_total_memory = t;
  }
  if (total) *total = g_total_memory;
  if (free) *free = f;
  return 0;
}

int disk_space(int descriptor, uint32_t* free, uint32_t* total) {
  struct statvfs st {};
  if (fstatvfs(descriptor, &st) != 0) return -1;
  unsigned long fragment = st.f_frsize ? st.f_frsize : st.f_bsize;
  // The space an ordinary program can still write (the reserve of root excluded).
  if (free) *free = Blocks512(st.f_bavail, fragment);
  if (total) *total = Blocks512(st.f_blocks, fragment);
  return 0;
}

uint32_t CRCSum(const void* data, int length, uint32_t seed) {
  uint32_t sum = seed;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (int i = 0; i < length; ++i)
    sum = ((sum << 1) | (sum >> 1)) + static_cast<uint32_t>(length - i) + bytes[i];
  return sum;
}

void MemInfoSource(const char* path) {
  g_meminfo_path = path ? path : "/proc/meminfo";
  g_total_memory = 0;
}
