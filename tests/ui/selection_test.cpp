// The selection on its own: the paths in the order they were kept, a whole
// count however many, and a change told for every add and every emptying.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selection/selection.h"

namespace ordalis::test {
namespace {

TEST(Selection, KeepsThePathsInOrderAndTellsEveryChangeWithTheCount) {
  Selection selection;
  QSignalSpy changes(&selection, &Selection::changed);
  EXPECT_EQ(selection.Count(), 0);

  selection.Add("/photos/b.jpg");
  selection.Add("/photos/a.jpg");
  selection.Add("/photos/b.jpg");
  EXPECT_EQ(selection.Count(), 3);
  EXPECT_EQ(selection.Paths(), (std::vector<std::string>{"/photos/b.jpg", "/photos/a.jpg", "/photos/b.jpg"}));

  selection.Clear();
  EXPECT_EQ(selection.Count(), 0);
  EXPECT_TRUE(selection.Paths().empty());
  // Emptying an empty selection is still told, so that whoever follows it is right.
  selection.Clear();

  std::vector<int> told;
  for (const QList<QVariant>& change : changes) told.push_back(change.at(0).toInt());
  EXPECT_EQ(told, (std::vector<int>{1, 2, 3, 0, 0}));
}

// A signed 16-bit count would turn negative past 32,767 photos.
TEST(Selection, CountsPastWhatSixteenBitsHold) {
  Selection selection;
  for (int i = 0; i < 40'000; ++i) selection.Add("/p/" + std::to_string(i) + ".jpg");
  EXPECT_EQ(selection.Count(), 40'000);
  EXPECT_EQ(selection.Paths()[32'768], "/p/32768.jpg");
}

}  // namespace
}  // namespace ordalis::test
