// Every control of the three windows: kind, place, font, alignment and text, as start-up and
// the two choice steps build them.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <set>
#include <string_view>

#include "tests/gui/gui_fixture.h"

namespace trelvin2 {
namespace {

// Which font family a control should end up with: kDefault is checked as equal to the application
// font, the other two against a set of acceptable family names.
enum class Face { kDefault, kArial, kCourier };
enum class Align { kNone, kLeft, kCentred };

// Stands in for a height the layout table cannot fix; Check swaps it for the widget's own sizeHint
// height before comparing geometry.
constexpr int kStandardHeight = -1;  // a closed drop-down list: one line at its standard height

// The expected look of one control; a null text means its text is not compared.
struct ControlCase {
  int number;
  const char* kind;
  QRect geometry;
  Face face;
  int points;  // 0 with the default font
  bool bold;
  Align align;
  const char* text;
};

// The faces the metric-compatible fonts of this machine may stand in for.
const std::set<QString> kArialFaces = {"Arial", "Liberation Sans", "Arimo"};
const std::set<QString> kCourierFaces = {"Courier New", "Liberation Mono", "Cousine"};

// At 96 dots per inch.
int PixelsOfPoints(int points) { return (points * 96 + 36) / 72; }

// Only labels and buttons yield text; any other kind gives an empty QString, so an expected text
// on it must be empty.
QString TextOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  return {};
}

// What a step of the layout table makes on Qt.
ControlCase Expected(const ControlStep& step) {
  // Every step starts as a QLabel in the default font with no alignment check; the switch changes
  // only what its kind needs.
  ControlCase c{step.number,    "QLabel", QRect(step.x, step.y, step.width, step.height),
                Face::kDefault, 0,        false,
                Align::kNone,   step.text};
  // Image steps stay QLabels, and font steps never reach Check, so both keep the start values.
  switch (step.kind) {
    case ControlKind::kText:
      c.align = (step.flags & kTextCentred) != 0 ? Align::kCentred : Align::kLeft;
      break;
    case ControlKind::kButton:
      c.kind = "QPushButton";
      break;
    case ControlKind::kList:
      c.kind = "QComboBox";
      c.geometry.setHeight(kStandardHeight);
      break;
    case ControlKind::kProgress:
      c.kind = "QProgressBar";
      break;
    case ControlKind::kImage:
    case ControlKind::kFont:
      break;
  }
  // Without a FontSpec the control keeps the default font; any face other than "Arial" is expected
  // to be a Courier one.
  const int font = FindControlSpec(step.number).font;
  if (const FontSpec* spec = FindFontSpec(font)) {
    c.face = std::string_view(spec->face) == "Arial" ? Face::kArial : Face::kCourier;
    c.points = spec->points;
    c.bold = spec->bold;
  }
  // Start-up gives the version field its text.
  if (step.number == kVersionControl) c.text = "Version 3.00";
  return c;
}

class ControlLayout : public GuiTest {
 protected:
  // Every control of a window, as the layout table has it.
  void CheckWindow(const WindowSpec& window) {
    // Font steps make no control of their own, so there is nothing to look up for them.
    for (const ControlStep& step : window.steps) {
      if (step.kind != ControlKind::kFont) Check(Expected(step));
    }
  }

  void Check(const ControlCase& c) {
    SCOPED_TRACE(c.number);
    // ASSERT_NE ends this check on a missing control, so no later line uses a null widget.
    QWidget* widget = toolkit.Control(c.number);
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), c.kind);
    EXPECT_TRUE(widget->isVisible());
    QRect expected = c.geometry;
    // For a drop-down list with a sizeHint height of 26, the expected rectangle becomes (x, y,
    // width, 26).
    if (expected.height() == kStandardHeight) expected.setHeight(widget->sizeHint().height());
    EXPECT_EQ(widget->geometry(), expected);

    const QFont font = widget->font();
    // QFontInfo reports the family actually used, so a metric-compatible substitute such as
    // Liberation Sans passes.
    const QFontInfo resolved(font);
    switch (c.face) {
      case Face::kDefault:
        EXPECT_EQ(font, QApplication::font());
        break;
      case Face::kArial:
      case Face::kCourier: {
        const auto& faces = c.face == Face::kArial ? kArialFaces : kCourierFaces;
        EXPECT_EQ(faces.count(resolved.family()), 1u) << resolved.family().toStdString();
        EXPECT_EQ(font.pointSize(), c.points);
        // PixelsOfPoints rounds half up at 96 dpi: 10 points gives (960 + 36) / 72 = 13 pixels.
        EXPECT_EQ(resolved.pixelSize(), PixelsOfPoints(c.points));
        EXPECT_EQ(font.weight(), c.bold ? QFont::Bold : QFont::Normal);
        break;
      }
    }
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && c.align != Align::kNone) {
      // The mask drops the vertical bits, so only left or centred placement is compared.
      const Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
      EXPECT_EQ(horizontal, c.align == Align::kCentred ? Qt::AlignHCenter : Qt::AlignLeft);
    }
    if (c.text != nullptr) {
      EXPECT_EQ(TextOf(widget), QString::fromUtf8(c.text));
    }
  }
};

// Right after start-up the bar runs from 0 to kProgressMaximum at 0 with its text hidden, and
// Start can be pressed.
TEST_F(ControlLayout, MainWindow) {
  StartUp(program);
  CheckWindow(kMainWindowSpec);

  auto* bar = qobject_cast<QProgressBar*>(toolkit.Control(kProgressBar));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), kProgressMaximum);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(bar->isTextVisible());
  EXPECT_TRUE(toolkit.Control(kStartButton)->isEnabled());
  auto* status = qobject_cast<QLabel*>(toolkit.Control(kStatusLine));
  EXPECT_EQ(status->frameStyle(), QFrame::Panel | QFrame::Sunken);
  EXPECT_TRUE(status->autoFillBackground());
}

// No ports have been added yet, so the list opens empty and cannot be typed into.
TEST_F(ControlLayout, PortWindow) {
  OpenMainAndPortWindows();
  CheckWindow(kPortWindowSpec);
  auto* list = qobject_cast<QComboBox*>(toolkit.Control(kPortList));
  EXPECT_FALSE(list->isEditable());
  EXPECT_EQ(list->count(), 0);
}

TEST_F(ControlLayout, SettingsWindow) {
  StartUp(program);
  OpenSettingsWindow(program.toolkit);
  CheckWindow(kSettingsWindowSpec);
  for (int list : {kRateList, kFramingList}) {
    EXPECT_FALSE(qobject_cast<QComboBox*>(toolkit.Control(list))->isEditable());
  }
  // The long hint wraps within its field instead of running past the window's edge.
  EXPECT_TRUE(qobject_cast<QLabel*>(toolkit.Control(kSettingsHintControl))->wordWrap());
}

// Three ports are added and the third is selected before Settle lets the widgets update, so the
// popup opens over a filled list.
TEST_F(ControlLayout, OpenListDropsDownBelowItself) {
  OpenMainAndPortWindows();
  for (const char* name : {"com1", "com2", "com3"}) {
    toolkit.AddControlItem(kPortList, kAppend, name);
  }
  toolkit.SetControlState(kPortList, 2);
  Settle();
  auto* list = qobject_cast<QComboBox*>(toolkit.Control(kPortList));
  list->showPopup();
  // The view's top-level window is the popup frame that Qt places, so its top edge is compared
  // with the list's lower edge in screen coordinates.
  const QWidget* popup = list->view()->window();
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->geometry().top(), list->mapToGlobal(QPoint(0, list->height())).y());
  list->hidePopup();
}

}  // namespace
}  // namespace trelvin2
