// The date criteria panel on the real window: start-up to today, the three
// switches, the spinners with their switches off, and the spinners' bounds.
#include <QAbstractSlider>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "window_fixture.h"

namespace ordalis::test {
namespace {

void Step(QScrollBar& spinner, QAbstractSlider::SliderAction action) {
  // What an arrow click does: one step, raising Change when the value moves.
  spinner.triggerAction(action);
}
void StepUp(QScrollBar& spinner) { Step(spinner, QAbstractSlider::SliderSingleStepAdd); }
void StepDown(QScrollBar& spinner) { Step(spinner, QAbstractSlider::SliderSingleStepSub); }

void Toggle(QCheckBox& check) { QTest::mouseClick(&check, Qt::LeftButton); }

struct StartCase {
  const char* what;
  int day, month, year;
  const char* txtJour;
  int vScrollJ;
  const char* txtMois;
  int vScrollM;
  const char* txtAnnee;
  int vScrollA;
};

class StartUp : public WindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, SetsAllThreeCriteriaToToday) {
  const StartCase& c = GetParam();
  calendar_.Set(c.day, c.month, c.year);
  Form1& w = Open();

  EXPECT_EQ(w.TxtJour().text().toStdString(), c.txtJour);
  EXPECT_EQ(w.VScrollJ().value(), c.vScrollJ);
  EXPECT_EQ(w.TxtMois().text().toStdString(), c.txtMois);
  EXPECT_EQ(w.VScrollM().value(), c.vScrollM);
  EXPECT_EQ(w.TxtAnnee().text().toStdString(), c.txtAnnee);
  EXPECT_EQ(w.VScrollA().value(), c.vScrollA);
  for (QCheckBox* check : {&w.CheckJ(), &w.CheckM(), &w.CheckA()}) EXPECT_TRUE(check->isChecked());
  for (QLineEdit* box : {&w.TxtJour(), &w.TxtMois(), &w.TxtAnnee()}) {
    EXPECT_EQ(BoxColour(*box), kLightCyan);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Today, StartUp,
    ::testing::Values(
        // The day spinner already stands at 1: no Change, the two-digit form stays.
        StartCase{"first_of_a_month", 1, 3, 2021, "01", 1, "mars", 3, "2021", 2021},
        StartCase{"another_day", 5, 9, 2009, "5", 5, "septembre", 9, "2009", 2009},
        StartCase{"last_day_last_month", 31, 12, 2099, "31", 31, "décembre", 12, "2099", 2099},
        // The month spinner already stands at 1 and raises no Change: the box
        // holds the table's name all the same.
        StartCase{"January", 17, 1, 2024, "17", 17, "janvier", 1, "2024", 2024},
        // The table writes the eighth month without its accent.
        StartCase{"August", 15, 8, 2010, "15", 15, "aout", 8, "2010", 2010},
        StartCase{"year_before_the_range", 2, 2, 1850, "2", 2, "février", 2, "1900", 1900},
        StartCase{"year_after_the_range", 2, 2, 2150, "2", 2, "février", 2, "2099", 2099}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.what); });

// Whatever the user's locale calls the month, the criterion is the table's name,
// the one the sort run gives a photo's month: a start-up keeps today's photos.
class EnglishLocale : public WindowTest {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(previous_); }

  QLocale previous_;
};

TEST_F(EnglishLocale, TodaysMonthIsTheTablesNameAtStartAndWhenSwitchedOn) {
  calendar_.Set(15, 8, 2010);
  Form1& w = Open();
  EXPECT_EQ(w.TxtMois().text(), "aout");
  EXPECT_EQ(w.VScrollM().value(), 8);

  StepUp(w.VScrollM());
  StepUp(w.VScrollM());
  EXPECT_EQ(w.TxtMois().text(), "octobre");
  Toggle(w.CheckM());
  EXPECT_EQ(w.TxtMois().text(), "");
  Toggle(w.CheckM());
  EXPECT_EQ(w.TxtMois().text(), "aout");
  EXPECT_EQ(w.VScrollM().value(), 8);
  EXPECT_EQ(BoxColour(w.TxtMois()), kLightCyan);
}

using Switches = WindowTest;

TEST_F(Switches, DaySwitchEmptiesAndRestoresTheDay) {
  Form1& w = Open();  // the 5th
  Toggle(w.CheckJ());
  EXPECT_FALSE(w.CheckJ().isChecked());
  EXPECT_EQ(w.TxtJour().text(), "");
  EXPECT_EQ(BoxColour(w.TxtJour()), kGrey);
  EXPECT_EQ(w.VScrollJ().value(), 5);

  // Back on with the spinner still on today: no Change, so the two-digit form.
  Toggle(w.CheckJ());
  EXPECT_EQ(w.TxtJour().text(), "05");
  EXPECT_EQ(BoxColour(w.TxtJour()), kLightCyan);

  // Off, spinner moved: the box stays empty and grey.
  Toggle(w.CheckJ());
  StepUp(w.VScrollJ());
  StepUp(w.VScrollJ());
  EXPECT_EQ(w.VScrollJ().value(), 7);
  EXPECT_EQ(w.TxtJour().text(), "");
  EXPECT_EQ(BoxColour(w.TxtJour()), kGrey);

  // On again: today, and the spinner's move back rewrites it without the zero.
  Toggle(w.CheckJ());
  EXPECT_EQ(w.VScrollJ().value(), 5);
  EXPECT_EQ(w.TxtJour().text(), "5");

  StepDown(w.VScrollJ());
  EXPECT_EQ(w.TxtJour().text(), "4");
}

TEST_F(Switches, MonthSwitchReturnsToTodaysMonth) {
  Form1& w = Open();  // septembre
  StepUp(w.VScrollM());
  StepUp(w.VScrollM());
  EXPECT_EQ(w.TxtMois().text(), "novembre");

  Toggle(w.CheckM());
  EXPECT_EQ(w.TxtMois().text(), "");
  EXPECT_EQ(BoxColour(w.TxtMois()), kGrey);
  EXPECT_EQ(w.VScrollM().value(), 11);

  StepUp(w.VScrollM());
  EXPECT_EQ(w.VScrollM().value(), 12);
  EXPECT_EQ(w.TxtMois().text(), "");
  EXPECT_EQ(BoxColour(w.TxtMois()), kGrey);

  Toggle(w.CheckM());
  EXPECT_EQ(w.TxtMois().text(), "septembre");
  EXPECT_EQ(w.VScrollM().value(), 9);
  EXPECT_EQ(BoxColour(w.TxtMois()), kLightCyan);
}

TEST_F(Switches, YearBoxFollowsItsSpinnerEvenWhenSwitchedOff) {
  Form1& w = Open();  // 2009
  Toggle(w.CheckA());
  EXPECT_EQ(w.TxtAnnee().text(), "");
  EXPECT_EQ(BoxColour(w.TxtAnnee()), kGrey);
  EXPECT_EQ(w.VScrollA().value(), 2009);

  StepUp(w.VScrollA());
  EXPECT_EQ(w.TxtAnnee().text(), "2010");
  EXPECT_EQ(BoxColour(w.TxtAnnee()), kGrey);

  Toggle(w.CheckA());
  EXPECT_EQ(w.TxtAnnee().text(), "2009");
  EXPECT_EQ(w.VScrollA().value(), 2009);
  EXPECT_EQ(BoxColour(w.TxtAnnee()), kLightCyan);
}

TEST_F(Switches, TurningOnReadsTodayAfresh) {
  Form1& w = Open();
  calendar_.Set(1, 1, 2010);
  Toggle(w.CheckJ());
  Toggle(w.CheckJ());
  Toggle(w.CheckM());
  Toggle(w.CheckM());
  Toggle(w.CheckA());
  Toggle(w.CheckA());
  EXPECT_EQ(w.TxtJour().text(), "1");
  EXPECT_EQ(w.TxtMois().text(), "janvier");
  EXPECT_EQ(w.VScrollM().value(), 1);
  EXPECT_EQ(w.TxtAnnee().text(), "2010");
}

TEST_F(Switches, SpinnersStopAtTheEndsOfTheirRanges) {
  Form1& w = Open();
  struct Range {
    QScrollBar* spinner;
    QLineEdit* box;
    int minimum, maximum;
    const char* atMinimum;
    const char* atMaximum;
  };
  for (const Range& r : {Range{&w.VScrollJ(), &w.TxtJour(), 1, 31, "1", "31"},
                         Range{&w.VScrollM(), &w.TxtMois(), 1, 12, "janvier", "décembre"},
                         Range{&w.VScrollA(), &w.TxtAnnee(), 1900, 2099, "1900", "2099"}}) {
    SCOPED_TRACE(r.spinner->objectName().toStdString());
    r.spinner->setValue(r.minimum);
    StepDown(*r.spinner);
    EXPECT_EQ(r.spinner->value(), r.minimum);
    EXPECT_EQ(r.box->text(), QString::fromUtf8(r.atMinimum));
    r.spinner->setValue(r.maximum);
    StepUp(*r.spinner);
    EXPECT_EQ(r.spinner->value(), r.maximum);
    EXPECT_EQ(r.box->text(), QString::fromUtf8(r.atMaximum));
  }
}

}  // namespace
}  // namespace ordalis::test
