// The main window: fixed size, no maximize, the title, the view inside. (Its full size where the
// screen holds it, and its fit on smaller screens: WindowFitTest.)
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include "ui/controls/ControlTestUtil.h"
#include "ui/view/MainFrame.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

TEST(MainFrameTest, FixedSizeWindowThatCannotBeMaximized) {
    g_bChinese = 1;
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_TRUE(frame.screen()->availableGeometry().contains(frame.frameGeometry()));
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
    EXPECT_FALSE(frame.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Korvo Vez3.2"));
    EXPECT_TRUE(frame.View().parentWidget()->rect().contains(frame.View().geometry()));
}
