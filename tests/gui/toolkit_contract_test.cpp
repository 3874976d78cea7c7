// The Toolkit contract run against the Qt toolkit on the offscreen platform, and what only Qt
// does.
#include "tests/support/toolkit_contract.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "tests/gui/gui_fixture.h"

namespace trelvin2 {
namespace {

class QtDriver : public GuiTest {
 protected:
  // The wait promises its limit, on a precise timer that ends it within a millisecond; a busy
  // two-core machine runs the thread late by a few scheduler slices, never early (measured at a
  // load of 10 on 2 cores: 25 ms at most in 400 waits). One main-loop wait of slack still
  // catches a wait that overruns its limit, or a click that does not end the wait it comes in.
  static constexpr int kLateSlackMs = 100;

  // The port watch's descriptor stands in as a pipe: readable when ports changed.
  QtDriver() {
    if (pipe2(ports_pipe_, O_NONBLOCK | O_CLOEXEC) == 0) {
      toolkit.WatchPorts(ports_pipe_[0], [this] {
        char taken[16];
        while (read(ports_pipe_[0], taken, sizeof taken) > 0) {
        }
        return true;
      });
    }
  }
  ~QtDriver() override {
    for (int fd : ports_pipe_) {
      if (fd >= 0) close(fd);
    }
  }

  void PortsChange() { EXPECT_EQ(write(ports_pipe_[1], "p", 1), 1); }
  void PortsChangeLater() {
    QTimer::singleShot(30, [this] { PortsChange(); });
  }

  void Click(int control) { QTest::mouseClick(toolkit.Control(control), Qt::LeftButton); }
  // Qt takes a click in as it comes: the button has it, the toolkit queued its event.
  void ClickTakenIn(int control) { Click(control); }
  void ClickLater(int control) {
    QTimer::singleShot(30, [this, control] { Click(control); });
  }
  // What the close box sends: a close request from the window system.
  void CloseBox(int window) { toolkit.Window(window)->windowHandle()->close(); }
  void CloseBoxLater(int window) {
    QTimer::singleShot(30, [this, window] { CloseBox(window); });
  }
  void ChooseNextItem(int list) { QTest::keyClick(toolkit.Control(list), Qt::Key_Down); }
  int NextInput(int limit_ms) { return toolkit.WaitEvent(limit_ms); }
  static std::uint64_t NowMs() { return SteadyNowMs(); }

  bool HasWindow(int number) { return toolkit.Window(number) != nullptr; }
  bool HasControl(int number) { return toolkit.Control(number) != nullptr; }
  bool IsShown(int number) { return toolkit.Window(number)->isVisible(); }
  bool IsEnabled(int number) { return toolkit.Control(number)->isEnabled(); }
  int ParentOf(int number) {
    for (const WindowSpec* spec : kWindowSpecs) {
      if (toolkit.Control(number)->window() == toolkit.Window(spec->number)) return spec->number;
    }
    return -1;
  }
  int ControlCount(int window) {
    return static_cast<int>(
        toolkit.Window(window)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
  }
  ControlPlace Place(int number) {
    const QRect r = toolkit.Control(number)->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
  }
  std::string ItemHint(int list, int index) {
    auto* combo = qobject_cast<QComboBox*>(toolkit.Control(list));
    return combo->itemData(index, Qt::ToolTipRole).toString().toStdString();
  }
  bool ShowsFont(int number, int handle) {
    const QFont font = toolkit.Control(number)->font();
    return handle == 0 ? font == QApplication::font() : font == toolkit.Font(handle);
  }
  bool ShowsBold(int number) { return toolkit.Control(number)->font().weight() == QFont::Bold; }
  const std::vector<std::pair<std::string, std::string>>& MessageBoxes() { return message_boxes; }

 private:
  int ports_pipe_[2] = {-1, -1};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ToolkitContract, QtDriver);

// Qt's own: a click the test hands a disabled button is refused by the button itself.
class Events : public QtDriver {
 protected:
  void SetUp() override {
    OpenMainAndPortWindows();
    Settle();
  }
};

TEST_F(Events, DisabledButtonReportsNothing) {
  toolkit.DisableControl(kStartButton, 1);
  Click(kStartButton);
  EXPECT_EQ(toolkit.WaitEvent(0), kNoEvent);
  toolkit.DisableControl(kStartButton, 0);
  Click(kStartButton);
  EXPECT_EQ(toolkit.WaitEvent(0), kControlActivity);
}

}  // namespace
}  // namespace trelvin2
