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
    // Shows `text`, ended with "…" past `maxWidth` pixels (the whole of it in the tooltip and
    // for assistive technology), so that a long name cannot push its neighbours out of view.
    void setElidedText(const QString &text, int maxWidth = kMaxTextWidth);
    static constexpr int kMaxTextWidth = 200;
    void setVariant(Variant variant);

private:
    void restyle();

    Variant m_variant;
};

} // namespace Ostrakon::Gui
