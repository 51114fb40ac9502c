// What a user sees of the main view's layout: every field has room for its text, labels sit
// inside their group frames, the panel host's border shows around the panel.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <memory>

#include "core/channels/KTV_Data.h"
#include "ui/controls/BaseTabCtrl.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/NumEdit.h"
#include "ui/view/EffectQuickList.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

// The height QLineEdit paints text into (and clips it to): a line of the font taller than this
// loses its descenders, underscores included.
int TextRoom(const QLineEdit& field) {
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    QRect r = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    return r.marginsRemoved(field.textMargins()).height();
}

using ViewLayoutTest = ShownViewTest;

TEST_F(ViewLayoutTest, EveryFieldIsTallEnoughForItsText) {
    // "L_68%": a field lower than its font's line clips the underscore.
    viewState.effectRow = CEffectQuickList::ROW_ECHO_SPACE;
    view->EffectList()->SelectEffectRow();
    for (int channel : {0, 1, 2, 3}) {
        view->SelectChannel(channel);
        for (CNumEdit* field : view->findChildren<CNumEdit*>()) {
            if (!field->isVisible()) continue;
            SCOPED_TRACE(field->text().toStdString());
            EXPECT_GE(TextRoom(*field), field->fontMetrics().height());
        }
    }
}

TEST_F(ViewLayoutTest, LabelsSitAboveTheirGroupFramesBottomLine) {
    const int frameBottom = view->QuickControlFrame(1).bottom();
    for (int i = 0; i < 6; ++i) EXPECT_LT(view->MeterLabel(i)->geometry().bottom(), frameBottom - 1) << i;
    for (int s = 0; s < CVexaView::MASTER_COUNT; ++s)
        EXPECT_LT(view->SectionLabel(s)->geometry().bottom(), view->QuickControlFrame(2).bottom() - 1) << s;
}

TEST_F(ViewLayoutTest, PanelsLeaveThePanelHostsBorderVisible) {
    auto* host = static_cast<CBaseTabCtrl*>(view->PanelHost());
    EXPECT_TRUE(view->rect().contains(host->geometry()));
    for (int channel : {0, 1, 2, 3}) {
        view->SelectChannel(channel);
        QWidget* panel = view->VisiblePanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(host->rect().adjusted(1, 1, -1, -1).contains(panel->geometry()))
            << channel << ": " << panel->geometry().width() << "x" << panel->geometry().height() << " in "
            << host->width() << "x" << host->height();
        const QImage picture = view->grab().toImage();
        const QRect g = host->geometry();
        EXPECT_EQ(picture.pixelColor(g.right(), g.center().y()).rgb(), host->DarkEdge().rgb()) << channel;
        EXPECT_EQ(picture.pixelColor(g.center().x(), g.bottom()).rgb(), host->DarkEdge().rgb()) << channel;
    }
}

} // namespace
