#include "ui/images.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>


namespace ordalis {
namespace {

constexpr int kPanelWidth = 526;
constexpr int kPanelHeight = 306;
constexpr int kFrameDepth = 7;  // how far the frame's shadow fades into the panel

const QColor kPanelGrey(192, 192, 192);

}  // namespace

QImage BackgroundImage() {
  QImage image(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
  image.fill(kPanelGrey);
  // The frame darkens towards the outer edge, ring by ring, so its inner side
  // melts into the grey.
  QPainter painter(&image);
  for (int ring = 0; ring < kFrameDepth; ++ring) {
    const int shade = 40 + (152 * ring * ring) / (kFrameDepth * kFrameDepth);
    painter.setPen(QColor(shade, shade, shade + 4));
    painter.drawRect(ring, ring, kPanelWidth - 1 - 2 * ring, kPanelHeight - 1 - 2 * ring);
  }
  return image;
}

QImage CameraIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 32 x 32 grid, at any size.
  painter.scale(size / 32.0, size / 32.0);

  // Body with a raised top plate for the viewfinder and a shutter button.
  const QColor outline(30, 30, 36);
  painter.setPen(QPen(outline, 1.2));
  QLinearGradient body(0, 8, 0, 28);
  body.setColorAt(0, QColor(96, 100, 110));
  body.setColorAt(1, QColor(44, 46, 54));
  painter.setBrush(body);
  QPainterPath plate;
  plate.addRoundedRect(QRectF(9.5, 5.5, 11, 6), 1.5, 1.5);
  painter.drawPath(plate);
  painter.drawRoundedRect(QRectF(1.5, 9.5, 29, 19), 3, 3);
  painter.setBrush(QColor(200, 40, 40));
  painter.drawRoundedRect(QRectF(23.5, 6.5, 5, 3), 1, 1);

  // Lens: a ring, a dark glass and a highlight.
  painter.setBrush(QColor(170, 175, 185));
  painter.drawEllipse(QPointF(16, 19), 8, 8);
  QRadialGradient glass(QPointF(14, 17), 7);
  glass.setColorAt(0, QColor(80, 120, 190));
  glass.setColorAt(1, QColor(10, 14, 30));
  painter.setBrush(glass);
  painter.drawEllipse(QPointF(16, 19), 5.5, 5.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 190));
  painter.drawEllipse(QPointF(14, 17), 1.6, 1.6);

  // Flash window.
  painter.setBrush(QColor(235, 235, 210));
  painter.drawRect(QRectF(4, 12, 4, 3));
  return image;
}

QImage QuitCross() {
  QImage image(13, 13, QImage::Format_RGB32);
  image.fill(kPanelGrey);
  QPainter painter(&image);
  // Bevel: light on the top and left edges, dark on the bottom and right.
  painter.setPen(QColor(255, 255, 255));
  painter.drawLine(0, 0, 11, 0);
  painter.drawLine(0, 0, 0, 11);
  painter.setPen(QColor(64, 64, 64));
  painter.drawLine(0, 12, 12, 12);
  painter.drawLine(12, 0, 12, 12);
  painter.setPen(QColor(128, 128, 128));
  painter.drawLine(1, 11, 11, 11);
  painter.drawLine(11, 1, 11, 11);
  // The cross, two pixels thick, in a darker grey than the square.
  painter.setPen(QPen(QColor(80, 80, 80), 1));
  for (int i = 0; i < 6; ++i) {
    painter.drawPoint(3 + i, 3 + i);
    painter.drawPoint(4 + i, 3 + i);
    painter.drawPoint(8 - i, 3 + i);
    painter.drawPoint(9 - i, 3 + i);
  }
  return image;
}

}  // namespace ordalis
