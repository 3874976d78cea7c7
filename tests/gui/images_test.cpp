// The banner in the main window (refused and accepted BMP files are the Toolkit contract's).
#include <QLabel>

#include "tests/gui/gui_fixture.h"

namespace trelvin2 {
namespace {

using Images = GuiTest;

TEST_F(Images, BannerLoadsAndShowsInTheMainWindow) {
  StartUp(program);
  EXPECT_NE(program.banner_image, 0);
  auto* field = qobject_cast<QLabel*>(toolkit.Control(kBannerControl));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->pixmap().size(), QSize(180, 20));
}

}  // namespace
}  // namespace trelvin2
