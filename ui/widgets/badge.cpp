#include "badge.h"

#include "ui/theme/theme.h"

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

QString rgba(const QColor &color, double alpha = 1.0)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

} // namespace

Badge::Badge(const QString &text, Variant variant, Theme *theme, QWidget *parent)
    : QLabel(text, parent), m_variant(variant), m_theme(theme)
{
    setFixedHeight(20);
    setAlignment(Qt::AlignCenter);
    restyle();
    QObject::connect(theme, &Theme::changed, this, &Badge::restyle);
}

void Badge::setVariant(Variant variant)
{
    m_variant = variant;
    restyle();
}

void Badge::restyle()
{
    const ThemeTokens &t = m_theme->tokens();
    QString text = rgba(t.foreground), background = u"transparent"_s, border = u"transparent"_s;
    switch (m_variant) {
    case Variant::Default: text = rgba(t.primaryForeground); background = rgba(t.primary); break;
    case Variant::Secondary: text = rgba(t.secondaryForeground); background = rgba(t.secondary); break;
    case Variant::Destructive: text = rgba(t.destructive); background = rgba(t.destructive, 0.10); break;
    case Variant::Outline: border = rgba(t.border); break;
    case Variant::Ghost: break;
    case Variant::Link: text = rgba(t.primary); break;
    case Variant::Success: text = rgba(t.successText); background = rgba(t.connected, 0.15); break;
    case Variant::Warning: text = rgba(t.warningText); background = rgba(QColor(0xf9, 0x9c, 0x00), 0.15); break;
    case Variant::Muted: text = rgba(t.mutedForeground); background = rgba(t.muted); break;
    }
    setStyleSheet(u"QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; padding: 0 8px;"
                  " font-size: 12px; font-weight: 500; }"_s.arg(text, background, border));
}

} // namespace Ostrakon::Gui
