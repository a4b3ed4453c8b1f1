#pragma once

#include "docview/markdownrenderer.h"

#include <QColor>
#include <QObject>
#include <QString>

namespace Ostrakon::Core {
class LocalStorage;
}

namespace Ostrakon::Gui {

// The colour tokens of one theme.
struct ThemeTokens {
    QColor background, foreground, card, cardForeground, popover, popoverForeground;
    QColor primary, primaryForeground, secondary, secondaryForeground, muted, mutedForeground;
    QColor accent, accentForeground, destructive, border, input, ring;
    QColor sidebar, sidebarForeground, sidebarPrimary, sidebarPrimaryForeground, sidebarAccent,
        sidebarAccentForeground, sidebarBorder, sidebarRing;
    // Status colours, outside the token set.
    QColor connected, outgoing, successText, warningText;
};

// Light, dark or following the operating system. The preference is kept under the storage
// key "theme"; a change is applied to the whole application in one step.
class Theme : public QObject
{
    Q_OBJECT
public:
    enum class Preference { Light, Dark, System };
    static constexpr char kStorageKey[] = "theme";
    static constexpr int kRadius = 10;

    static const ThemeTokens &light();
    static const ThemeTokens &dark();

    // Reads the stored preference; without storage, or with nothing stored, "system".
    explicit Theme(Core::LocalStorage *storage, QObject *parent = nullptr);

    Preference preference() const { return m_preference; }
    bool isDark() const;
    // The ground of the JSON panels, the code colourer's own in the dark theme.
    QColor jsonPanelBackground() const;
    // The text of a muted badge (an event's level), legible on the muted ground.
    QColor mutedBadgeText() const;
    QString resolvedName() const
    {
        return isDark() ? QStringLiteral("dark") : QStringLiteral("light");
    }
    const ThemeTokens &tokens() const { return isDark() ? dark() : light(); }

    // Persists the preference and applies it.
    void setPreference(Preference preference);
    // What the operating system prefers; followed while the preference is "system".
    void setSystemDark(bool dark);
    bool systemDark() const { return m_systemDark; }

    // The application-wide style sheet for the current tokens.
    QString styleSheet() const;
    // A box that holds an error message (destructive-tinted border, ground and text), for the
    // label named `objectName`.
    QString errorBoxSheet(const QString &objectName) const;
    // The colours documents are drawn in, for the current tokens.
    Docview::DocumentStyle documentStyle() const;

signals:
    void changed();

private:
    Core::LocalStorage *m_storage;
    Preference m_preference = Preference::System;
    bool m_systemDark = false;
};

} // namespace Ostrakon::Gui
