// What the main view and dialog tests share: a session of their own as every start has it,
// and waiting on the event loop for a condition.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include "core/channels/KTV_Data.h"
#include "core/channels/KTV_OutData.h"
#include "core/device/LinkController.h"
#include "core/link/KTVCommand.h"
#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "support/WaitFor.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/XPButton.h"
#include "ui/session/EditorSession.h"
#include "ui/view/EffectQuickList.h"
#include "ui/view/VexaView.h"

// Runs act on the modal dialog or box of type T once it shows (after the click that opens it),
// looking every 10 ms for 5 s.
template <typename T>
void WhenModalShows(QObject* context, std::function<void(T*)> act, int tries = 500) {
    QTimer::singleShot(10, context, [context, act, tries] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) act(dialog);
        else if (tries > 0) WhenModalShows<T>(context, act, tries - 1);
    });
}

// A fresh start state and the main view on it, shown and active, with messages recorded.
class ShownViewTest : public testing::Test {
protected:
    void SetUp() override {
        g_bChinese = 1;
        view = std::make_unique<CVexaView>(session);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    void TearDown() override { view.reset(); }

    // The view's session, and its parts by the names the tests use.
    EditorSession session;
    ParameterImage& image = session.Image();
    LinkState& linkState = session.Link();
    EditorViewState& viewState = session.View();
    CKTV_Data* data = &session.Data();
    CRecordingNotifier notifier;
    std::unique_ptr<CVexaView> view;
};

// The same, with the link button's connect dialog answered by the built-in simulated processor.
class SimViewTest : public ShownViewTest {
protected:
    static constexpr int kLinkTimeoutMs = 10000;

    void SetUp() override {
        ShownViewTest::SetUp();
        view->SetConnectDialogRunner([this] {
            linkState.portName = SIM_PORT_NAME;
            return true;
        });
    }

    ParameterImage& Device() { return view->Controller().SimPort().Sim().Image(); }
    bool Linked() const { return view->IsConnected() && linkState.linked != 0; }
    // Clicks the link button and waits until linked, with the view given back by the transfer
    // display.
    void Connect() {
        QTest::mouseClick(view->LinkButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return Linked() && view->isEnabled(); }, kLinkTimeoutMs));
    }
};
