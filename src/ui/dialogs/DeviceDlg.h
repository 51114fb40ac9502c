// The device page of the device settings: gives the connected processor a new ID, or switches the
// editor to another processor found by the last ID search.
#pragma once

#include <QWidget>

#include <functional>

struct LinkState;
class CButtonRadio;
class CSxGroupBox;
class CXPButton;
class QComboBox;

class CDeviceDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int MODE_NEW_ID = 0;
    static constexpr int MODE_RECONNECT = 1;
    using ApplyHandler = std::function<void(int mode, int id)>;

    // OK hands the choice to the apply handler (the settings dialog sets the view's).
    // The lists offer `link`'s current processor and the IDs its last search found.
    explicit CDeviceDlg(const LinkState& link, QWidget* parent = nullptr);
    void SetApplyHandler(ApplyHandler handler) { m_apply = std::move(handler); }

    // Fills both lists from the link state's deviceId and deviceIdTable (done once at construction).
    void Reload();
    void ApplyLanguage();
    int Mode() const { return m_nMode; }
    void SetMode(int mode);
    int NewId() const;
    int FoundId() const;
    // OK: applies the choice. Reconnecting also closes the dialog the page is shown in.
    void OnOk();

    QComboBox* NewIdList() const { return m_pNewIds; }
    QComboBox* FoundIdList() const { return m_pFoundIds; }
    CButtonRadio* NewIdRadio() const { return m_pNewIdRadio; }
    CButtonRadio* ReconnectRadio() const { return m_pReconnectRadio; }
    CXPButton* OkButton() const { return m_pOk; }

signals:
    // The settings dialog that shows the page should close.
    void closeRequested();

private:
    const LinkState& m_link;
    void UpdateEnabled();

    CSxGroupBox* m_pGroup;
    CButtonRadio* m_pNewIdRadio;
    CButtonRadio* m_pReconnectRadio;
    QComboBox* m_pNewIds;
    QComboBox* m_pFoundIds;
    CXPButton* m_pOk;
    ApplyHandler m_apply;
    int m_nMode = MODE_NEW_ID;
};
