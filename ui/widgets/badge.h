#pragma once

#include <QLabel>

namespace Ostrakon::Gui {

class Theme;

// A small pill with a short text, in one of the variants of the design.
class Badge : public QLabel
{
    Q_OBJECT
public:
    enum class Variant { Default, Secondary, Destructive, Outline, Ghost, Link, Success, Warning, Muted };

    Badge(const QString &text, Variant variant, Theme *theme, QWidget *parent = nullptr);
    Variant variant() const { return m_variant; }
    void setVariant(Variant variant);

private:
    void restyle();

    Variant m_variant;
    Theme *m_theme;
};

} // namespace Ostrakon::Gui
