#pragma once

#include <QLabel>

namespace Ostrakon::Gui {

// A one-line label that ends its text with "…" when it does not fit, instead of cutting it
// off; the whole text stays in the tooltip and for assistive technology.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    QString m_fullText;
};

} // namespace Ostrakon::Gui
