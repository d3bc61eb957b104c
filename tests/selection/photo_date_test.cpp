// The photo date cut from hand-made metadata lists, the leading number of a
// text, and the agreement of a photo date with the date criteria.
#include "selection/photo_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace ordalis {
namespace {

// Ends in "generated = ", so the value starts 12 characters after the first letter of "generate".
// The cut counts from that mark, so the tests below that pass a bare value rely on this spacing.
constexpr std::string_view kDateLabel = "Date and time original image was generated = ";

// One list entry to build: the text shown and the number stored beside it, which for metadata
// lines is the tag the cut checks.
struct Line {
  std::string text;
  std::int32_t itemData;
};

// AddItem gives back the index of the new line, which SetItemData needs, so text and tag stay
// paired and the lines keep the order given. An empty initializer makes an empty list.
TextList MakeList(std::initializer_list<Line> lines) {
  TextList list;
  for (const Line& line : lines) list.SetItemData(list.AddItem(line.text), line.itemData);
  return list;
}

// Carries both things a date line needs, the mark inside the label and kDateTakenTag, so a test
// using it varies the value alone.
Line DateLine(std::string_view value) { return {std::string(kDateLabel) + std::string(value), kDateTakenTag}; }

TEST(MonthNamesTest, TableSpellsTheTwelveMonths) {
  EXPECT_EQ(kMonthNames[0], "janvier");
  EXPECT_EQ(kMonthNames[1], "f\xC3\xA9vrier");
  EXPECT_EQ(kMonthNames[7], "aout");
  EXPECT_EQ(kMonthNames[8], "septembre");
  // The literal is split because a hex escape takes in all the hex digits that follow: the "ce" of
  // "cembre" would otherwise be read as part of \xA9. In "vrier" the v is no hex digit, so no
  // split is needed there.
  EXPECT_EQ(kMonthNames[11], "d\xC3\xA9" "cembre");
}

TEST(LeadingNumberTest, ReadsTheNumberATextBeginsWith) {
  // Spaces, tabs and line feeds are skipped even between digits, so "2 0 0 9" gives 2009, while a
  // carriage return stops the reading and "\r5" gives 0. One sign is taken, so "+-5" gives 0, and
  // a second point ends the number. Exponents and the &H prefix are not read: "1e3" gives 1. Text
  // without a leading number gives 0, the same as a real zero.
  const struct {
    std::string_view text;
    double expected;
  } cases[] = {
      {"08", 8},          {"8:", 8},         {" 5", 5},           {"", 0},
      {"ig", 0},          {"2 0 0 9", 2009}, {"\t\n12", 12},      {"1\n2", 12},
      {"-3", -3},         {"+7", 7},         {"- 4", -4},         {"+-5", 0},
      {"2.5", 2.5},       {"2.5.1", 2.5},    {".5", 0.5},         {"7.", 7},
      {".", 0},           {"-", 0},          {"\r5", 0},          {"12abc", 12},
      {"2009:09:05", 2009}, {"0000", 0},     {"1e3", 1},          {"&H10", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeadingNumber(c.text), c.expected) << "text \"" << c.text << '"';
  }
}

TEST(LeadingNumberTest, IgnoresTheLocaleAndHugeTexts) {
  // Four hundred nines pass the largest double, about 1.8e308, and must come out as infinity; the
  // next text, 1e-401, is below the smallest double and must come out as zero. Neither may fail or
  // throw.
  EXPECT_EQ(LeadingNumber(std::string(400, '9')), HUGE_VAL);
  EXPECT_EQ(LeadingNumber("0." + std::string(400, '0') + "1"), 0.0);
  EXPECT_EQ(LeadingNumber("0012.250"), 12.25);
}

TEST(CutPhotoDateTest, CutsYearMonthAndDayAtTheirDistancesFromTheMark) {
  // Fields are cut by position within the value: four characters from 0, two from 5, two from 8.
  // In "2009:3:05 12:00:00" the month field is "3:", still 3 and so "mars", but the day field has
  // slipped to "5 ". A month outside 1 to 12 keeps its raw text, as "00", "13" and "-1" do. A
  // value that ends early gives shorter or empty fields.
  const struct {
    std::string_view value;
    std::string_view year, month, day;
  } cases[] = {
      {"2009:09:05 12:00:00", "2009", "septembre", "05"},
      {"2008:08:17 09:24:48", "2008", "aout", "17"},
      {"2001:01:31 00:00:00", "2001", "janvier", "31"},
      {"2001:12:01 00:00:00", "2001", "d\xC3\xA9" "cembre", "01"},
      {"2009:00:05 12:00:00", "2009", "00", "05"},
      {"2009:13:05 12:00:00", "2009", "13", "05"},
      {"2009: 3:05 12:00:00", "2009", "mars", "05"},
      {"2009:3:05 12:00:00", "2009", "mars", "5 "},
      {"2009:-1:05", "2009", "-1", "05"},
      {"                   ", "    ", "  ", "  "},
      {"2009:09:0", "2009", "septembre", "0"},
      {"2009:0", "2009", "0", ""},
      {"2009:", "2009", "", ""},
      {"20", "20", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const PhotoDate date = CutPhotoDate(MakeList({DateLine(c.value)}));
    EXPECT_EQ(date.year, c.year) << "value \"" << c.value << '"';
    EXPECT_EQ(date.month, c.month) << "value \"" << c.value << '"';
    EXPECT_EQ(date.day, c.day) << "value \"" << c.value << '"';
  }
}

TEST(CutPhotoDateTest, EveryMonthNumberIsNamedFromTheTable) {
  for (int month = 1; month <= 12; ++month) {
    // Padded to two digits so that the day stays at position 8 of the value, as in a well-formed
    // date.
    const std::string twoDigits = (month < 10 ? "0" : "") + std::to_string(month);
    const PhotoDate date = CutPhotoDate(MakeList({DateLine("2010:" + twoDigits + ":15 08:00:00")}));
    // The table counts from 0 and the months from 1, so month 9 is found at index 8.
    EXPECT_EQ(date.month, kMonthNames[static_cast<std::size_t>(month - 1)]) << "month " << twoDigits;
  }
}

TEST(CutPhotoDateTest, CountsFromTheMarkWhereverTheLineStartsIt) {
  // Only the distance from "generate" matters, not the label before it.
  const PhotoDate date = CutPhotoDate(MakeList({{"Xgenerated = 1999:05:25 21:00:09", kDateTakenTag}}));
  // The mark starts at index 1 here, so the year is read from index 13, which is 1 + 12.
  EXPECT_EQ(date.year, "1999");
  EXPECT_EQ(date.month, "mai");
  EXPECT_EQ(date.day, "25");
}

TEST(CutPhotoDateTest, TheMarkIsItsFirstWholeOccurrenceInTheLine) {
  // A search that drops a failed partial match and goes on after it would miss the mark in
  // "ggenerated" and "generatgenerated". The long runs repeat such near matches over 65000
  // characters. Case counts, and a mark with nothing behind it gives an empty year.
  const struct {
    const char* name;
    std::string line;
    std::string_view year;
  } cases[] = {
      {"after a letter of the mark", "ggenerated = 1999:05:25", "1999"},
      {"after the mark cut short", "generatgenerated = 1999:05:25", "1999"},
      {"after a long run of its first letter", std::string(65000, 'g') + "generated = 1999:05:25", "1999"},
      {"after a long run of near misses", [] {
         std::string line;
         while (line.size() < 65000) line += "Xenerate";
         // "Xenerate" has the mark's eight letters but for the first, so the loop stops at exactly
         // 65000 characters, 8125 copies, without ever spelling the mark.
         return line + "generated = 1999:05:25";
       }(), "1999"},
      {"twice: the first counts", "generated = 1999:05:25 generated = 2001:01:01", "1999"},
      {"at the very end", "Title = generate", ""},
      {"cut short at the end", "Title = generat", ""},
      {"in another case", "Title = GENERATEd = 1999:05:25", ""},
  };
  for (const auto& c : cases) {
    // The date tag is set on all these lines, so the result depends on finding the mark alone.
    const PhotoDate date = CutPhotoDate(MakeList({{c.line, kDateTakenTag}}));
    EXPECT_EQ(date.year, c.year) << c.name;
  }
}

TEST(CutPhotoDateTest, TakesTheFirstLineWithTheMarkAndTheDateTag) {
  // A line counts when it has both the mark and kDateTakenTag. In the first case the title and the
  // comment hold the mark under other tags and are passed over, though they come earlier. When no
  // line has both, the three fields stay empty.
  const struct {
    const char* name;
    TextList list;
    std::string_view year, month, day;
  } cases[] = {
      {"a title holding the word comes first",
       MakeList({{"Title of image = generated by hand 1888:11:11", 0x010E},
                 {"Comment = generate", 0x9286},
                 DateLine("2009:09:05 12:00:00")}),
       "2009", "septembre", "05"},
      {"a Motorola file starts with its report line",
       MakeList({{"Motarola Header Format - Might have prob's", 0},
                 {"Equipment manufacturer = Maker", 0x010F},
                 DateLine("2006:08:17 09:24:48")}),
       "2006", "aout", "17"},
      {"two date lines: the first one counts",
       MakeList({DateLine("2001:02:03 04:05:06"), DateLine("2009:09:05 12:00:00")}),
       "2001", "f\xC3\xA9vrier", "03"},
      {"the date tag without the mark is no date line",
       MakeList({{"DATE GENERATED = 2009:09:05 12:00:00", kDateTakenTag}}), "", "", ""},
      {"the mark without the date tag is no date line",
       MakeList({{"Date and time image was generated = 2009:09:05 12:00:00", 0x9004}}), "", "", ""},
      {"a file that cannot be read", MakeList({{"Il ne s'agit pas d'un fichier JPG", 0}}), "", "", ""},
      {"an empty list", MakeList({}), "", "", ""},
  };
  for (const auto& c : cases) {
    const PhotoDate date = CutPhotoDate(c.list);
    EXPECT_EQ(date.year, c.year) << c.name;
    EXPECT_EQ(date.month, c.month) << c.name;
    EXPECT_EQ(date.day, c.day) << c.name;
  }
}

// A photo of 5 September 2009, as its date line gives it.
const PhotoDate kSeptember5 = {"2009", "septembre", "05"};

// The defaults agree with kSeptember5, the day as "5" against "05", so a test can spoil one
// criterion and leave the others matching.
DateCriteria Criteria(bool dayOn, bool monthOn, bool yearOn, std::string day = "5",
                      std::string month = "septembre", std::string year = "2009") {
  return DateCriteria{dayOn, monthOn, yearOn, std::move(day), std::move(month), std::move(year)};
}

TEST(DateAgreesTest, EachRowOfSwitchesComparesOnlyTheCriteriaThatAreOn) {
  // The bits of row are the switches: 1 for the day, 2 for the month, 4 for the year. Row 5, for
  // example, has day and year on.
  for (int row = 0; row < 8; ++row) {
    const bool dayOn = (row & 1) != 0;
    const bool monthOn = (row & 2) != 0;
    const bool yearOn = (row & 4) != 0;
    const bool anyOn = dayOn || monthOn || yearOn;
    SCOPED_TRACE("day " + std::to_string(dayOn) + " month " + std::to_string(monthOn) + " year " +
                 std::to_string(yearOn));

    // With all switches off the answer is false, not true: row 0 agrees with nothing.
    EXPECT_EQ(DateAgrees(kSeptember5, Criteria(dayOn, monthOn, yearOn)), anyOn) << "all agree";
    // A wrong day matters only while its switch is on. Row 6, month and year, still agrees; row 1,
    // the day alone, does not.
    EXPECT_EQ(DateAgrees(kSeptember5, Criteria(dayOn, monthOn, yearOn, "6")), anyOn && !dayOn)
        << "another day";
    EXPECT_EQ(DateAgrees(kSeptember5, Criteria(dayOn, monthOn, yearOn, "5", "aout")), anyOn && !monthOn)
        << "another month";
    EXPECT_EQ(DateAgrees(kSeptember5, Criteria(dayOn, monthOn, yearOn, "5", "septembre", "2010")),
              anyOn && !yearOn)
        << "another year";
  }
}

TEST(DateAgreesTest, DayComparesTheLeadingNumbers) {
  // Both sides are read as numbers, so padding and trailing characters do not count: "5:" agrees
  // with "5". A blank or empty day reads as 0 and so differs from "5" and "1".
  const struct {
    std::string_view photoDay, criterion;
    bool agrees;
  } cases[] = {
      {"05", "5", true},   {"05", "05", true}, {"05", " 5", true}, {"5 ", "5", true},
      {"5:", "5", true},   {"05", "50", false}, {"15", "5", false}, {"  ", "5", false},
      {"", "1", false},
  };
  for (const auto& c : cases) {
    const PhotoDate photo{"2009", "septembre", std::string(c.photoDay)};
    EXPECT_EQ(DateAgrees(photo, Criteria(true, false, false, std::string(c.criterion))), c.agrees)
        << "day \"" << c.photoDay << "\" criterion \"" << c.criterion << '"';
  }
}

TEST(DateAgreesTest, MonthComparesTextsExactly) {
  // No trimming, case folding or accent folding: the criterion must have the same bytes as the
  // name in kMonthNames. A month the cut left as digits agrees with those same digits.
  const struct {
    std::string_view photoMonth, criterion;
    bool agrees;
  } cases[] = {
      {"septembre", "septembre", true},
      {"septembre", "Septembre", false},
      {"septembre", "septembre ", false},
      {"aout", "aout", true},
      {"aout", "ao\xC3\xBBt", false},
      {"f\xC3\xA9vrier", "fevrier", false},
      {"00", "00", true},
      {"09", "septembre", false},
      {"  ", "", false},
  };
  for (const auto& c : cases) {
    const PhotoDate photo{"2009", std::string(c.photoMonth), "05"};
    EXPECT_EQ(DateAgrees(photo, Criteria(false, true, false, "5", std::string(c.criterion))), c.agrees)
        << "month \"" << c.photoMonth << "\" criterion \"" << c.criterion << '"';
  }
}

TEST(DateAgreesTest, YearMustBeANumberAsAWhole) {
  // The two sides are read differently. The photo's year must be a number from end to end, apart
  // from blanks around it, so "200a" and "2 09" fail; the criterion gives its leading number, so
  // "2009abc" and "20 09" both count as 2009. An empty criterion is 0 and agrees with "0000", but
  // not with a blank year, which is no number.
  const struct {
    std::string_view photoYear, criterion;
    bool agrees;
  } cases[] = {
      {"2009", "2009", true},   {"2009", " 2009", true},  {"2009", "2009abc", true},
      {"2009", "2010", false},  {" 209", "209", true},    {"209 ", "209", true},
      {"\t209", "209", true},   {"+209", "209", true},    {"-209", "-209", true},
      {"20.5", "20.5", true},   {"0000", "", true},       {"2 09", "209", false},
      {"20:0", "20", false},    {"2009", "20 09", true},  {"    ", "", false},
      {"    ", "0", false},     {"", "", false},          {"200a", "200", false},
      {"\n209", "209", false},  {"..", "0", false},       {"+", "0", false},
  };
  for (const auto& c : cases) {
    const PhotoDate photo{std::string(c.photoYear), "septembre", "05"};
    EXPECT_EQ(DateAgrees(photo, Criteria(false, false, true, "5", "septembre", std::string(c.criterion))),
              c.agrees)
        << "year \"" << c.photoYear << "\" criterion \"" << c.criterion << '"';
  }
}

TEST(DateAgreesTest, APhotoWithoutDateLineAgreesWithNoCriterionOfThePanel) {
  const PhotoDate none = CutPhotoDate(MakeList({}));
  // Starts at 1 because row 0 has no switch on, a case the switch table above already covers.
  for (int row = 1; row < 8; ++row) {
    EXPECT_FALSE(DateAgrees(none, Criteria((row & 1) != 0, (row & 2) != 0, (row & 4) != 0)))
        << "row " << row;
  }
}

TEST(StatusLineTest, WritesDayMonthYearAndALineBreak) {
  // The fields are written as they were cut, so the day keeps its leading zero.
  EXPECT_EQ(StatusLine(kSeptember5), "05 septembre 2009\r\n");
  EXPECT_EQ(StatusLine(PhotoDate{"2009", "00", "05"}), "05 00 2009\r\n");
  // Empty fields still get their separators, which leaves two spaces before the line break.
  EXPECT_EQ(StatusLine(PhotoDate{}), "  \r\n");
}

}  // namespace
}  // namespace ordalis
