// Writes the installation's palette file (data/QW.pal): the 256 entries of the graphics
// palette, each as the bytes blue, green, red, 0. Argument: the file to write.
#include <cstdio>

#include "platform/files/files.h"
#include "platform/gui/image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: PalMaker <palette file>\n");
    return 2;
  }
  PgColor_t palette[256];
  if (PgGetPalette(palette) != 0) return 1;
  unsigned char data[256 * 4];
  for (int i = 0; i < 256; ++i) {
    data[4 * i] = static_cast<unsigned char>(palette[i] & 0xFF);
    data[4 * i + 1] = static_cast<unsigned char>((palette[i] >> 8) & 0xFF);
    data[4 * i + 2] = static_cast<unsigned char>((palette[i] >> 16) & 0xFF);
    data[4 * i + 3] = 0;
  }
  if (WriteFileAtomic(argv[1], data, sizeof data) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
