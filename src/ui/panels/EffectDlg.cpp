#include "panels/EffectDlg.h"

#include "controls/SharedStyle.h"
#include "model/Effect_Data.h"
#include "model/KTV_Data.h"

namespace {

// Layout in dialog units.
constexpr int kListX = 8;
constexpr int kTopY = 3;
constexpr int kEditorWidth = 180;
constexpr int kRightMargin = 8;

CChannelPanel::Options EffectOptions() {
    CChannelPanel::Options options;
    options.editor.bandCount = CEffectDlg::kBandCount;
    options.editor.familyShown = false;
    // The rows' ranges keep the high-pass below the low-pass already.
    options.editor.crossoverOrder = false;
    options.editor.limits = [](int row, const CFilter&, bool) { return CEffectDlg::RowLimits(row); };
    return options;
}

}  // namespace

FrequencyLimits CEffectDlg::RowLimits(int row) {
    // Fader position 135 reads 1000 Hz in snap mode 1 and 191 reads 5000 Hz in snap mode 2, so
    // either end of a crossover's range can be reached with the fader.
    if (row == kHighPassRow)
        return {20, 1000, 0, 135, 1};
    if (row == kLowPassRow)
        return {5000, 20000, 191, 240, 2};
    return {20, 20000, 0, 240, 0};
}

CEffectDlg::CEffectDlg(QWidget* parent) : CChannelPanel(EffectOptions(), parent) {
    // The texts first: the list's header and rows must exist before it is measured.
    ApplyLanguage();
    setFixedSize(DluX(kWidthDlu), DluY(kHeightDlu));
    PlaceEqList(kListX, kTopY);
    Editor()->PlaceColumn(kWidthDlu - kRightMargin - kEditorWidth, kTopY, kEditorWidth);
}

CChannelModel* CEffectDlg::TakeChannel() {
    m_pEffect = Data() ? &Data()->Effect() : nullptr;
    return m_pEffect;
}
