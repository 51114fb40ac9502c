// One QApplication for every test of a program that needs one (the widget and the platform tests),
// created before the first test runs; offscreen unless QT_QPA_PLATFORM says otherwise. The
// settings the editor keeps (recent files, folders, addresses, the language) go to a folder of the
// run's own, so a test never reads what a user or an earlier run left, nor changes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (QApplication::instance()) return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ktv_tests";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
        m_settings = new QTemporaryDir;
        // Files, not the registry: on Windows the native store would outlive the run.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings->path());
    }
    void TearDown() override {
        delete m_settings;
        m_settings = nullptr;
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
    QTemporaryDir* m_settings = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

} // namespace
