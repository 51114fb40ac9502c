// What every channel panel (microphone, music, effect, outputs) has in common: the EQ overview
// list, the band editor, optional per-band "ByPass" boxes beside the list rows, the link to the
// response graph, the current row, and the panel background.
//
// A panel never holds a parameter value of its own: the channel object is the truth, and
// LoadFromModel shows it again in every control.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "ui/panels/BandEditor.h"

class CButtonRadio;
class CChannelModel;
class CEqListView;
class CKTV_Data;
class QAbstractButton;

class CChannelPanel : public QWidget {
    Q_OBJECT
public:
    struct Options {
        CBandEditor::Options editor;
        bool bandBoxes = false;      // a "ByPass" box beside each band row of the list
        bool listShelfSlope = false; // the list's Q column shows a shelf's slope, not its bandwidth
    };

    ~CChannelPanel() override;

    // The container of the channel objects. It must outlive the panel, or be taken away with
    // SetData(nullptr) first: the channel's bands hold pointers to the panel's faders.
    void SetData(CKTV_Data* pData);
    CKTV_Data* Data() const { return m_pData; }
    // How the panel tells the response graph which band to highlight (-1: none) and to redraw.
    void SetGraphRedraw(std::function<void(int)> redraw) { m_fnRedraw = std::move(redraw); }

    // Shows the channel object again in every control (after data arrived, a program was
    // loaded, the channel was selected).
    virtual void LoadFromModel();
    // Rewrites every label and list in the current language, keeping every selection.
    virtual void ApplyLanguage();
    // A band was picked or dragged on the graph: makes it the current row. Rows outside the
    // channel's set are ignored.
    virtual void SelectRow(int row);
    // Writes every list row from the filters, gives the bands the faders, then ShowRow.
    void FillEqList();
    void ShowRow();

    virtual int CurrentRow() const { return m_nCurRow; }
    CEqListView* List() const { return m_pList; }
    CBandEditor* Editor() const { return m_pEditor; }
    // Band i's "ByPass" box; nullptr without boxes or for another index.
    QAbstractButton* BandBox(int i) const;

protected:
    CChannelPanel(const Options& options, QWidget* parent);

    // The channel object to show, taken again at every LoadFromModel and FillEqList.
    virtual CChannelModel* TakeChannel() = 0;
    // The panel's own controls (those outside the EQ) from the model, and their texts.
    virtual void LoadOwnControls() {}
    virtual void ApplyOwnLanguage() {}
    virtual void SetCurrentRow(int row) { m_nCurRow = row; }
    // After the user changed a band through the editor or a box. The base keeps the band's box.
    virtual void OnBandEdited(int row, BandEdit what);

    CChannelModel* Channel() const { return m_pChannel; }
    void RedrawGraph(int row);
    // Places the list at (x, y) dialog units, the boxes beside its rows and returns the x in
    // dialog units where the area right of them begins.
    int PlaceEqList(int xDlu, int yDlu);

    void paintEvent(QPaintEvent* event) override;

private:
    void OnRowPicked(int row);
    void OnBandBox(int band, bool checked);
    void ShowBandBox(int band);

    CKTV_Data* m_pData = nullptr;
    CChannelModel* m_pChannel = nullptr;
    std::function<void(int)> m_fnRedraw;
    int m_nCurRow = 0;
    CEqListView* m_pList;
    CBandEditor* m_pEditor;
    std::vector<CButtonRadio*> m_BandBoxes;
};
