// What only Qt shows of changed controls: colours in the palette, and the real message box.
// Immediate drawing is the shared suite's (window_geometry_test).
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "tests/gui/gui_fixture.h"

namespace trelvin2 {
namespace {

class ControlOperations : public GuiTest {
 protected:
  // Each test begins from the program's start-up state, so controls such as the status line are
  // already there to be read and coloured.
  void SetUp() override { StartUp(program); }
};

TEST_F(ControlOperations, ColoursLandInThePalette) {
  toolkit.SetControlColour(kStatusLine, kColourText, Rgb(255, 0, 0));
  toolkit.SetControlColour(kStatusLine, kColourBackground, Rgb(0x11, 0x22, 0x33));
  const QWidget* status = toolkit.Control(kStatusLine);
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(status->palette().color(QPalette::Window), QColor(0x11, 0x22, 0x33));
  // The Window role of a child widget's palette is painted only when the widget fills its own
  // background, so the background colour would not show without this flag.
  EXPECT_TRUE(status->autoFillBackground());
}

TEST_F(ControlOperations, RealMessageBoxIsModalWithOneOkButton) {
  // A separate toolkit is used because the fixture's toolkit sends message boxes to the recording
  // call set in its constructor, not to a real QMessageBox.
  QtToolkit real;
  const WindowSpec& w = kMainWindowSpec;
  real.OpenWindow(w.number, w.x, w.y, w.width, w.height, w.title, w.flags);
  QString title;
  QString text;
  int buttons = 0;
  // The zero-delay timer fires only once an event loop runs, here the modal box's own loop while
  // ShowMessageBox blocks. Clicking Ok ends that loop, so the call returns and the checks below
  // can run.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
  real.ShowMessageBox("Fehler", "Übertragung");
  EXPECT_EQ(title, "Fehler");
  EXPECT_EQ(text, QString::fromUtf8("Übertragung"));
  EXPECT_EQ(buttons, 1);
}

}  // namespace
}  // namespace trelvin2
