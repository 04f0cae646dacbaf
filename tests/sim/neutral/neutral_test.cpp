// The platform layer of builds without the Windows API: neutral answers,
// "not supported" errors, and a lock-file single-instance guard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/keyboard.hpp"
#include "win/card.hpp"
#include "win/focus.hpp"
#include "win/hook.hpp"
#include "win/input.hpp"
#include "win/process.hpp"
#include "win/watch.hpp"

namespace halvex::win {
namespace {

// Each action must report failure through its status, with the exact message and the NotSupported
// kind, so rewording an error means updating the table below.
TEST(Neutral, ActionsFailAsNotSupported) {
  auto [key, kerr] = StartKeyHook([](const KeyEvent&) { return false; });
  auto [mouse, merr] = StartMouseHook([](const MouseEvent&) { return false; });
  auto [card, perr] = StartPopup();
  // The requests carry real content, because an empty mouse list counts as success, as the end of
  // this test checks.
  Replacement r;
  r.Text = "x";
  const Status sent = Send(r);
  const MouseInput press{10, 20, WmLButtonDown, 0};
  const Status clicked = SendMouse({&press, 1});
  const Status elevated = RunElevated("/bin/true", {});
  const struct {
    const char* name;
    const Status& st;
    std::string want;
  } cases[] = {
      {"keyboard hook", kerr, "win: low-level hooks not supported on this platform"},
      {"mouse hook", merr, "win: low-level hooks not supported on this platform"},
      {"card", perr, "win: popup window: suggestion card not supported on this platform"},
      {"typing", sent, "win: synthetic keyboard input not supported on this platform"},
      {"clicking", clicked, "win: synthetic mouse input not supported on this platform"},
      {"elevation", elevated, "win: elevation not supported on this platform"},
  };
  for (const auto& c : cases) {
    // ASSERT leaves the test here, so error() is never read from a status that succeeded.
    ASSERT_FALSE(c.st.has_value()) << c.name;
    EXPECT_EQ(c.st.error().message(), c.want) << c.name;
    EXPECT_TRUE(c.st.error().Is(ErrorKind::NotSupported)) << c.name;
  }
  // A failed start still hands back a usable object, so callers can close it without checking the
  // error first, and closing twice must do no harm.
  ASSERT_NE(key, nullptr);
  key->Close();
  key->Close();
  mouse->Close();
  EXPECT_FALSE(card->Exists());
  // Showing the card is accepted without effect: it stays invisible afterwards.
  card->Show({"a"}, false, 0, 0);
  EXPECT_FALSE(card->Visible());
  EXPECT_TRUE(ReplayAll({}).has_value());  // nothing to send is no error
  EXPECT_TRUE(SendMouse({}).has_value());
}

// Queries have no error to return here, so they answer with empty or default values. The window
// and thread number 1 is just a nonzero argument.
TEST(Neutral, InspectionGivesNeutralAnswers) {
  const FocusInfo fi = Foreground();
  EXPECT_EQ(fi, FocusInfo{});
  EXPECT_EQ(fi.ProcessName(), "");
  EXPECT_EQ(FocusWindow(1), 0u);
  const DoubleClickArea dbl = DoubleClickSettings();
  EXPECT_EQ(dbl.Ms, 500u);
  EXPECT_EQ(dbl.Width, 4);
  EXPECT_EQ(dbl.Height, 4);
  EXPECT_FALSE(Caret(1).OK);
  EXPECT_FALSE(IsPassword(1));
  EXPECT_FALSE(HasSecureStyle(1));
  EXPECT_EQ(ClassName(1), "");
  EXPECT_EQ(FocusSerial(), 0u);
  EXPECT_EQ(LayoutOfThread(1), 0u);
  KeyEvent e;
  e.VK = 'A';
  // Even a plain letter key yields no character, as there is no layout to translate it.
  EXPECT_EQ(RuneOf(e, {}, 0).N, 0);
  EXPECT_FALSE(LayoutHasAltGr(0));
  EXPECT_EQ(ReadKeyboard(), KeyboardNow{});  // not Known: the caller keeps what its hook saw
  EXPECT_FALSE(InputUnseen(1));
  auto watch = StartInputWatch([](InputNotice) {});
  ASSERT_FALSE(watch.has_value());
  EXPECT_EQ(watch.error().message(), "win: input notifications not supported on this platform");
  // A and S are neighbours on a US keyboard, so false shows that no key positions are known.
  EXPECT_FALSE(app::LayoutKeyboard().Adjacent(U'a', U's'));
  EXPECT_TRUE(IsElevated());
  auto exe = ExecutablePath();
  ASSERT_TRUE(exe.has_value());
  // This ties the test to its binary's name: renaming the build target breaks it.
  EXPECT_NE(exe->find("test_win_neutral"), std::string::npos);
}

TEST(Neutral, SingleInstanceLockFile) {
  // The lock file goes to the user's runtime folder: here one of the test's
  // own, removed afterwards, so that runs leave nothing behind.
  char folder[] = "/tmp/halvex-lock-XXXXXX";
  // mkdtemp replaces the X characters in place, so folder has to be a writable array.
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied because setenv may invalidate the pointer from getenv; before is used
  // afterwards only for its null check.
  const std::string saved = before ? before : "";
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  // A destructor restores the environment even when an ASSERT returns early. hadRuntime keeps an
  // unset variable apart from an empty one, since saved is empty in both cases.
  struct Cleanup {
    const char* folder;
    bool hadRuntime;
    std::string saved;
    ~Cleanup() {
      std::filesystem::remove_all(folder);
      if (hadRuntime) {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
      } else {
        ::unsetenv("XDG_RUNTIME_DIR");
      }
    }
  } cleanup{folder, before != nullptr, saved};
  // The process id keeps parallel runs from competing for one name.
  const std::string name = "HalvexAutoCorrectTest-" + std::to_string(::getpid());
  auto first = SingleInstance(name);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  // The guard must refuse a second holder even within the same process.
  auto second = SingleInstance(name);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().Is(ErrorKind::AlreadyRunning));
  EXPECT_EQ(second.error().message(), "win: another instance already holds " + name);
  (*first)();
  (*first)();  // a second release is harmless
  // Taking the name again proves that the release worked, and the file check that the lock lives
  // in the runtime folder under the given name.
  auto again = SingleInstance(name);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(std::filesystem::exists(std::string(folder) + "/" + name + ".lock"));
  (*again)();
}

}  // namespace
}  // namespace halvex::win
