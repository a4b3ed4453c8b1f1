#pragma once

#include <QPushButton>

namespace Ostrakon::Gui {

// "Save…" under a picture, a sound or binary content: asks where (the platform's own file
// dialog) and writes the decoded bytes there.
class SaveButton : public QPushButton
{
    Q_OBJECT
public:
    SaveButton(QByteArray bytes, QString suggestedName, QWidget *parent = nullptr);

    // Writes the bytes to `path`; on failure says why in `error`.
    bool saveTo(const QString &path, QString *error) const;
    const QByteArray &bytes() const { return m_bytes; }

    // A file name for content of this MIME type ("image.png", "audio.wav", "content.bin").
    static QString suggestedName(const QString &mimeType, const QString &uri = {});

private:
    void chooseAndSave();

    QByteArray m_bytes;
    QString m_suggested;
};

} // namespace Ostrakon::Gui
