/*
 * Sets up a label whose look the theme's stylesheet picks through a dynamic property.
 */
#include "badge.h"

#include <QStyle>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

Badge::Badge(const QString &text, Variant variant, QWidget *parent)
    : QLabel(text, parent), m_variant(variant)
{
    setFixedHeight(20);
    setAlignment(Qt::AlignCenter);
    restyle();
}

void Badge::setElidedText(const QString &text, int maxWidth)
{
    ensurePolished(); // the theme's sheet sets the font
    const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, maxWidth);
    setText(shown);
    setToolTip(shown == text ? QString() : text);
    setAccessibleName(text);
}

void Badge::setVariant(Variant variant)
{
    m_variant = variant;
    restyle();
}

// The colours come from the theme's sheet, by variant.
void Badge::restyle()
{
    // Indexed by the enum's value, so the order must follow Variant: Success is 6 and gives
    // "success".
    static const char *const names[] = {"default", "secondary", "destructive", "outline", "ghost",
        "link", "success", "warning", "muted"};
    setProperty("badge", QString::fromLatin1(names[int(m_variant)]));
    // Qt does not re-evaluate a stylesheet when a dynamic property changes; dropping and
    // reapplying the style makes the new value count.
    style()->unpolish(this);
    style()->polish(this);
}

} // namespace Ostrakon::Gui
