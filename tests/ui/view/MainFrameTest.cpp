// The main window: fixed size, no maximize, the title, the view inside.
#include <gtest/gtest.h>

#include <QTest>

#include "ui/controls/ControlTestUtil.h"
#include "ui/view/MainFrame.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

TEST(MainFrameTest, FixedSizeWindowThatCannotBeMaximized) {
    ResetEditorState();
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(frame.size(), QSize(CMainFrame::kWidth, CMainFrame::kHeight));
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
    EXPECT_FALSE(frame.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Korvo Vez3.2"));
    EXPECT_EQ(g_pMainView, &frame.View());
    EXPECT_TRUE(frame.rect().contains(frame.View().geometry()));
}
