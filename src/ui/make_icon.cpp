// Writes the camera icon to the PNG file named on the command line, so that the
// desktop's icon theme gets the same picture as the window.
#include <cstdio>

#include "ui/images.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  return ordalis::CameraIcon().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
