// The window geometry (tests/support/window_geometry_suite.h) read through Qt's widgets on the
// offscreen platform.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "tests/gui/gui_fixture.h"
#include "tests/support/window_geometry_suite.h"

namespace trelvin2 {
namespace {

// Copies the rectangle field by field: width and height are passed as they are, not turned into
// right and bottom edges.
ProbeRect RectOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Answers the shared WindowGeometry suite's questions by reading the Qt widgets that the fixture's
// toolkit created. Each window or control number is looked up through toolkit.Window or
// toolkit.Control.
class QtGeometryProbe : public GuiTest, public NativeGeometryProbe {
 protected:
  void SettleWindows() override { Settle(); }

  // The null check comes first because Window gives nullptr for a window that is not open, and the
  // short-circuit keeps isVisible from running on it.
  bool WindowShown(int window) override {
    return toolkit.Window(window) != nullptr && toolkit.Window(window)->isVisible();
  }
  // A top-level QWidget counts as plain; the qobject_cast gives nullptr for anything that is not a
  // QDialog.
  bool IsPlainTopLevelWindow(int window) override {
    // A QDialog would hide itself on Escape.
    return toolkit.Window(window)->isWindow() &&
           qobject_cast<QDialog*>(toolkit.Window(window)) == nullptr;
  }
  std::string Title(int window) override {
    return toolkit.Window(window)->windowTitle().toStdString();
  }
  bool HasTitleBarAndCloseBox(int window) override {
    const Qt::WindowFlags flags = toolkit.Window(window)->windowFlags();
    return flags.testFlag(Qt::WindowTitleHint) && flags.testFlag(Qt::WindowCloseButtonHint);
  }
  // Either hint alone is enough to make this true.
  bool HasMinimiseOrMaximiseBox(int window) override {
    const Qt::WindowFlags flags = toolkit.Window(window)->windowFlags();
    return (flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) != 0;
  }
  // Tries a real resize of 37 by 23 pixels and then puts the old size back, so later measurements
  // see the original window. A fixed window whose minimum and maximum sizes are equal is clamped:
  // at 400x300 it stays 400x300, and the result is false.
  bool OperatorCanResize(int window) override {
    // Qt holds a fixed window to its one size: a resize is refused, as the operator's would be.
    QWidget* widget = toolkit.Window(window);
    const QSize size = widget->size();
    widget->resize(size + QSize(37, 23));
    const bool resized = widget->size() != size;
    widget->resize(size);
    return resized;
  }
  // The owner is the transient parent of the native window handle, matched against each spec's
  // open window. The result is -1 when there is no handle, no transient parent, or no open window
  // with that handle.
  int OwnerOf(int window) override {
    const QWindow* handle = toolkit.Window(window)->windowHandle();
    const QWindow* owner = handle != nullptr ? handle->transientParent() : nullptr;
    for (const WindowSpec* spec : kWindowSpecs) {
      const QWidget* candidate = toolkit.Window(spec->number);
      if (owner != nullptr && candidate != nullptr && candidate->windowHandle() == owner) {
        return spec->number;
      }
    }
    return -1;
  }
  // frameGeometry includes the window decoration, while geometry is the inner area only.
  ProbeRect Frame(int window) override { return RectOf(toolkit.Window(window)->frameGeometry()); }
  ProbeRect Inner(int window) override { return RectOf(toolkit.Window(window)->geometry()); }
  // For a top-level widget, move places the frame's top-left corner, whereas resize sets the inner
  // size.
  void MoveFrameTo(int window, int x, int y) override { toolkit.Window(window)->move(x, y); }
  void ResizeInnerTo(int window, int width, int height) override {
    toolkit.Window(window)->resize(width, height);
  }

  std::string NativeClass(int control) override {
    return toolkit.Control(control)->metaObject()->className();
  }
  // Every enumerator is listed without a default. The text, image and font kinds fall out of the
  // switch into QLabel.
  std::string NativeClassOf(ControlKind kind) override {
    switch (kind) {
      case ControlKind::kButton:
        return "QPushButton";
      case ControlKind::kList:
        return "QComboBox";
      case ControlKind::kProgress:
        return "QProgressBar";
      case ControlKind::kText:
      case ControlKind::kImage:
      case ControlKind::kFont:
        break;
    }
    return "QLabel";
  }
  bool ControlShown(int control) override { return toolkit.Control(control)->isVisible(); }
  bool ControlEnabled(int control) override { return toolkit.Control(control)->isEnabled(); }
  ProbeRect Place(int control) override { return RectOf(toolkit.Control(control)->geometry()); }
  // A closed QComboBox reports one preferred height, so it is given for both values of the pair.
  std::pair<int, int> ClosedListHeights(int list) override {
    const int standard = toolkit.Control(list)->sizeHint().height();
    return {standard, standard};
  }
  // platform_default is true only when the font equals the application font. Family, em size and
  // fixed pitch come from QFontInfo, which describes the face actually matched. The weight and
  // point size are the ones asked for.
  ProbeFont Font(int control) override {
    const QFont font = toolkit.Control(control)->font();
    const QFontInfo resolved(font);
    ProbeFont probe;
    probe.present = true;
    probe.platform_default = font == QApplication::font();
    probe.asked_pixels = PixelsOfPoints(font.pointSize());
    probe.family = resolved.family().toStdString();
    probe.em_pixels = resolved.pixelSize();
    probe.weight = font.weight();
    probe.fixed_pitch = resolved.fixedPitch();
    return probe;
  }
  // Each face maps to the faces that may stand in for it; any other face is accepted only as
  // itself.
  std::set<std::string> FacesFor(const std::string& face) override {
    // The faces the metric-compatible fonts of this machine may stand in for.
    if (face == "Arial") return {"Arial", "Liberation Sans", "Arimo"};
    if (face == "Courier New") return {"Courier New", "Liberation Mono", "Cousine"};
    return {face};
  }
  // No slack: the em size in pixels must match exactly.
  int EmSlackPixels() override { return 0; }
  // Masking with AlignHorizontal_Mask drops the vertical bits, so AlignLeft|AlignVCenter counts as
  // left. Right, justified and non-label controls give kOther.
  ProbeAlign Alignment(int control) override {
    const auto* label = qobject_cast<QLabel*>(toolkit.Control(control));
    if (label == nullptr) return ProbeAlign::kOther;
    const Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal == Qt::AlignHCenter) return ProbeAlign::kCentred;
    if (horizontal == Qt::AlignLeft) return ProbeAlign::kLeft;
    return ProbeAlign::kOther;
  }
  // Only labels and push buttons have text here; lists, bars and other controls give an empty
  // string.
  std::string Text(int control) override {
    QWidget* widget = toolkit.Control(control);
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      return button->text().toStdString();
    }
    return {};
  }

  // A non-editable combo box lets the operator only choose among its items.
  bool ChoiceOnly(int list) override { return !Combo(list)->isEditable(); }
  int ItemCount(int list) override { return Combo(list)->count(); }
  // Opens the popup, measures it and closes it again, so the list is left closed for later calls.
  // The closed box is mapped to global coordinates so that it can be compared with the popup,
  // which is a top-level window in screen coordinates. The item height is the view's size hint for
  // row 0.
  ProbeOpenList OpenAndMeasure(int list) override {
    QComboBox* combo = Combo(list);
    combo->showPopup();
    const QWidget* popup = combo->view()->window();
    ProbeOpenList measured;
    measured.shown = popup->isVisible();
    measured.closed = {combo->mapToGlobal(QPoint(0, 0)).x(), combo->mapToGlobal(QPoint(0, 0)).y(),
                       combo->width(), combo->height()};
    measured.open = RectOf(popup->geometry());
    measured.item_height = combo->view()->sizeHintForRow(0);
    combo->hidePopup();
    return measured;
  }

  std::pair<int, int> ProgressRange(int bar) override {
    return {Bar(bar)->minimum(), Bar(bar)->maximum()};
  }
  int ProgressValue(int bar) override { return Bar(bar)->value(); }
  // A bar that shows no percentage text counts as plain.
  bool PlainProgressBar(int bar) override { return !Bar(bar)->isTextVisible(); }
  // Both the sunken panel frame and a filled background are required, and only for a label.
  bool SunkenField(int control) override {
    const auto* label = qobject_cast<QLabel*>(toolkit.Control(control));
    return label != nullptr && label->frameStyle() == (QFrame::Panel | QFrame::Sunken) &&
           label->autoFillBackground();
  }
  // Gives {0, 0} for a control that is not a label or has no picture.
  std::pair<int, int> PictureSize(int control) override {
    const auto* label = qobject_cast<QLabel*>(toolkit.Control(control));
    if (label == nullptr || label->pixmap().isNull()) return {0, 0};
    return {label->pixmap().width(), label->pixmap().height()};
  }
  bool TextWrapsWithinTheWindow(int control) override {
    const auto* label = qobject_cast<QLabel*>(toolkit.Control(control));
    return label != nullptr && label->wordWrap();
  }
  // Grabs what the screen holds for the whole window, not a fresh rendering, then crops to the
  // control scaled by the device pixel ratio. A control at (10,20) sized 100x30 at ratio 2 becomes
  // the area (20,40) of 200x60, which is 12000 pixels. RGB32 makes each pixel one 32-bit word, and
  // the image is copied row by row because scan lines may be padded.
  std::vector<std::uint32_t> PixelsOnScreen(int control) override {
    QWidget* widget = toolkit.Control(control);
    QWidget* window = widget->window();
    const QImage flushed = window->screen()->grabWindow(window->winId()).toImage();
    const QRect area(widget->mapTo(window, QPoint(0, 0)) * flushed.devicePixelRatio(),
                     widget->size() * flushed.devicePixelRatio());
    const QImage part = flushed.copy(area).convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < part.height(); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(part.constScanLine(y));
      pixels.insert(pixels.end(), row, row + part.width());
    }
    return pixels;
  }

 private:
  // qobject_cast gives nullptr when the control is not a QComboBox, as Bar does for a
  // non-QProgressBar.
  QComboBox* Combo(int list) { return qobject_cast<QComboBox*>(toolkit.Control(list)); }
  QProgressBar* Bar(int bar) { return qobject_cast<QProgressBar*>(toolkit.Control(bar)); }
};

// Runs the shared WindowGeometry typed suite with this probe as its type.
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, WindowGeometry, QtGeometryProbe);

}  // namespace
}  // namespace trelvin2
