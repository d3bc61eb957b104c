// The window reads the same under any desktop theme: every text on every control,
// in every state, stands out from its background by at least 4.5 to 1 (WCAG AA),
// whatever palette the application had when the window was built or gets later.
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

#include "shown_window.h"

namespace ordalis::test {
namespace {

double Luminance(const QColor& colour) {
  const auto linear = [](double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Contrast, MeasuresAsTheGuidelinesDo) {
  EXPECT_NEAR(Contrast(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(Contrast(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
  EXPECT_NEAR(Contrast(Qt::white, QColor(192, 255, 255)), 1.11, 0.01);
}

// The text each kind of control draws, on the background it draws it on.
constexpr std::pair<QPalette::ColorRole, QPalette::ColorRole> kTextOnBackground[] = {
    {QPalette::WindowText, QPalette::Window},       {QPalette::Text, QPalette::Base},
    {QPalette::Text, QPalette::AlternateBase},      {QPalette::ButtonText, QPalette::Button},
    {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::PlaceholderText, QPalette::Base},
    {QPalette::ToolTipText, QPalette::ToolTipBase}, {QPalette::Link, QPalette::Base},
    {QPalette::LinkVisited, QPalette::Base},
};
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive,
                                            QPalette::Disabled};

// Every control and every part of one (a list's viewport, a box's scroll bar,
// the drive list's drop-down), but the product name's light edge: it lies under
// the dark name that carries the same text.
void ExpectEveryTextReadable(Form1& w, const std::string& when) {
  SCOPED_TRACE(when);
  const QList<QWidget*> parts = w.findChildren<QWidget*>();
  ASSERT_GT(parts.size(), 23);
  for (QWidget* part : parts) {
    if (part == w.Controls().Label2) continue;
    const QPalette palette = part->palette();
    for (const QPalette::ColorGroup group : kGroups) {
      for (const auto& [text, back] : kTextOnBackground) {
        const double contrast = Contrast(palette.color(group, text), palette.color(group, back));
        EXPECT_GE(contrast, 4.5) << part->metaObject()->className() << " "
                                 << part->objectName().toStdString() << " group " << group
                                 << ": " << palette.color(group, text).name().toStdString()
                                 << " on " << palette.color(group, back).name().toStdString();
      }
    }
  }
}

struct ColourRow {
  QPalette::ColorRole role;
  QColor colour;
  QColor disabled;
};

QPalette PaletteOf(std::initializer_list<ColourRow> rows) {
  QPalette palette;
  for (const ColourRow& row : rows) {
    palette.setColor(QPalette::Active, row.role, row.colour);
    palette.setColor(QPalette::Inactive, row.role, row.colour);
    palette.setColor(QPalette::Disabled, row.role, row.disabled);
  }
  return palette;
}

// The dark palette that Fusion users commonly set.
QPalette DarkFusion() {
  const QColor grey(53, 53, 53);
  const QColor blue(42, 130, 218);
  const QColor dimmed(127, 127, 127);
  return PaletteOf({{QPalette::Window, grey, grey},
                    {QPalette::WindowText, Qt::white, dimmed},
                    {QPalette::Base, QColor(42, 42, 42), QColor(42, 42, 42)},
                    {QPalette::AlternateBase, QColor(66, 66, 66), QColor(66, 66, 66)},
                    {QPalette::ToolTipBase, Qt::white, Qt::white},
                    {QPalette::ToolTipText, grey, grey},
                    {QPalette::Text, Qt::white, dimmed},
                    {QPalette::PlaceholderText, QColor(160, 160, 160), dimmed},
                    {QPalette::Button, grey, grey},
                    {QPalette::ButtonText, Qt::white, dimmed},
                    {QPalette::BrightText, Qt::red, Qt::red},
                    {QPalette::Link, blue, blue},
                    {QPalette::LinkVisited, QColor(160, 110, 230), QColor(160, 110, 230)},
                    {QPalette::Highlight, blue, QColor(80, 80, 80)},
                    {QPalette::HighlightedText, Qt::black, dimmed},
                    {QPalette::Light, QColor(80, 80, 80), QColor(80, 80, 80)},
                    {QPalette::Dark, QColor(35, 35, 35), QColor(35, 35, 35)},
                    {QPalette::Shadow, QColor(20, 20, 20), QColor(20, 20, 20)}});
}

// GNOME's Adwaita dark, as Qt's GTK platform theme hands it to the application.
QPalette AdwaitaDark() {
  const QColor background(53, 53, 53);
  const QColor foreground(238, 238, 236);
  const QColor base(45, 45, 45);
  const QColor disabled(145, 145, 144);
  const QColor selected(21, 83, 158);
  return PaletteOf({{QPalette::Window, background, background},
                    {QPalette::WindowText, foreground, disabled},
                    {QPalette::Base, base, base},
                    {QPalette::AlternateBase, base, base},
                    {QPalette::Text, Qt::white, disabled},
                    {QPalette::PlaceholderText, disabled, disabled},
                    {QPalette::Button, background, background},
                    {QPalette::ButtonText, foreground, disabled},
                    {QPalette::BrightText, Qt::white, Qt::white},
                    {QPalette::Highlight, selected, selected},
                    {QPalette::HighlightedText, Qt::white, disabled},
                    {QPalette::ToolTipBase, QColor(30, 30, 30), QColor(30, 30, 30)},
                    {QPalette::ToolTipText, Qt::white, Qt::white},
                    {QPalette::Link, QColor(53, 132, 228), QColor(53, 132, 228)},
                    {QPalette::LinkVisited, QColor(27, 106, 203), QColor(27, 106, 203)}});
}

struct Theme {
  const char* name;
  QPalette (*palette)();
};
void PrintTo(const Theme& theme, std::ostream* out) { *out << theme.name; }

class Look : public ::testing::TestWithParam<Theme> {
 protected:
  void SetUp() override {
    before_ = QApplication::palette();
    if (GetParam().palette != nullptr) QApplication::setPalette(GetParam().palette());
  }
  void TearDown() override { QApplication::setPalette(before_); }

  QPalette before_;
};

TEST_P(Look, EveryTextReadsAtLeastFourAndAHalfToOne) {
  ShownWindow w;
  ExpectEveryTextReadable(*w, "at start");

  // A criterion switched off greys its box; the disabled save button and file
  // list are disabled from the start.
  QTest::mouseClick(w.Controls().CheckJ, Qt::LeftButton);
  ASSERT_FALSE(w.Controls().CheckJ->isChecked());
  ExpectEveryTextReadable(*w, "with the day switched off");

  // The desktop switching to a dark theme while the window is open.
  QApplication::setPalette(DarkFusion());
  ExpectEveryTextReadable(*w, "after a change of theme");
}

// A theme that the window's palette leaves a role to would put its own colour there.
TEST_P(Look, TheWindowSetsEveryColourRoleOfEveryGroup) {
  ShownWindow w;
  const QPalette palette = w->palette();
  for (int role = 0; role < QPalette::NColorRoles; ++role) {
    if (role == QPalette::NoRole) continue;
    for (const QPalette::ColorGroup group : kGroups) {
      EXPECT_TRUE(palette.isBrushSet(group, static_cast<QPalette::ColorRole>(role)))
          << "role " << role << " group " << group;
    }
  }
}

// As the table has it: dark text on the light cyan, teal and grey backgrounds.
TEST_P(Look, TheTableColoursStand) {
  ShownWindow w;
  const Form1Controls& c = w.Controls();
  EXPECT_EQ(c.TxtAnnee->palette().color(QPalette::Base), QColor(192, 255, 255));
  EXPECT_EQ(c.TxtAnnee->palette().color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(c.CmdTri->palette().color(QPalette::Button), QColor(0, 192, 192));
  EXPECT_EQ(c.CmdTri->palette().color(QPalette::ButtonText), QColor(Qt::black));
  EXPECT_EQ(c.LblSelecDate->palette().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_EQ(c.LblSelecDate->palette().color(QPalette::WindowText), QColor(Qt::black));
  EXPECT_EQ(c.Label3->palette().color(QPalette::WindowText), QColor(64, 64, 64));
}

INSTANTIATE_TEST_SUITE_P(Themes, Look,
                         ::testing::Values(Theme{"Default", nullptr},
                                           Theme{"DarkFusion", DarkFusion},
                                           Theme{"AdwaitaDark", AdwaitaDark}),
                         [](const ::testing::TestParamInfo<Theme>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ordalis::test
