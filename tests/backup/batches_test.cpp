// The hand-over of work in batches between two threads: where a batch ends,
// that batches are placed whole, one at a time and in order, that the maker
// of the items waits for room while the next batch is full, so that at most
// two exist at once, and for a batch that holds the device, and that an
// exception on the batches' thread ends it without holding the maker.
#include "backup/batches.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ordalis {
namespace {

using namespace std::chrono_literals;

constexpr auto kNever = std::chrono::hours(1);

// An item made and added as the save's writer does: once there is room for it.
void Put(Batches<int>& batches, int item, std::int64_t bytes) {
  ASSERT_TRUE(batches.Begin());
  batches.Add(item, bytes);
}

void TakeNothing(int&) {}

struct EndCase {
  const char* name;
  std::int64_t bytes;  // bound
  std::size_t items;   // bound
  std::vector<std::int64_t> added;  // each item's bytes
  std::vector<std::vector<int>> placed;
};

// No batch here ends by its age: the batches seen are those the bounds make,
// whatever the two threads' pace.
const EndCase kEnds[] = {
    {"AtItsItems", 1'000, 2, {1, 1, 1, 1, 1}, {{0, 1}, {2, 3}, {4}}},
    {"AtItsBytes", 10, 100, {4, 4, 4, 4, 4}, {{0, 1, 2}, {3, 4}}},
    {"AtAnItemLargerThanTheBound", 10, 100, {1, 50, 1, 1}, {{0, 1}, {2, 3}}},
    {"AtTheEnd", 1'000, 100, {1, 1, 1}, {{0, 1, 2}}},
    {"NeverEmpty", 1'000, 100, {}, {}},
};

class BatchesEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(BatchesEnd, WhereTheBoundsSayAndPlacesEachItemOnceInOrder) {
  const EndCase& c = GetParam();
  std::vector<std::vector<int>> placed;
  std::atomic<bool> placing{false};
  std::atomic<bool> overlapped{false};
  {
    Batches<int> batches({c.bytes, c.items, kNever}, TakeNothing, [&](std::vector<int>& batch) {
      if (placing.exchange(true)) overlapped = true;
      std::this_thread::sleep_for(1ms);  // room for a second placing to show
      placed.push_back(batch);
      placing = false;
    });
    for (std::size_t k = 0; k < c.added.size(); ++k) Put(batches, static_cast<int>(k), c.added[k]);
    batches.Finish();
    batches.Finish();
    EXPECT_EQ(placed, c.placed);
  }
  EXPECT_FALSE(overlapped) << "two batches placed at once";
}

INSTANTIATE_TEST_SUITE_P(Batches, BatchesEnd, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A batch whose first item has waited long enough is placed without any more
// coming, and without Finish.
TEST(Batches, EndOnTheirOwnOnceTheirFirstItemHasWaited) {
  std::atomic<int> placed{0};
  Batches<int> batches({1'000, 100, 20ms}, TakeNothing, [&](std::vector<int>& batch) {
    placed.fetch_add(static_cast<int>(batch.size()));
  });
  Put(batches, 7, 1);
  Put(batches, 8, 1);
  test::Eventually([&] { return placed >= 2; });
  EXPECT_EQ(placed, 2);
}

// The wait is counted from the batch's first item, not its last: items that
// keep coming, each soon after the one before, do not hold the batch back.
TEST(Batches, EndOnTheirOwnEvenWhileItemsKeepComing) {
  std::atomic<int> placed{0};
  Batches<int> batches({1'000'000, 1'000'000, 50ms}, TakeNothing, [&](std::vector<int>& batch) {
    placed.fetch_add(static_cast<int>(batch.size()));
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int added = 0;
  while (placed == 0 && std::chrono::steady_clock::now() < deadline) {
    Put(batches, added++, 1);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GT(placed, 0) << "items coming every 5 ms held the batch for 10 s";
}

// The wait is also counted from the placing of the batch before: an item that
// comes once a batch's age has passed since then is placed at once, so that a
// figure moved by the batches moves about every age even when each item is
// slow to come.
TEST(Batches, EndOnTheirOwnOnceTheBatchBeforeWasPlacedLongEnoughAgo) {
  using namespace std::chrono;
  std::atomic<int> placed{0};
  Batches<int> batches({10, 1'000, 2s}, TakeNothing, [&](std::vector<int>& batch) {
    placed.fetch_add(static_cast<int>(batch.size()));
  });
  Put(batches, 0, 10);  // ends at once by its bytes
  ASSERT_TRUE(test::Eventually([&] { return placed == 1; }));
  std::this_thread::sleep_for(2100ms);
  Put(batches, 1, 1);
  EXPECT_TRUE(test::Eventually([&] { return placed == 2; }, 1s)) << "the second item waited an age of its own";
}

// While a batch is placed, the maker fills the next one and then waits for
// room: never more than two batches' items exist at once.
TEST(Batches, TheMakerWaitsForRoomWhileTheNextBatchIsFull) {
  std::atomic<bool> release{false};
  std::atomic<int> added{0};
  std::atomic<int> placedItems{0};
  std::atomic<int> mostWaiting{0};
  {
    Batches<int> batches({1'000, 3, kNever}, TakeNothing, [&](std::vector<int>& batch) {
      test::Eventually([&] { return release.load(); });
      placedItems += static_cast<int>(batch.size());
    });
    std::thread adder([&] {
      for (int k = 0; k < 20; ++k) {
        Put(batches, k, 1);
        ++added;
        mostWaiting = std::max(mostWaiting.load(), added - placedItems);
      }
    });
    // The first batch is being placed, the second filled: the adder stops there.
    test::Eventually([&] { return added >= 6; });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(added, 6);
    release = true;
    adder.join();
  }
  EXPECT_EQ(placedItems, 20) << "the destructor places what is left";
  EXPECT_LE(mostWaiting, 6);
}

// A bound lowered while a batch fills ends it at the new bound.
TEST(Batches, ALoweredByteBoundEndsTheBatchFillingNow) {
  std::vector<std::size_t> sizes;
  Batches<int> batches({100, 100, kNever}, TakeNothing, [&](std::vector<int>& batch) { sizes.push_back(batch.size()); });
  Put(batches, 0, 5);
  Put(batches, 1, 5);
  batches.SetBytes(10);
  Put(batches, 2, 5);
  batches.Finish();
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 1}));
}

// Each item is taken, in order, before its batch is placed; a batch that holds
// the device first takes every item waiting, into the next batch, and the
// maker begins nothing until the device is released.
TEST(Batches, ABatchHoldingTheDeviceTakesWhatWaitsAndTheMakerWaitsForIt) {
  std::vector<int> taken;
  std::vector<int> takenAtHold;
  std::vector<std::vector<int>> placed;
  std::atomic<int> added{0};
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  Batches<int>* self = nullptr;
  Batches<int> batches({1'000, 2, kNever}, [&](int& item) { taken.push_back(item); },
                       [&](std::vector<int>& batch) {
                         if (batch.front() == 0) {
                           test::Eventually([&] { return added >= 3; });  // the next item waits
                           self->Hold();
                           takenAtHold = taken;
                           holding = true;
                           test::Eventually([&] { return release.load(); });
                           holding = false;
                           self->Release();
                         }
                         placed.push_back(batch);
                       });
  self = &batches;
  for (int k = 0; k < 3; ++k) {
    Put(batches, k, 1);
    ++added;
  }
  ASSERT_TRUE(test::Eventually([&] { return holding.load(); }));
  std::atomic<bool> begun{false};
  std::thread maker([&] {
    begun = batches.Begin();
    EXPECT_FALSE(holding) << "an item begun while a batch holds the device";
    batches.Add(3, 1);
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(begun);
  release = true;
  maker.join();
  batches.Finish();
  EXPECT_EQ(takenAtHold, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(placed, (std::vector<std::vector<int>>{{0, 1}, {2, 3}}));
}

// A batch may ask for the next by a time: it is placed by then, empty when no
// item came, and the bounds rule again after it.
TEST(Batches, ABatchAskedForByATimeIsPlacedByThenEvenEmpty) {
  std::vector<std::size_t> sizes;
  std::atomic<int> placings{0};
  Batches<int>* self = nullptr;
  Batches<int> batches({1'000, 100, kNever}, TakeNothing, [&](std::vector<int>& batch) {
    sizes.push_back(batch.size());
    if (placings == 0) self->PlaceBy(std::chrono::steady_clock::now() + 20ms);
    ++placings;
  });
  self = &batches;
  Put(batches, 0, 1'000);  // ends at once by its bytes
  ASSERT_TRUE(test::Eventually([&] { return placings == 2; })) << "no batch came by the time asked";
  Put(batches, 1, 1);
  Put(batches, 2, 1);
  batches.Finish();
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 0, 2}));
}

// Items that came while a batch was placed, when the time it asked for has
// passed and Finish is called, are still placed: a thread that ended there
// left them waiting and Finish waited for ever.
TEST(Batches, ItemsWaitingWhenADueBatchMeetsFinishAreStillPlaced) {
  auto* placed = new std::vector<std::vector<int>>;  // kept, with the batches, should Finish never return
  std::atomic<bool> go{false};
  Batches<int>* self = nullptr;
  auto* batches = new Batches<int>({1'000, 2, kNever}, TakeNothing, [&, placed](std::vector<int>& batch) {
    if (placed->empty()) {
      self->PlaceBy(std::chrono::steady_clock::now());
      while (!go) std::this_thread::sleep_for(1ms);
    }
    placed->push_back(batch);
  });
  self = batches;
  for (int k = 0; k < 4; ++k) Put(*batches, k, 1);  // 0 and 1 end the first batch; 2 and 3 wait
  std::atomic<bool> finished{false};
  std::thread([batches, &finished] {
    batches->Finish();
    finished = true;
  }).detach();
  // The maker's next turn is refused once Finish has begun: 2 and 3 fill the room.
  EXPECT_FALSE(batches->Begin());
  go = true;
  ASSERT_TRUE(test::Eventually([&] { return finished.load(); })) << "Finish never returned";
  std::erase_if(*placed, [](const std::vector<int>& batch) { return batch.empty(); });
  EXPECT_EQ(*placed, (std::vector<std::vector<int>>{{0, 1}, {2, 3}}));
  delete batches;
  delete placed;
}

// An exception in taking or placing ends the batches' thread: the maker is
// told no more will be taken, and neither it nor Finish waits for ever.
TEST(Batches, AnExceptionOnTheirThreadEndsItAndHoldsNoOne) {
  for (const bool inTaking : {true, false}) {
    SCOPED_TRACE(inTaking ? "in taking" : "in placing");
    std::atomic<int> placed{0};
    Batches<int> batches(
        {1'000, 1, kNever},
        [&](int& item) {
          if (inTaking && item == 1) throw std::runtime_error("taken");
        },
        [&](std::vector<int>& batch) {
          if (!inTaking && batch.front() == 1) throw std::runtime_error("placed");
          placed += static_cast<int>(batch.size());
        });
    bool refused = false;
    for (int k = 0; k < 20 && !refused; ++k) {
      refused = !batches.Begin();
      if (!refused) batches.Add(k, 1);
    }
    EXPECT_TRUE(refused) << "the maker was never told";
    batches.Finish();
    EXPECT_EQ(placed, 1);
  }
}

}  // namespace
}  // namespace ordalis
