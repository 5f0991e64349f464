// Mutexes: ownership between threads, and named mutexes between processes.
#include <windows.h>

#include <future>
#include <thread>

#include "machine_root.h"
#include "peer_process.h"

namespace {

using messagetest::PeerProcess;

class MutexTest : public testsupport::MachineRootTest {};

// Runs the peer's mutex command without hold, so it creates the mutex, tries to take it, closes
// it, prints one line and exits; the line is returned only after the peer is reaped, so its handle
// is gone before the next check.
std::string PeerCreates(const char* name) {
  PeerProcess peer({"mutex", name});
  std::string line = peer.ReadLine();
  peer.Wait();
  return line;
}

TEST_F(MutexTest, SecondCreateInTheProcessOpensTheSameMutex) {
  HANDLE first = CreateMutexW(nullptr, FALSE, L"VantorixTool");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  // Creating an existing name in the same process yields another handle to the same object and
  // sets ERROR_ALREADY_EXISTS.
  HANDLE second = CreateMutexW(nullptr, TRUE, L"VantorixTool");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // initialOwner is ignored for an existing mutex: nobody owns it.
  EXPECT_FALSE(ReleaseMutex(second));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, L"VantorixTool");
  EXPECT_NE(opened, nullptr);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, L"Other"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  for (HANDLE h : {first, second, opened}) EXPECT_TRUE(CloseHandle(h));
  CloseHandle(CreateMutexW(nullptr, FALSE, L"VantorixTool"));
  EXPECT_EQ(GetLastError(), 0u);  // all handles closed: a new mutex
}

TEST_F(MutexTest, OwnershipIsRecursiveAndExcludesOtherThreads) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  // The creating thread already owns it, so a zero-timeout wait succeeds at once and the ownership
  // count becomes two.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // twice now
  // Waits from a fresh thread and releases at once on success, so the mutex never stays owned by a
  // thread that is about to end.
  auto tryFromOtherThread = [&](DWORD timeout) {
    return std::async(std::launch::async, [=] {
      DWORD r = WaitForSingleObject(mutex, timeout);
      if (r == WAIT_OBJECT_0) ReleaseMutex(mutex);
      return r;
    });
  };
  EXPECT_EQ(tryFromOtherThread(0).get(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(tryFromOtherThread(0).get(), WAIT_TIMEOUT);  // still owned once
  // This waiter blocks until the release below drops the count from one to zero.
  auto waiter = tryFromOtherThread(INFINITE);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(waiter.get(), WAIT_OBJECT_0);
  // Both acquisitions are released, so this thread no longer owns it.
  EXPECT_FALSE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(MutexTest, NamedMutexIsSeenByASecondProcessWhileAHandleIsOpen) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"VantorixTool");
  ASSERT_NE(mutex, nullptr);
  // The peer prints its create error and its zero-timeout wait result: 183 is
  // ERROR_ALREADY_EXISTS, and wait 0 (WAIT_OBJECT_0) means nobody owned it.
  EXPECT_EQ(PeerCreates("VantorixTool"), "error 183 wait 0");
  EXPECT_EQ(PeerCreates("Another Name\\x"), "error 0 wait 0");
  CloseHandle(mutex);
  EXPECT_EQ(PeerCreates("VantorixTool"), "error 0 wait 0");
}

TEST_F(MutexTest, MutexOfASecondProcessLastsUntilItLetsGoOrEnds) {
  // Either way the holder's handle must go: by closing stdin, which ends its read loop, or by
  // SIGKILL.
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "closes");
    PeerProcess holder({"mutex", "VantorixTool", "hold"});
    ASSERT_EQ(holder.ReadLine(), "error 0 wait 0");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"VantorixTool");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(mutex);
    if (killed) {
      holder.Kill();
    } else {
      holder.CloseInput();
      EXPECT_EQ(holder.Wait(), 0);
    }
    mutex = CreateMutexW(nullptr, FALSE, L"VantorixTool");
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(mutex);
  }
}

TEST_F(MutexTest, OwnershipHoldsBetweenProcesses) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Owned");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  // Another process's handle to it cannot take it while this thread owns it.
  PeerProcess holder({"mutex", "Owned", "hold"});
  // 258 is WAIT_TIMEOUT: the peer opens the existing mutex but cannot take it.
  EXPECT_EQ(holder.ReadLine(), "error 183 wait 258");
  holder.CloseInput();
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  // Released: now the other process takes it.
  EXPECT_EQ(PeerCreates("Owned"), "error 183 wait 0");
  CloseHandle(mutex);
}

}  // namespace
