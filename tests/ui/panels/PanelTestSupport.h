// What the channel panel tests share: a session of their own (image, link state, view state and
// model), the panel shown on it with
// its graph redraws recorded, and the ways a user drives it (clicks, keys, typed text).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>

#include <memory>
#include <type_traits>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/model/EditorViewState.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/NumEdit.h"
#include "ui/panels/BandEditor.h"
#include "ui/panels/EqListView.h"
#include "ui/session/EditorSession.h"

template <class Panel>
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_bChinese = 0;
        PrepareData();
        // The output panel keeps the shown output and its rows in a view state.
        if constexpr (std::is_constructible_v<Panel, EditorViewState&>) panel = std::make_unique<Panel>(viewState);
        else panel = std::make_unique<Panel>();
        panel->SetData(data);
        panel->SetGraphRedraw([this](int row) { redraws.push_back(row); });
        panel->ApplyLanguage();
        panel->LoadFromModel();
        panel->show();
        redraws.clear();
    }
    void TearDown() override {
        panel.reset();
        g_bChinese = 1;
    }
    virtual void PrepareData() {}

    CBandEditor& Editor() { return *panel->Editor(); }
    CEqListView& List() { return *panel->List(); }
    QString Cell(int row, int column) { return List().GetItemText(row, column); }
    bool Shown(const QWidget* widget) { return widget->isVisibleTo(panel.get()); }

    void ClickRow(int row) {
        QTableWidgetItem* cell = List().item(row, 0);
        List().scrollToItem(cell);
        QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, List().visualItemRect(cell).center());
        Pump();
    }
    // Clicks near the left edge, where a check box has its tick mark.
    static void Click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(7, button->height() / 2));
        Pump();
    }
    // Replaces the edit's text without committing it.
    static void TypeOnly(CNumEdit* edit, const QString& text) {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        Pump();
    }
    // Replaces the edit's text and commits it with Enter.
    static void Type(CNumEdit* edit, const QString& text) {
        TypeOnly(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        Pump();
    }
    static void Keys(QWidget* widget, Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(widget, key);
            Pump();
        }
    }
    // Picks a combo entry with the keys, as a user without the mouse does.
    static void Choose(QComboBox* combo, int index) {
        Keys(combo, Qt::Key_Home);
        Keys(combo, Qt::Key_Down, index);
    }

    // The frame's block type, channel and group; the meter poll when nothing is pending.
    static std::vector<int> Address(const SendDataPtr& frame) {
        const auto& f = frame->data;
        return {f[FrameOff::TYPE], f[FrameOff::CHANNEL], f[FrameOff::MARKER]};
    }
    static bool IsMeterPoll(const SendDataPtr& frame) {
        if (!frame) return false;
        const auto& f = frame->data;
        return f[FrameOff::COMMAND] == CMD_READ && f[FrameOff::TYPE] == BLOCK_SYSTEM &&
               f[FrameOff::CHANNEL] == ItemNumber(ESystemItem::Meters);
    }
    static int PayloadByte(const SendDataPtr& frame, int i) { return frame->data[FrameOff::PAYLOAD + i]; }

    EditorSession session;
    ParameterImage& image = session.Image();
    LinkState& linkState = session.Link();
    EditorViewState& viewState = session.View();
    CKTV_Data* data = &session.Data();
    std::unique_ptr<Panel> panel;
    std::vector<int> redraws;
};
