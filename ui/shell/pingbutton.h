#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace Ostrakon::Core {
class ActiveConnectionGateway;
}

namespace Ostrakon::Gui {

class Spinner;
class Theme;

// Sends "ping" over the active connection and shows the round trip, or "ping failed".
class PingButton : public QWidget
{
    Q_OBJECT
public:
    PingButton(Core::ActiveConnectionGateway *gateway, Theme *theme, QWidget *parent = nullptr);

    QString resultText() const;
    bool busy() const { return m_busy; }

    void ping();

private:
    void refresh();

    Core::ActiveConnectionGateway *m_gateway;
    Theme *m_theme;
    bool m_busy = false;
    bool m_failed = false;
    std::optional<qint64> m_roundTripMs;
    QLabel *m_result;
    QPushButton *m_button;
    Spinner *m_spinner;
};

} // namespace Ostrakon::Gui
