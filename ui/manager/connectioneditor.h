#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace Ostrakon::Core {
class ConnectionStore;
class SessionRegistry;
} // namespace Ostrakon::Core

namespace Ostrakon::Gui {

class Badge;
class ConnectionInfoCard;
class Spinner;
class Theme;

// The fields of one saved connection. Every keystroke is written to the store at once.
class ConnectionEditor : public QWidget
{
    Q_OBJECT
public:
    ConnectionEditor(Core::ConnectionStore *store, Core::SessionRegistry *registry, Theme *theme,
        const QString &configId, QWidget *parent = nullptr);

    // Where the last Test stands, and the message shown once it has ended.
    enum class TestState { Idle, Testing, Ok, Error };
    TestState testState() const { return m_testState; }
    QString testMessage() const { return m_testMessage; }
    // A failed local server's last stderr lines and how it ended, under the outcome.
    QString testServerOutput() const { return m_testOutputText; }
    void test();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showTestOutcome();
    QWidget *field(const QString &label, QWidget *control);

    Core::ConnectionStore *m_store;
    QPointer<Core::SessionRegistry> m_registry;
    Theme *m_theme;
    QString m_id;
    TestState m_testState = TestState::Idle;
    QString m_testMessage;
    QString m_testOutputText;
    QLabel *m_testOutput = nullptr;
    QLineEdit *m_name;
    QPushButton *m_testButton;
    Spinner *m_testSpinner;
    QWidget *m_outcome; // the Test outcome box: an icon beside the message
    QLabel *m_outcomeIcon;
    QLabel *m_outcomeText;
    QComboBox *m_transport;
    QComboBox *m_protocol;
    QSpinBox *m_timeout;
    QWidget *m_stdioGroup;
    QWidget *m_httpGroup;
    QComboBox *m_authMode;
    QWidget *m_bearerField;
    QWidget *m_oauthFields;
    QCheckBox *m_forceConsent;
    QLabel *m_consentLabel = nullptr;
    Badge *m_authorized;
    QPushButton *m_clearTokens;
    QLabel *m_oauthHint;
    QVBoxLayout *m_column;
    ConnectionInfoCard *m_infoCard = nullptr;
    qint64 m_shownTestedAt = -1;
};

} // namespace Ostrakon::Gui
