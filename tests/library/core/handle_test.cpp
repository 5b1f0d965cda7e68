// The handle manager: handle values, check ids, slots, delete and delete-all, resizing and the
// asynchronous-load bookkeeping.
#include "library/core/handle.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

// Type numbers that no module of the library registers.
constexpr int kType = 25;
// Registered only by the tests that call Register for it; elsewhere it has no table, so every call
// on it must fail, and TearDown wipes it like kType.
constexpr int kOtherType = 26;

// The common head comes first so the pointer from HandleGetRecordNoLock can be cast to TestRecord;
// sizeof(TestRecord) is the record size passed at registration, and payload lets the filter and
// resize tests tell records apart.
struct TestRecord {
  HANDLE_COMMON_HEAD head;
  int payload;
};

// Callbacks shared by the tests; each test sets what it needs.
struct Callbacks {
  // These are static inline members and outlive each test, which is why SetUp calls Reset before
  // registering the type.
  static inline int creates = 0;
  static inline int deletes = 0;
  static inline std::set<int> keepForGood;  // handles whose delete callback always keeps the record
  // Counts how often Delete returned 1 for a handle in keepForGood, across all passes until the
  // next Reset.
  static inline int keptOffers = 0;
  // One (handle, data) pair per Finished call, in call order.
  static inline std::vector<std::pair<int, void*>> finished;

  static void Reset() {
    creates = 0;
    deletes = 0;
    keepForGood.clear();
    keptOffers = 0;
    finished.clear();
  }
  static int Create(HANDLE_COMMON_HEAD*) {
    ++creates;
    return 0;
  }
  // The return value is the keep decision: 1 leaves the record alive (see
  // DeleteCallbackThatKeepsTheRecordLeavesItAlive), 0 lets the manager free it.
  static int Delete(HANDLE_COMMON_HEAD* record) {
    ++deletes;
    if (keepForGood.count(record->handle)) {
      // Give up keeping after many offers, so that a pass that circles shows up as a failure, not a hang.
      return ++keptOffers > 1000 ? 0 : 1;
    }
    return 0;
  }
  static void Finished(int handle, void* data) { finished.emplace_back(handle, data); }
};

class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Callbacks::Reset();
    Register(kType, 1000, u"Test");
  }
  // HandleTypeTerminate keeps the next check id (see TerminateKeepsTheNextCheckId), so without
  // overwriting the tables the next test would not get check ids from 1; terminating kOtherType
  // when it was never registered just returns -1.
  void TearDown() override {
    HandleTypeTerminate(kType);
    HandleTypeTerminate(kOtherType);
    // A fresh table for the next test, check ids included.
    HandleTypeTables[kType] = HANDLE_TYPE_TABLE{};
    HandleTypeTables[kOtherType] = HANDLE_TYPE_TABLE{};
  }
  // Both callbacks are the shared Callbacks ones; the ASSERT stops only this helper on failure,
  // not the calling test.
  static void Register(int type, int maxCount, const char16_t* name) {
    ASSERT_EQ(0, HandleTypeInitialize(type, sizeof(TestRecord), maxCount, Callbacks::Create, Callbacks::Delete,
                                      nullptr, name));
  }
  // Reads the global table directly so tests can check liveCount, slot bounds and the live list
  // without an accessor.
  static const HANDLE_TYPE_TABLE& Table(int type = kType) { return HandleTypeTables[type]; }
};

// A handle packs slot into bits 0 to 17, check id from bit 18 and type from bit 26; for i = 1 that
// is (2 << 18) | (25 << 26) | 1 = 1678245889.
TEST_F(HandleTest, FirstHandlesTakeSlotsInOrderWithCheckIdsFromOne) {
  for (int i = 0; i < 3; ++i) {
    int handle = HandleNew(kType, 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(i, HandleSlotOf(handle));
    EXPECT_EQ(i + 1, HandleCheckIdOf(handle));
    EXPECT_EQ(kType, HandleTypeOf(handle));
    EXPECT_EQ(((i + 1) << 18) | (kType << 26) | i, handle);
    HANDLE_COMMON_HEAD* record = HandleGetRecordNoLock(handle);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(handle, record->handle);
    EXPECT_EQ(static_cast<int>(sizeof(TestRecord)), record->recordSize);
    // A queueIndex of -1 marks a new record with no queue item;
    // LoadEndCallsTheFinishedCallbackOrDeletes shows HandleASyncLoadBegin setting it.
    EXPECT_EQ(-1, record->queueIndex);
  }
  EXPECT_EQ(3, Callbacks::creates);
  EXPECT_EQ(3, Table().liveCount);
}

// Deleting each handle before the next new one keeps one record live at a time while the table's
// check id sequence runs through 256 values.
TEST_F(HandleTest, CheckIdsWrapFrom254ToZeroAndNeverGive255) {
  std::vector<int> ids;
  for (int i = 1; i <= 256; ++i) {
    int handle = HandleNew(kType, 0);
    ASSERT_GE(handle, 0);
    ids.push_back(HandleCheckIdOf(handle));
    ASSERT_EQ(0, HandleDelete(handle));
  }
  EXPECT_EQ(1, ids[0]);
  EXPECT_EQ(254, ids[253]);
  // The 255th handle gets 0, not 255, and the 256th starts over at 1.
  EXPECT_EQ(0, ids[254]);
  EXPECT_EQ(1, ids[255]);
  for (int id : ids) EXPECT_NE(255, id);
}

// The new handle takes the freed slot with the next check id, so the old value differs only in its
// check id and every call with it must return -1 or null.
TEST_F(HandleTest, StaleHandleFailsAfterItsSlotIsReused) {
  int oldHandle = HandleNew(kType, 0);
  ASSERT_EQ(0, HandleDelete(oldHandle));
  int newHandle = HandleNew(kType, 0);
  ASSERT_EQ(HandleSlotOf(oldHandle), HandleSlotOf(newHandle));
  EXPECT_NE(oldHandle, newHandle);

  EXPECT_EQ(nullptr, HandleGetRecordNoLock(oldHandle));
  EXPECT_EQ(-1, HandleDelete(oldHandle));
  EXPECT_EQ(-1, HandleIsASyncLoading(oldHandle));
  EXPECT_EQ(-1, HandleWaitASyncLoad(oldHandle));
  EXPECT_EQ(-1, HandleASyncLoadBegin(oldHandle, 0));
  EXPECT_EQ(-1, HandleASyncLoadEnd(oldHandle));
  EXPECT_EQ(-1, HandleResizeRecord(oldHandle, 200));
  int flag = 0;
  EXPECT_EQ(-1, HandleSetLostFlag(oldHandle, &flag));
  // The new handle was left alone by all of that.
  EXPECT_NE(nullptr, HandleGetRecordNoLock(newHandle));
  EXPECT_EQ(1, Table().liveCount);
}

TEST_F(HandleTest, InvalidHandlesTouchNothing) {
  int live = HandleNew(kType, 0);
  // Each entry fails a different check: a negative value, a type with no table, a slot equal to
  // the maximum count (slots run 0 to 999), the largest 18-bit slot, and the live slot with check
  // id 2 where the record holds 1.
  const int invalid[] = {
      -1,
      -5,
      (1 << 18) | (kOtherType << 26) | 0,     // a type without a table
      (1 << 18) | (kType << 26) | 1000,       // slot at the maximum
      (1 << 18) | (kType << 26) | 0x3FFFF,    // slot far beyond
      (2 << 18) | (kType << 26) | HandleSlotOf(live),  // wrong check id
  };
  for (int handle : invalid) {
    EXPECT_EQ(nullptr, HandleGetRecordNoLock(handle)) << handle;
    EXPECT_EQ(-1, HandleDelete(handle)) << handle;
    EXPECT_EQ(-1, HandleIsASyncLoading(handle)) << handle;
  }
  // No delete callback ran and the live record stayed, so a rejected handle never reaches a
  // record.
  EXPECT_EQ(0, Callbacks::deletes);
  EXPECT_EQ(1, Table().liveCount);
  EXPECT_EQ(-1, HandleNew(kOtherType, 0));
  EXPECT_EQ(-1, HandleDeleteAllOfType(kOtherType));
  EXPECT_EQ(-1, HandleTypeTerminate(kOtherType));
}

TEST_F(HandleTest, RegistrationIsRefusedTwiceAndForRecordsWithoutHead) {
  // Refused in turn: a second registration of kType, a record size of 4 that cannot hold the
  // common head, and a maximum above 0x40000, the number of slots an 18-bit field can address.
  EXPECT_EQ(-1, HandleTypeInitialize(kType, sizeof(TestRecord), 10, nullptr, nullptr, nullptr, u"Again"));
  EXPECT_EQ(-1, HandleTypeInitialize(kOtherType, 4, 10, nullptr, nullptr, nullptr, u"Small"));
  EXPECT_EQ(-1, HandleTypeInitialize(kOtherType, sizeof(TestRecord), 0x40001, nullptr, nullptr, nullptr, u"Big"));
  // None of the refused calls left kOtherType set up.
  EXPECT_EQ(0, Table(kOtherType).initialised);
}

TEST_F(HandleTest, FullTableRefusesWithTheLimitMessage) {
  // The log message shows the limit for this type as 100, which the loop then fills exactly.
  Register(kOtherType, HANDLE_MAX_MOVIE, u"Movie");
  for (int i = 0; i < 100; ++i) ASSERT_GE(HandleNew(kOtherType, 0), 0);
  // Only text appended after this point is searched, so an older identical message cannot satisfy
  // the check.
  size_t logBefore = ReadLogText().size();
  EXPECT_EQ(-1, HandleNew(kOtherType, 0));
  EXPECT_NE(std::string::npos, ReadLogText().substr(logBefore).find(
                                   "Movieハンドルの数が限界数( 100 )に達していて新たなハンドルを作成できません"));
  EXPECT_EQ(100, Table(kOtherType).liveCount);
}

// The third argument asks for an exact handle value, here check id 77 in slot 40; it is honoured
// when that slot is free.
TEST_F(HandleTest, RequestedHandleValueIsReusedWhenItsSlotIsFree) {
  int a = HandleNew(kType, 0);
  int wanted = (77 << 18) | (kType << 26) | 40;
  EXPECT_EQ(wanted, HandleNew(kType, 0, wanted));
  // Only slots 0 and 40 are used, yet highestUsedSlot jumps to 40.
  EXPECT_EQ(40, Table().highestUsedSlot);

  // The slot is taken now: another slot is chosen, but the requested check id is kept.
  int again = HandleNew(kType, 0, wanted);
  EXPECT_NE(wanted, again);
  EXPECT_EQ(77, HandleCheckIdOf(again));
  EXPECT_EQ(41, HandleSlotOf(again));
  (void)a;
}

// A requested value with a slot outside 0 to 999, another type's bits or a negative sign is
// ignored as if no value had been passed, so check id 9 must never appear.
TEST_F(HandleTest, RequestedHandleValueIsCheckedAgainstItsSlotAndType) {
  struct Case {
    const char* what;
    int requested;
  };
  const Case cases[] = {
      {"slot beyond the maximum", (9 << 18) | (kType << 26) | 5000},
      {"slot at the maximum", (9 << 18) | (kType << 26) | 1000},
      {"another type", (9 << 18) | (kOtherType << 26) | 3},
      {"negative", -7},
  };
  for (const Case& c : cases) {
    int handle = HandleNew(kType, 0, c.requested);
    ASSERT_GE(handle, 0) << c.what;
    EXPECT_LT(HandleSlotOf(handle), 1000) << c.what;
    // Treated as no request: the table's own check id sequence continues.
    EXPECT_NE(9, HandleCheckIdOf(handle)) << c.what;
    EXPECT_NE(nullptr, HandleGetRecordNoLock(handle)) << c.what;
  }
}

// highestUsedSlot only falls when the highest slot itself is freed, and then it walks down past
// empty slots; lowestUsedSlot moves up the same way, and an empty table resets both to 0 and links
// head straight to tail.
TEST_F(HandleTest, SlotBoundsFollowDeletes) {
  std::vector<int> handles;
  for (int i = 0; i < 5; ++i) handles.push_back(HandleNew(kType, 0));
  ASSERT_EQ(0, HandleDelete(handles[3]));
  EXPECT_EQ(4, Table().highestUsedSlot);
  ASSERT_EQ(0, HandleDelete(handles[4]));
  EXPECT_EQ(2, Table().highestUsedSlot);  // walks past the empty slot 3
  ASSERT_EQ(0, HandleDelete(handles[0]));
  ASSERT_EQ(0, HandleDelete(handles[1]));
  EXPECT_EQ(2, Table().lowestUsedSlot);
  EXPECT_EQ(2, Table().highestUsedSlot);
  ASSERT_EQ(0, HandleDelete(handles[2]));
  EXPECT_EQ(0, Table().lowestUsedSlot);
  EXPECT_EQ(0, Table().highestUsedSlot);
  EXPECT_EQ(0, Table().liveCount);
  EXPECT_EQ(Table().listHead.next, &HandleTypeTables[kType].listTail);
}

// A four-slot table shows the order of choice: after the highest used slot, else the slot before
// the lowest, else a scan from slot 0.
TEST_F(HandleTest, SlotChoiceAfterTheHighestThenBeforeTheLowestThenFromZero) {
  Register(kOtherType, 4, u"Small");
  std::vector<int> h;
  for (int i = 0; i < 4; ++i) h.push_back(HandleNew(kOtherType, 0));
  // Slots 0 and 1 are free now; the highest used slot, 3, is the last one, so no slot follows it.
  ASSERT_EQ(0, HandleDelete(h[0]));
  ASSERT_EQ(0, HandleDelete(h[1]));
  // Highest is 3 (the last slot), lowest 2: the slot before the lowest.
  int next = HandleNew(kOtherType, 0);
  EXPECT_EQ(1, HandleSlotOf(next));
  // Lowest is 1 now; the slot before it would be 0, which this rule never takes: the scan from 0 does.
  int last = HandleNew(kOtherType, 0);
  EXPECT_EQ(0, HandleSlotOf(last));
  EXPECT_EQ(-1, HandleNew(kOtherType, 0));
}

// HandleSetLostFlag stores a pointer to an int that HandleDelete later sets to -1.
TEST_F(HandleTest, DeleteWritesTheLostFlagAndUnlinks) {
  int a = HandleNew(kType, 0);
  int b = HandleNew(kType, 0);
  int lost = 0;
  ASSERT_EQ(0, HandleSetLostFlag(a, &lost));
  // The live list runs newest first.
  EXPECT_EQ(b, Table().listHead.next->handle);
  EXPECT_EQ(a, Table().listHead.next->next->handle);
  ASSERT_EQ(0, HandleDelete(a));
  EXPECT_EQ(-1, lost);
  EXPECT_EQ(b, Table().listHead.next->handle);
  EXPECT_EQ(&HandleTypeTables[kType].listTail, Table().listHead.next->next);
  EXPECT_EQ(1, Callbacks::deletes);
}

// HandleDelete still returns 0 when the delete callback keeps the record.
TEST_F(HandleTest, DeleteCallbackThatKeepsTheRecordLeavesItAlive) {
  int a = HandleNew(kType, 0);
  Callbacks::keepForGood.insert(a);
  EXPECT_EQ(0, HandleDelete(a));
  EXPECT_NE(nullptr, HandleGetRecordNoLock(a));
  // Clearing lets TearDown's terminate free the record at its first offer.
  Callbacks::keepForGood.clear();
}

TEST_F(HandleTest, DeleteAllWithFilterLeavesExactlyTheFilteredRecords) {
  std::vector<int> handles;
  for (int i = 0; i < 10; ++i) {
    int handle = HandleNew(kType, 0);
    reinterpret_cast<TestRecord*>(HandleGetRecordNoLock(handle))->payload = i;
    handles.push_back(handle);
  }
  // The filter's 1 keeps a record: payloads 0, 3, 6 and 9 stay, which is the live count of 4
  // below.
  ASSERT_EQ(0, HandleDeleteAllOfType(kType, [](HANDLE_COMMON_HEAD* record) {
              return reinterpret_cast<TestRecord*>(record)->payload % 3 == 0 ? 1 : 0;
            }));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(i % 3 == 0, HandleGetRecordNoLock(handles[i]) != nullptr) << i;
  }
  EXPECT_EQ(4, Table().liveCount);
}

// Two of six records are kept by the delete callback; the assertions show each kept record offered
// once per pass and the other four freed.
TEST_F(HandleTest, DeleteAllEndsWhenACallbackKeepsARecord) {
  std::vector<int> handles;
  for (int i = 0; i < 6; ++i) handles.push_back(HandleNew(kType, 0));
  Callbacks::keepForGood = {handles[1], handles[4]};
  ASSERT_EQ(0, HandleDeleteAllOfType(kType));
  // Each kept record was offered once in the pass, and the others are gone.
  EXPECT_EQ(2, Callbacks::keptOffers);
  EXPECT_EQ(2, Table().liveCount);
  EXPECT_NE(nullptr, HandleGetRecordNoLock(handles[1]));
  EXPECT_NE(nullptr, HandleGetRecordNoLock(handles[4]));
  // A later pass offers them again (once each).
  ASSERT_EQ(0, HandleDeleteAllOfType(kType));
  EXPECT_EQ(4, Callbacks::keptOffers);
  Callbacks::keepForGood.clear();
}

// Terminate runs the delete callback for each of the three live records and clears initialised,
// but three check ids were used, so the record after re-registration gets 4.
TEST_F(HandleTest, TerminateKeepsTheNextCheckId) {
  for (int i = 0; i < 3; ++i) HandleNew(kType, 0);
  ASSERT_EQ(0, HandleTypeTerminate(kType));
  EXPECT_EQ(3, Callbacks::deletes);
  EXPECT_EQ(0, Table().initialised);
  Register(kType, 1000, u"Test");
  EXPECT_EQ(4, HandleCheckIdOf(HandleNew(kType, 0)));
}

TEST_F(HandleTest, ResizeMovesTheRecordAndKeepsTheListWhole) {
  int a = HandleNew(kType, 0);
  int b = HandleNew(kType, 0);
  int c = HandleNew(kType, 0);
  reinterpret_cast<TestRecord*>(HandleGetRecordNoLock(b))->payload = 1234;
  EXPECT_EQ(0, HandleResizeRecord(b, sizeof(TestRecord)));  // same size: nothing to do
  // Growing to 1 MiB moves the record; the payload must come along, recordSize must be updated,
  // and the list node's data pointer must point at the new head.
  ASSERT_EQ(0, HandleResizeRecord(b, 1 << 20));
  auto* moved = reinterpret_cast<TestRecord*>(HandleGetRecordNoLock(b));
  ASSERT_NE(nullptr, moved);
  EXPECT_EQ(1234, moved->payload);
  EXPECT_EQ(1 << 20, moved->head.recordSize);
  EXPECT_EQ(&moved->head, moved->head.listNode.data);
  // Walk the list both ways.
  std::vector<int> forward;
  for (HANDLE_LIST_NODE* n = Table().listHead.next; n != &HandleTypeTables[kType].listTail; n = n->next) {
    forward.push_back(n->handle);
  }
  EXPECT_EQ((std::vector<int>{c, b, a}), forward);
  std::vector<int> backward;
  for (HANDLE_LIST_NODE* n = Table().listTail.prev; n != &HandleTypeTables[kType].listHead; n = n->prev) {
    backward.push_back(n->handle);
  }
  EXPECT_EQ((std::vector<int>{a, b, c}), backward);
  EXPECT_EQ(-1, HandleResizeRecord(b, 8));  // would cut into the common head
}

TEST_F(HandleTest, LoadEndCallsTheFinishedCallbackOrDeletes) {
  // A second argument of 1 starts the record with one pending load, so HandleIsASyncLoading
  // reports 1 at once.
  int a = HandleNew(kType, 1);
  int b = HandleNew(kType, 1);
  EXPECT_EQ(1, HandleIsASyncLoading(a));
  HANDLE_COMMON_HEAD* ra = HandleGetRecordNoLock(a);
  ra->loadFinishedCallback = Callbacks::Finished;
  ra->callbackData = &Callbacks::finished;
  // Begin stores the queue index and adds a pending load: 1 + 1 = 2, so two Ends are needed.
  ASSERT_EQ(0, HandleASyncLoadBegin(a, 17));
  EXPECT_EQ(17, ra->queueIndex);
  EXPECT_EQ(2, ra->pendingLoads);
  // The first End leaves one load pending, so the finished callback must not run yet.
  ASSERT_EQ(0, HandleASyncLoadEnd(a));
  EXPECT_TRUE(Callbacks::finished.empty());
  // The second End brings pendingLoads to 0 and calls loadFinishedCallback with the handle and
  // callbackData.
  ASSERT_EQ(0, HandleASyncLoadEnd(a));
  ASSERT_EQ(1u, Callbacks::finished.size());
  EXPECT_EQ(a, Callbacks::finished[0].first);
  EXPECT_EQ(&Callbacks::finished, Callbacks::finished[0].second);
  EXPECT_EQ(0, HandleIsASyncLoading(a));
  EXPECT_EQ(-1, HandleASyncLoadEnd(a));  // nothing pending any more
  EXPECT_EQ(0, HandleWaitASyncLoad(a));

  // With deleteRequested set, the End that finishes the last load deletes the handle itself.
  HandleGetRecordNoLock(b)->deleteRequested = 1;
  ASSERT_EQ(0, HandleASyncLoadEnd(b));
  EXPECT_EQ(nullptr, HandleGetRecordNoLock(b));
}

// A wait or delete that sleeps outside the lock must not touch the record when it was deleted meanwhile.
TEST_F(HandleTest, WaitersRevalidateAfterTheLoadDeletedTheHandle) {
  // Each pass blocks a thread in HandleDelete or HandleWaitASyncLoad on a pending load, then lets
  // the load's End delete the handle; the waiter must wake, find the handle gone and return -1.
  for (bool viaDelete : {true, false}) {
    int handle = HandleNew(kType, 1);  // pending load, no queue item: the waiter must wait
    // Reset per pass so the count below covers only this pass.
    Callbacks::deletes = 0;
    std::atomic<int> result{99};
    std::thread waiter([&] { result = viaDelete ? HandleDelete(handle) : HandleWaitASyncLoad(handle); });
    // The sleep gives the waiter time to block; a result still at 99 afterwards shows it is
    // waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(99, result.load());
    HandleGetRecordNoLock(handle)->deleteRequested = 1;
    ASSERT_EQ(0, HandleASyncLoadEnd(handle));  // the load's end deletes the handle
    waiter.join();
    EXPECT_EQ(-1, result.load()) << (viaDelete ? "HandleDelete" : "HandleWaitASyncLoad");
    // A second delete from the waiter would raise this to 2.
    EXPECT_EQ(1, Callbacks::deletes);  // only the load's end deleted it
    EXPECT_EQ(nullptr, HandleGetRecordNoLock(handle));
  }
}

// HandleDelete on a handle with a pending load blocks until HandleASyncLoadEnd, then deletes it
// and returns 0.
TEST_F(HandleTest, DeleteWaitsForARunningLoad) {
  int handle = HandleNew(kType, 1);
  std::atomic<bool> deleted{false};
  std::thread deleter([&] {
    EXPECT_EQ(0, HandleDelete(handle));
    deleted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(deleted.load());
  ASSERT_EQ(0, HandleASyncLoadEnd(handle));
  deleter.join();
  EXPECT_TRUE(deleted.load());
  EXPECT_EQ(nullptr, HandleGetRecordNoLock(handle));
}

// Initialize marks both end nodes with handle -1 and null outer links; Add inserts right after
// head, so the newest node comes first.
TEST(HandleListTest, AddAndRemove) {
  HANDLE_LIST_NODE head, tail, a, b;
  HandleListInitialize(&head, &tail);
  EXPECT_EQ(-1, head.handle);
  EXPECT_EQ(-1, tail.handle);
  EXPECT_EQ(nullptr, head.prev);
  EXPECT_EQ(nullptr, tail.next);
  HandleListAdd(&head, &a, 5, &a);
  HandleListAdd(&head, &b, 6, &b);
  EXPECT_EQ(&b, head.next);
  EXPECT_EQ(&a, b.next);
  EXPECT_EQ(&tail, a.next);
  HandleListRemove(&b);
  EXPECT_EQ(&a, head.next);
  EXPECT_EQ(&head, a.prev);
  // Removing a handle-list node nulls its links, unlike the pointer list below.
  EXPECT_EQ(nullptr, b.prev);
  EXPECT_EQ(nullptr, b.next);

  POINTER_LIST_NODE phead, ptail, p;
  PointerListInitialize(&phead, &ptail);
  PointerListAdd(&phead, &p, &p);
  EXPECT_EQ(&p, phead.next);
  EXPECT_EQ(&p, ptail.prev);
  PointerListRemove(&p);
  EXPECT_EQ(&ptail, phead.next);
  EXPECT_EQ(&phead, ptail.prev);
  // The removed node keeps its own links.
  EXPECT_EQ(&phead, p.prev);
  EXPECT_EQ(&ptail, p.next);
}

}  // namespace
