#pragma once

#include <QObject>

class QDBusVariant;

namespace Ostrakon::Gui {

// Whether the operating system prefers dark colours, and changes of that preference. Newer
// Qt reports it itself; with Qt 6.4 on Linux the desktop portal is asked over D-Bus, and
// without a portal the palette's lightness decides.
class SystemColorScheme : public QObject
{
    Q_OBJECT
public:
    explicit SystemColorScheme(QObject *parent = nullptr);
    bool isDark() const { return m_dark; }

signals:
    void darkChanged(bool dark);

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void setDark(bool dark);
    bool m_dark = false;
};

} // namespace Ostrakon::Gui
