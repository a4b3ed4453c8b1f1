#pragma once

#include "core/store/connectionconfig.h"

#include <QWidget>

namespace Ostrakon::Gui {

class Theme;

// What a server said about itself at the last successful handshake, from the saved snapshot.
class ConnectionInfoCard : public QWidget
{
    Q_OBJECT
public:
    ConnectionInfoCard(const Core::ConnectionInfo &info, Theme *theme, QWidget *parent = nullptr);

    static QString displayName(const Core::ConnectionInfo &info);
    QStringList
    visibleTexts() const; // every text the card shows, in order, for tests and accessibility
};

} // namespace Ostrakon::Gui
