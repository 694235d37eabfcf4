// The C interface with null sessions and stale batch handles: a clear 0 (or
// nothing), outputs untouched, never a crash.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "qzsett.h"

namespace {

// Calls every session-taking C function with a null session and expects 0. It checks that shared
// output variables keep their sentinel values, which means no function wrote through its out
// parameters. It also checks batch handles: disposing zeroes the caller's variable, and repeated,
// zero, null or stale handles are accepted without effect. A final test fills one shared batch and
// many short-lived ones from four threads. kUntouched is a non-null sentinel address that is only
// compared, never dereferenced.
char *const kUntouched = reinterpret_cast<char *>(0x1);

// Pairs a label for SCOPED_TRACE with a call whose int result is checked.
struct NullCase {
  const char *name;
  std::function<int()> call;
};

}  // namespace

TEST(HandleSafety, NullSessionGivesZeroAndTouchesNothing) {
  char *text = kUntouched;
  uint32_t n = 77;
  int i = 77;
  // Every lambda captures text, n and i by reference. If one case writes through an output, every
  // later check of that variable fails too.
  const std::vector<NullCase> cases = {
      {"GetErrorCode", [&] { return Sett_GetErrorCode(nullptr, &i); }},
      {"Disconnect", [&] { return Sett_Disconnect(nullptr); }},
      {"SetNotifyHandler", [&] { return Sett_SetNotifyHandler(nullptr, nullptr, nullptr); }},
      {"GetObj", [&] { return Sett_GetObj(nullptr, 5, 1, 0, 0, &text, &n, &text, &n); }},
      {"GetPubObj",
       [&] { return Sett_GetPubObj(nullptr, 1, 0, &n, &n, &text, &n, &text, &n, &n); }},
      {"GetAdminObj",
       [&] { return Sett_GetAdminObj(nullptr, 1, 0, &text, &n, &text, &n, &text, &n); }},
      {"CreateObj", [&] { return Sett_CreateObj(nullptr, 5, 0, "n", "d", &n); }},
      {"UpdateObj", [&] { return Sett_UpdateObj(nullptr, 5, 1, 0, "n", "d"); }},
      {"DeleteObj", [&] { return Sett_DeleteObj(nullptr, 5, 1, 0, "n"); }},
      {"CreatePubObj", [&] { return Sett_CreatePubObj(nullptr, 0, 1, 0, "n", "d", 0, &n); }},
      {"CreateAdminObj", [&] { return Sett_CreateAdminObj(nullptr, "u", "s", "d", &n); }},
      {"UpdateAdminObj", [&] { return Sett_UpdateAdminObj(nullptr, 1, "u", "s", "d"); }},
      {"LockObj", [&] { return Sett_LockObj(nullptr, 5, 1); }},
      {"UnlockObj", [&] { return Sett_UnlockObj(nullptr, 5, 1); }},
      {"IsObjLocked", [&] { return Sett_IsObjLocked(nullptr, 5, 1, &i); }},
      {"GetLockOwner", [&] { return Sett_GetLockOwner(nullptr, 5, 1, &text); }},
      {"EnumObjs", [&] { return Sett_EnumObjs(nullptr, 5, &text); }},
      {"EnumPubObjs", [&] { return Sett_EnumPubObjs(nullptr, 0, &text); }},
      {"EnumAdminObjs", [&] { return Sett_EnumAdminObjs(nullptr, &text); }},
      {"GetTableData", [&] { return Sett_GetTableData(nullptr, 5, 0, &text, &n); }},
      {"GetGenValue", [&] { return Sett_GetGenValue(nullptr, 5, "K", &n); }},
      {"GetDBServer", [&] { return Sett_GetDBServer(nullptr, &text); }},
      {"CommitUpdate",
       [&] {
         // A real batch is started so h is non-zero before the call. Only then does its reset to 0
         // show the batch was ended despite the null session.
         uint32_t h = static_cast<uint32_t>(Sett_StartUpdate());
         const int r = Sett_CommitUpdate(nullptr, &h);
         EXPECT_EQ(0u, h);  // the batch ends whatever the result
         return r;
       }},
      {"Export", [&] { return Sett_Export(nullptr, "x.xml"); }},
      {"Import", [&] { return Sett_Import(nullptr, "x.xml"); }},
      {"GetErrorInfo", [&] { return Sett_GetErrorInfo(nullptr, &text); }},
  };
  // SCOPED_TRACE attaches the case name to any failure inside this iteration.
  for (const NullCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, c.call());
    EXPECT_EQ(kUntouched, text);
    EXPECT_EQ(77u, n);
  }
  // i is checked once after all cases, since only GetErrorCode and IsObjLocked receive it.
  EXPECT_EQ(77, i);
  // Freeing a null pointer is expected to return without effect.
  Sett_FreeMem(nullptr);
}

TEST(HandleSafety, BatchHandlesEndOnceAndStaleOnesDoNothing) {
  uint32_t a = static_cast<uint32_t>(Sett_StartUpdate());
  uint32_t b = static_cast<uint32_t>(Sett_StartUpdate());
  // Zero is the "no batch" value, so a real handle must differ from it.
  ASSERT_NE(0u, a);
  ASSERT_NE(0u, b);
  EXPECT_NE(a, b);
  Sett_AddToUpdateInt(a, 5, "K", 1, 2, 0);
  Sett_AddToUpdateStr(a, 5, "S", "x", "y", 0);
  // Batch handles are plain numbers, so the later handling of a stale one is exercised without any
  // session.
  Sett_AddToUpdateInt(0, 5, "K", 1, 2, 0);  // no batch: nothing happens

  const uint32_t stale = a;
  // Disposing zeroes the variable passed in. A second dispose through the same variable then
  // passes 0, which the next call shows is accepted.
  Sett_DisposeUpdate(&a);
  EXPECT_EQ(0u, a);
  Sett_DisposeUpdate(&a);  // a second dispose with the same variable does nothing
  // again holds the already-ended handle's number. Disposing through it must still leave the
  // variable zeroed.
  uint32_t again = stale;
  Sett_AddToUpdateInt(stale, 5, "K", 1, 2, 0);
  Sett_DisposeUpdate(&again);
  EXPECT_EQ(0u, again);
  Sett_DisposeUpdate(nullptr);
  // b is still live here and is ended so the test leaves no open batch.
  Sett_DisposeUpdate(&b);
}

TEST(HandleSafety, BatchesFilledFromManyThreads) {
  const uint32_t shared = static_cast<uint32_t>(Sett_StartUpdate());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // shared is captured by value. Each of the four threads adds 200 entries to it, 800 in all,
    // while also opening, filling and ending its own batch each iteration.
    threads.emplace_back([shared] {
      for (int i = 0; i < 200; ++i) {
        Sett_AddToUpdateInt(shared, 5, "K", 0, static_cast<uint32_t>(i), 0);
        uint32_t own = static_cast<uint32_t>(Sett_StartUpdate());
        Sett_AddToUpdateStr(own, 5, "S", "a", "b", 1);
        Sett_DisposeUpdate(&own);
      }
    });
  }
  for (auto &t : threads) t.join();
  // Disposed through a copy because shared is const and the call writes 0 back.
  uint32_t h = shared;
  Sett_DisposeUpdate(&h);
  EXPECT_EQ(0u, h);
}
