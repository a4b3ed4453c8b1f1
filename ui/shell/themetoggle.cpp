/*
 * A button that sets the theme preference and redraws its own icon when the theme reports a
 * change.
 */
#include "themetoggle.h"

#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ThemeToggle::ThemeToggle(Theme *theme, QWidget *parent) : QToolButton(parent), m_theme(theme)
{
    setObjectName(u"themeToggle"_s);
    setAccessibleName(u"Toggle theme"_s);
    setToolTip(u"Toggle theme"_s);
    setProperty("variant", u"ghost"_s);
    setFixedSize(32, 32);
    setIconSize(QSize(16, 16));
    // Chooses the opposite of what is shown now, so one click always leaves an explicit Light or
    // Dark preference. The icon follows through Theme::changed.
    QObject::connect(this, &QToolButton::clicked, this, [this] {
        m_theme->setPreference(
            m_theme->isDark() ? Theme::Preference::Light : Theme::Preference::Dark);
    });
    QObject::connect(theme, &Theme::changed, this, &ThemeToggle::refresh);
    refresh();
}

void ThemeToggle::refresh()
{
    const bool dark = m_theme->isDark();
    setIcon(Icons::icon(dark ? u"sun"_s : u"moon"_s, m_theme->tokens().foreground, 16));
    // Records by name which icon is set, as the drawn icon itself does not tell.
    setProperty("shows", dark ? u"sun"_s : u"moon"_s);
}

} // namespace Ostrakon::Gui
