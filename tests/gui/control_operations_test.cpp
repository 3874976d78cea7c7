// Changing controls: lists, progress, colours, fonts, immediate drawing, unknown numbers, and
// the message box.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "tests/gui/gui_fixture.h"

namespace trelvin2 {
namespace {

class ControlOperations : public GuiTest {
 protected:
  void SetUp() override { StartUp(program); }

  // What really reached the screen, without servicing the window: QWidget::grab() would
  // render afresh and could not tell.
  QImage OnScreen(int control) {
    QWidget* widget = toolkit.Control(control);
    QWidget* window = widget->window();
    const QImage flushed = window->screen()->grabWindow(window->winId()).toImage();
    const QRect area(widget->mapTo(window, QPoint(0, 0)) * flushed.devicePixelRatio(),
                     widget->size() * flushed.devicePixelRatio());
    return flushed.copy(area);
  }
};

TEST_F(ControlOperations, ColoursLandInThePalette) {
  toolkit.SetControlColour(kStatusLine, kColourText, Rgb(255, 0, 0));
  toolkit.SetControlColour(kStatusLine, kColourBackground, Rgb(0x11, 0x22, 0x33));
  const QWidget* status = toolkit.Control(kStatusLine);
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(status->palette().color(QPalette::Window), QColor(0x11, 0x22, 0x33));
  EXPECT_TRUE(status->autoFillBackground());
}

TEST_F(ControlOperations, ChangesAreDrawnWithoutServicingTheWindow) {
  Settle();
  toolkit.SetControlColour(kStatusLine, kColourBackground, Rgb(207, 207, 207));
  Settle();
  struct Change {
    const char* what;
    int control;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"text", kStatusLine, [this] { toolkit.SetControlText(kStatusLine, "Lösche Modem"); }},
      {"colour", kStatusLine,
       [this] { toolkit.SetControlColour(kStatusLine, kColourText, Rgb(255, 0, 0)); }},
      {"progress", kProgressBar, [this] { toolkit.SetControlState(kProgressBar, 2000); }},
      {"disabled", kStartButton, [this] { toolkit.DisableControl(kStartButton, 1); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    const QImage before = OnScreen(change.control);
    change.apply();
    EXPECT_NE(OnScreen(change.control), before);
  }
}

TEST_F(ControlOperations, RealMessageBoxIsModalWithOneOkButton) {
  QtToolkit real;
  const WindowSpec& w = kMainWindowSpec;
  real.OpenWindow(w.number, w.x, w.y, w.width, w.height, w.title, w.flags);
  QString title;
  QString text;
  int buttons = 0;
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
