#pragma once

#include <QImage>
#include <QWidget>

namespace Ostrakon::Gui {

// A picture scaled down to the width it has, never up, with rounded corners and a thin border.
// Bytes that are no picture show a sentence saying so.
class ImageBlock : public QWidget
{
    Q_OBJECT
public:
    ImageBlock(const QByteArray &bytes, const QString &alternativeText, QWidget *parent = nullptr);

    bool isValid() const { return !m_image.isNull(); }
    const QImage &image() const { return m_image; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QString m_alternative;
};

} // namespace Ostrakon::Gui
