// Writes the camera icon at one size to a PNG file, so that the desktop's icon
// theme gets the same picture as the window.
// Usage: ordalis_make_icon SIZE OUTPUT.png
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "ui/images.h"

int main(int argc, char* argv[]) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: %s SIZE OUTPUT.png   (SIZE from 16 to 1024)\n", argv[0]);
    return 2;
  }
  return ordalis::CameraIcon(size).save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
