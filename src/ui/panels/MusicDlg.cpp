#include "ui/panels/MusicDlg.h"

#include "core/channels/KTV_Data.h"
#include "core/channels/Music_InData.h"
#include "core/model/Notifier.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/SharedStyle.h"

namespace {

// Layout in dialog units (the same places as on the microphone panel).
constexpr int kStripX = 3;
constexpr int kStripWidth = 70;
constexpr int kListX = 75;
constexpr int kTopY = 3;
constexpr int kRightMargin = 3;

CChannelPanel::Options MusicOptions() {
    CChannelPanel::Options options;
    options.editor.bandCount = CMusicDlg::kBandCount;
    return options;
}

} // namespace

CMusicDlg::CMusicDlg(QWidget* parent)
    : CInputChannelPanel(MusicOptions(),
                         {IDC_NOISEGATE_EDIT, IDC_NOISEGATE_SPIN, IDC_NOISEGATE_FADER, IDC_DELAY_EDIT, IDC_DELAY_SPIN,
                          IDC_DELAY_FADER},
                         parent) {
    // Every change of the text counts, typed or shown; the formatted values ("…ms") never match.
    connect(DelayEdit(), &QLineEdit::textChanged, this, &CMusicDlg::OnDelayText);

    ApplyLanguage();
    setFixedSize(DluX(kWidthDlu), DluY(kHeightDlu));
    PlaceInputStrip(kStripX, kStripWidth, 0);
    const int editorX = PlaceEqList(kListX, kTopY);
    Editor()->PlaceColumn(editorX, kTopY, kWidthDlu - kRightMargin - editorX);
}

CInputChannel* CMusicDlg::TakeInput() {
    // The panel shows the view's current music channel, which is always the first.
    m_pMusic = Data() ? &Data()->Music(0) : nullptr;
    return m_pMusic;
}

void CMusicDlg::OnDelayText(const QString& text) {
    if (text == QLatin1String(kGreetingKey)) ShowMessage(kGreeting);
}
