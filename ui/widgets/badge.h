#pragma once

#include <QLabel>

namespace Ostrakon::Gui {

// A small pill with a short text, in one of the variants of the design.
class Badge : public QLabel
{
    Q_OBJECT
public:
    enum class Variant {
        Default,
        Secondary,
        Destructive,
        Outline,
        Ghost,
        Link,
        Success,
        Warning,
        Muted
    };

    Badge(const QString &text, Variant variant, QWidget *parent = nullptr);
    Variant variant() const { return m_variant; }
    void setVariant(Variant variant);

private:
    void restyle();

    Variant m_variant;
};

} // namespace Ostrakon::Gui
