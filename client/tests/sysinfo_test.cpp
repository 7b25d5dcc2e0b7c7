/*
 * Checks a chained byte checksum, a memory reader and a disk space query. Checksum results are
 * compared with hand-worked numbers, memory figures with a temporary file that MemInfoSource puts
 * in place, and disk figures with fstatvfs on the same descriptor.
 */
#include "client/sysinfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/testsupport/testsupport.h"

namespace {

void WriteMemInfo(const std::string& path, unsigned total_kb, unsigned available_kb) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // MemFree differs from MemAvailable so that a reader taking the wrong line would fail.
  fprintf(f, "MemTotal:       %u kB\nMemFree:          1000 kB\nMemAvailable:   %u kB\n",
          total_kb, available_kb);
  fclose(f);
}

}  // namespace

TEST(SysInfo, CRCSumVectors) {
  // Each step adds the bytes still left: 3 + 97 = 100, (200 | 50) + 2 + 98 = 350, (700 | 175) + 1
  // + 99 = 803.
  EXPECT_EQ(CRCSum("abc", 3, 0), 803u);
  EXPECT_EQ(CRCSum("abc", 0, 77), 77u);
  EXPECT_EQ(CRCSum("abc", -1, 77), 77u);
  EXPECT_EQ(CRCSum("a", 1, 0), 1u + 97u);
  // The high bit wraps around through the right shift, and the sum is taken modulo 2^32.
  EXPECT_EQ(CRCSum("\xFF", 1, 0x80000001u), ((0x80000001u << 1) | (0x80000001u >> 1)) + 1u + 255u);
  // Chained over arguments the way a program names its one instance.
  uint32_t chained = CRCSum("ab", 2, 0);
  chained = CRCSum("c", 1, chained);
  // "ab": 0 + 2 + 97 = 99; (198 | 49) + 1 + 98 = 346. "c": (692 | 173) + 1 + 99 = 801.
  EXPECT_EQ(chained, 801u);
}

TEST(SysInfo, MemoryTotalIsReadOnce) {
  dovrel::test::TempDir dir;
  std::string file = dir / "meminfo";
  WriteMemInfo(file, 4000, 1500);
  MemInfoSource(file.c_str());
  uint64_t total = 0, free = 0;
  ASSERT_EQ(mem_info(&total, &free), 0);
  EXPECT_EQ(total, 4000ull * 1024);
  EXPECT_EQ(free, 1500ull * 1024);

  WriteMemInfo(file, 9999, 700);
  ASSERT_EQ(mem_info(&total, &free), 0);
  EXPECT_EQ(total, 4000ull * 1024) << "the total is kept";
  EXPECT_EQ(free, 700ull * 1024) << "the free memory is read again";

  // A kept total doesn't hide the failure, since free memory needs the file on each call.
  unlink(file.c_str());
  EXPECT_EQ(mem_info(&total, &free), -1);

  // Leaves the deleted test file; the machine's own figures vary, so only bounds are checked.
  MemInfoSource(nullptr);
  ASSERT_EQ(mem_info(&total, &free), 0);
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  EXPECT_EQ(mem_info(nullptr, nullptr), 0);
}

TEST(SysInfo, DiskSpaceOfAnOpenFile) {
  dovrel::test::TempDir dir;
  int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  uint32_t free = 0, total = 0;
  ASSERT_EQ(disk_space(fd, &free, &total), 0);
  struct statvfs st {};
  ASSERT_EQ(fstatvfs(fd, &st), 0);
  unsigned long long expect_total = st.f_blocks * (unsigned long long)st.f_frsize / 512;
  // Counts are in 512-byte units, so 32 bits run out just below 2 TiB and larger disks stay at the
  // maximum.
  if (expect_total > UINT32_MAX) expect_total = UINT32_MAX;
  EXPECT_EQ(total, expect_total);
  EXPECT_LE(free, total);
  EXPECT_GT(total, 0u);
  close(fd);
  EXPECT_EQ(disk_space(fd, &free, &total), -1);
  EXPECT_EQ(disk_space(-1, nullptr, nullptr), -1);
}
