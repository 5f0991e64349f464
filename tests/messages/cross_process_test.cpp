// Top-level windows seen from a second, real process: found by property
// and title, posted to, brought to the foreground, and gone when their
// process ends.
#include <windows.h>

#include <filesystem>
#include <string>

#include "peer_process.h"
#include "recording_window.h"

namespace {

using messagetest::MakeWindow;
using messagetest::PeerProcess;
using messagetest::Recorder;

class CrossProcessTest : public messagetest::RecordingTest {};

std::string HandleText(HWND hwnd) { return std::to_string(reinterpret_cast<uintptr_t>(hwnd)); }

std::vector<HWND> TopLevelWalk() {
  std::vector<HWND> order;
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    order.push_back(w);
  }
  return order;
}

TEST_F(CrossProcessTest, SecondProcessFindsTheMarkedWindowAndActivatesIt) {
  struct Case {
    const char* name;
    int show;  // -1: stays hidden
    bool iconic, visible;
  };
  const Case cases[] = {
      {"visible", SW_SHOW, false, true},
      {"minimised", SW_MINIMIZE, true, true},
      {"hidden", -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND main = MakeWindow(L"Vantorix主窗口");
    ASSERT_NE(main, nullptr);
    SetPropW(main, L"VantorixTool", reinterpret_cast<HANDLE>(1));
    if (c.show >= 0) ShowWindow(main, c.show);
    HWND unmarked = MakeWindow(L"other", WS_POPUP | WS_VISIBLE);  // above it in Z order
    ASSERT_EQ(TopLevelWalk().front(), unmarked);

    PeerProcess peer({"find", "VantorixTool"});
    EXPECT_EQ(peer.ReadLine(), "found " + HandleText(main) + " iconic=" + (c.iconic ? "1" : "0") +
                                   " visible=" + (c.visible ? "1" : "0") +
                                   " title=Vantorix主窗口");
    EXPECT_EQ(peer.Wait(), 0);

    // The peer's posts arrive in order; the marker comes last.
    bool activated = false;
    MSG msg;
    while (GetMessageW(&msg, main, 0, 0) > 0 && msg.message != WM_USER + 50) {
      activated = activated || msg.message == WM_USER + 4;
    }
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 50));
    EXPECT_EQ(activated, c.iconic || !c.visible);
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_EQ(TopLevelWalk().front(), main);
    DestroyWindow(unmarked);
    DestroyWindow(main);
  }
}

TEST_F(CrossProcessTest, NoMarkedWindowMeansNothingFound) {
  HWND plain = MakeWindow(L"plain");
  PeerProcess peer({"find", "VantorixTool"});
  EXPECT_EQ(peer.ReadLine(), "");
  EXPECT_EQ(peer.Wait(), 3);
  DestroyWindow(plain);
}

TEST_F(CrossProcessTest, WindowOfAnotherProcessIsSeenPostedToAndGoneWithIt) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ends by itself");
    PeerProcess peer({"window", "Peer 窗口", "VantorixTool"});
    std::string ready = peer.ReadLine();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    HWND hwnd = reinterpret_cast<HWND>(std::stoull(ready.substr(6)));

    EXPECT_EQ(FindWindowW(nullptr, L"Peer 窗口"), hwnd);
    EXPECT_EQ(FindWindowW(L"PeerWindow", nullptr), hwnd);
    EXPECT_EQ(GetPropW(hwnd, L"VantorixTool"), reinterpret_cast<HANDLE>(1));
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(IsIconic(hwnd));
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(hwnd, &pid), 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(peer.Pid()));
    RECT r;
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    EXPECT_EQ(r.right, 300);
    // Its properties cannot be changed from here, and sending is not posting.
    EXPECT_FALSE(SetPropW(hwnd, L"VantorixTool", nullptr));
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 4, 5, 6));
    EXPECT_EQ(peer.ReadLine(), "got 1028 5 6");

    if (killed) {
      peer.Kill();
    } else {
      ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 100, 0, 0));
      EXPECT_EQ(peer.Wait(), 0);
    }
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(FindWindowW(nullptr, L"Peer 窗口"), nullptr);
    EXPECT_EQ(GetPropW(hwnd, L"VantorixTool"), nullptr);
    EXPECT_TRUE(TopLevelWalk().empty());
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER + 4, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // Nothing of it is left in the store.
    for (const auto& entry : std::filesystem::directory_iterator(Root() + "/windows")) {
      EXPECT_EQ(entry.path().filename().string().rfind("w-", 0), std::string::npos)
          << entry.path();
    }
  }
}

}  // namespace
