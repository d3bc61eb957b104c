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
#include <utility>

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

  EXPECT_EQ(w.Controls().TxtJour->text().toStdString(), c.txtJour);
  EXPECT_EQ(w.Controls().VScrollJ->value(), c.vScrollJ);
  EXPECT_EQ(w.Controls().TxtMois->text().toStdString(), c.txtMois);
  EXPECT_EQ(w.Controls().VScrollM->value(), c.vScrollM);
  EXPECT_EQ(w.Controls().TxtAnnee->text().toStdString(), c.txtAnnee);
  EXPECT_EQ(w.Controls().VScrollA->value(), c.vScrollA);
  for (QCheckBox* check : {w.Controls().CheckJ, w.Controls().CheckM, w.Controls().CheckA}) {
    EXPECT_TRUE(check->isChecked());
  }
  for (QLineEdit* box : {w.Controls().TxtJour, w.Controls().TxtMois, w.Controls().TxtAnnee}) {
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
  EXPECT_EQ(w.Controls().TxtMois->text(), "aout");
  EXPECT_EQ(w.Controls().VScrollM->value(), 8);

  StepUp(*w.Controls().VScrollM);
  StepUp(*w.Controls().VScrollM);
  EXPECT_EQ(w.Controls().TxtMois->text(), "octobre");
  Toggle(*w.Controls().CheckM);
  EXPECT_EQ(w.Controls().TxtMois->text(), "");
  Toggle(*w.Controls().CheckM);
  EXPECT_EQ(w.Controls().TxtMois->text(), "aout");
  EXPECT_EQ(w.Controls().VScrollM->value(), 8);
  EXPECT_EQ(BoxColour(*w.Controls().TxtMois), kLightCyan);
}

using Switches = WindowTest;

TEST_F(Switches, DaySwitchEmptiesAndRestoresTheDay) {
  Form1& w = Open();  // the 5th
  Toggle(*w.Controls().CheckJ);
  EXPECT_FALSE(w.Controls().CheckJ->isChecked());
  EXPECT_EQ(w.Controls().TxtJour->text(), "");
  EXPECT_EQ(BoxColour(*w.Controls().TxtJour), kGrey);
  EXPECT_EQ(w.Controls().VScrollJ->value(), 5);

  // Back on with the spinner still on today: no Change, so the two-digit form.
  Toggle(*w.Controls().CheckJ);
  EXPECT_EQ(w.Controls().TxtJour->text(), "05");
  EXPECT_EQ(BoxColour(*w.Controls().TxtJour), kLightCyan);

  // Off, spinner moved: the box stays empty and grey.
  Toggle(*w.Controls().CheckJ);
  StepUp(*w.Controls().VScrollJ);
  StepUp(*w.Controls().VScrollJ);
  EXPECT_EQ(w.Controls().VScrollJ->value(), 7);
  EXPECT_EQ(w.Controls().TxtJour->text(), "");
  EXPECT_EQ(BoxColour(*w.Controls().TxtJour), kGrey);

  // On again: today, and the spinner's move back rewrites it without the zero.
  Toggle(*w.Controls().CheckJ);
  EXPECT_EQ(w.Controls().VScrollJ->value(), 5);
  EXPECT_EQ(w.Controls().TxtJour->text(), "5");

  StepDown(*w.Controls().VScrollJ);
  EXPECT_EQ(w.Controls().TxtJour->text(), "4");
}

TEST_F(Switches, MonthSwitchReturnsToTodaysMonth) {
  Form1& w = Open();  // septembre
  StepUp(*w.Controls().VScrollM);
  StepUp(*w.Controls().VScrollM);
  EXPECT_EQ(w.Controls().TxtMois->text(), "novembre");

  Toggle(*w.Controls().CheckM);
  EXPECT_EQ(w.Controls().TxtMois->text(), "");
  EXPECT_EQ(BoxColour(*w.Controls().TxtMois), kGrey);
  EXPECT_EQ(w.Controls().VScrollM->value(), 11);

  StepUp(*w.Controls().VScrollM);
  EXPECT_EQ(w.Controls().VScrollM->value(), 12);
  EXPECT_EQ(w.Controls().TxtMois->text(), "");
  EXPECT_EQ(BoxColour(*w.Controls().TxtMois), kGrey);

  Toggle(*w.Controls().CheckM);
  EXPECT_EQ(w.Controls().TxtMois->text(), "septembre");
  EXPECT_EQ(w.Controls().VScrollM->value(), 9);
  EXPECT_EQ(BoxColour(*w.Controls().TxtMois), kLightCyan);
}

TEST_F(Switches, YearBoxFollowsItsSpinnerEvenWhenSwitchedOff) {
  Form1& w = Open();  // 2009
  Toggle(*w.Controls().CheckA);
  EXPECT_EQ(w.Controls().TxtAnnee->text(), "");
  EXPECT_EQ(BoxColour(*w.Controls().TxtAnnee), kGrey);
  EXPECT_EQ(w.Controls().VScrollA->value(), 2009);

  StepUp(*w.Controls().VScrollA);
  EXPECT_EQ(w.Controls().TxtAnnee->text(), "2010");
  EXPECT_EQ(BoxColour(*w.Controls().TxtAnnee), kGrey);

  Toggle(*w.Controls().CheckA);
  EXPECT_EQ(w.Controls().TxtAnnee->text(), "2009");
  EXPECT_EQ(w.Controls().VScrollA->value(), 2009);
  EXPECT_EQ(BoxColour(*w.Controls().TxtAnnee), kLightCyan);
}

TEST_F(Switches, TurningOnReadsTodayAfresh) {
  Form1& w = Open();
  calendar_.Set(1, 1, 2010);
  Toggle(*w.Controls().CheckJ);
  Toggle(*w.Controls().CheckJ);
  Toggle(*w.Controls().CheckM);
  Toggle(*w.Controls().CheckM);
  Toggle(*w.Controls().CheckA);
  Toggle(*w.Controls().CheckA);
  EXPECT_EQ(w.Controls().TxtJour->text(), "1");
  EXPECT_EQ(w.Controls().TxtMois->text(), "janvier");
  EXPECT_EQ(w.Controls().VScrollM->value(), 1);
  EXPECT_EQ(w.Controls().TxtAnnee->text(), "2010");
}

// Switched on again with its spinner already at the end of the range, the year
// box is not rewritten by the spinner: it is brought into the range itself.
TEST_F(Switches, ATodayOutsideTheYearsRangeIsBroughtIntoItWhenSwitchedOn) {
  for (const auto& [year, shown] : {std::pair{2150, "2099"}, std::pair{2100, "2099"}, std::pair{1850, "1900"},
                                    std::pair{1899, "1900"}}) {
    SCOPED_TRACE(year);
    calendar_.Set(5, 9, year);
    Form1& w = Open();
    Toggle(*w.Controls().CheckA);
    Toggle(*w.Controls().CheckA);
    EXPECT_EQ(w.Controls().TxtAnnee->text(), shown);
    EXPECT_EQ(w.Controls().VScrollA->value(), QString(shown).toInt());
  }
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
  for (const Range& r :
       {Range{w.Controls().VScrollJ, w.Controls().TxtJour, 1, 31, "1", "31"},
        Range{w.Controls().VScrollM, w.Controls().TxtMois, 1, 12, "janvier", "décembre"},
        Range{w.Controls().VScrollA, w.Controls().TxtAnnee, 1900, 2099, "1900", "2099"}}) {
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
