/*
 * Builds the panels' labels, combos, check boxes and horizontal faders with one look, and fills or
 * sets combos and numeric edits so that values outside a control's range never reach it. FillCombo
 * reads the current index before refilling and restores it through SelectIndex, so a change of
 * language keeps the chosen entry.
 */
#include "ui/panels/PanelWidgets.h"

#include <QComboBox>
#include <algorithm>

#include "ui/controls/ButtonRadio.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/SharedStyle.h"
#include "ui/panels/BandFader.h"

namespace PanelWidgets {

QFont ControlFont() { return MakeSansFont(13, 400); }

CFontStatic* MakeLabel(QWidget* parent, bool leftAligned) {
    auto* label = new CFontStatic(parent);
    label->SetBackColor(SkinColour::kPanel);
    label->SetWeight(400);
    label->SetLeftAlign(leftAligned);
    return label;
}

QComboBox* MakeCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setFont(ControlFont());
    combo->setFocusPolicy(Qt::StrongFocus);
    return combo;
}

CButtonRadio* MakeCheck(QWidget* parent) {
    auto* check = new CButtonRadio(parent, CButtonRadio::Kind::Check);
    check->setFont(ControlFont());
    return check;
}

CBandFader* MakeFader(QWidget* parent, int controlId, int min, int max) {
    auto* fader = new CBandFader(parent, controlId);
    fader->SetVertical(false);
    fader->SetMargin(2, 1, 1, 2);
    fader->SetRange(min, max);
    return fader;
}

void FillCombo(QComboBox* combo, const BiText* texts, std::size_t count) {
    // Read before clear(), which resets the index; if the new list is shorter, the old index names
    // no entry and SelectIndex leaves none selected.
    const int selected = combo->currentIndex();
    combo->clear();
    for (std::size_t i = 0; i < count; ++i) combo->addItem(QString::fromUtf8(texts[i].Pick()));
    SelectIndex(combo, selected);
}

void FillCombo(QComboBox* combo, ChoiceList choices) {
    const int selected = combo->currentIndex();
    combo->clear();
    for (const Choice& choice : choices) combo->addItem(QString::fromUtf8(choice.Text()));
    SelectIndex(combo, selected);
}

void SelectIndex(QComboBox* combo, int index) {
    // Any index outside 0..count-1, for example 7 on a five-entry list, becomes -1, so the combo
    // shows a blank rather than a wrong entry.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void ShowInEdit(CNumEdit* edit, int value) {
    // The ends are ordered first because the range may be given reversed, and std::clamp needs low
    // <= high; with min 10 and max -20, the value 15 shows as 10 and -30 shows as -20.
    const int low = std::min(edit->GetRangeMin(), edit->GetRangeMax());
    const int high = std::max(edit->GetRangeMin(), edit->GetRangeMax());
    edit->SetPos(std::clamp(value, low, high));
}

} // namespace PanelWidgets
