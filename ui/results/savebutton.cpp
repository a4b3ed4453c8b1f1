/*
 * A push button that holds bytes and a proposed file name, and on a click asks for a path and
 * writes the bytes there. Writing is separate from the dialog: it takes a path and hands failure
 * back as text, which the click handler then shows in a message box. The static name helper needs
 * no button, so a caller can use it to work out the name before constructing one.
 */
#include "savebutton.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

SaveButton::SaveButton(QByteArray bytes, QString suggestedName, QWidget *parent)
    : QPushButton(u"Save…"_s, parent)
    , m_bytes(std::move(bytes))
    , m_suggested(std::move(suggestedName))
{
    setObjectName(u"saveContent"_s);
    setAccessibleName(u"Save…"_s);
    QObject::connect(this, &QPushButton::clicked, this, &SaveButton::chooseAndSave);
}

QString SaveButton::suggestedName(const QString &mimeType, const QString &uri)
{
    const QString fromUri = QUrl(uri).fileName();
    if (!fromUri.isEmpty())
        return fromUri;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    const QString suffix
        = type.isValid() && !type.preferredSuffix().isEmpty() ? type.preferredSuffix() : u"bin"_s;
    const QString stem = mimeType.startsWith(u"image/") ? u"image"_s
        : mimeType.startsWith(u"audio/")                ? u"audio"_s
                                                        : u"content"_s;
    return stem + u'.' + suffix;
}

bool SaveButton::saveTo(const QString &path, QString *error) const
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed or
    // short write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_bytes) != m_bytes.size()
        || !file.commit()) {
        *error = u"The content could not be saved to %1: %2. Choose another place and try again."_s
                     .arg(path, file.errorString());
        return false;
    }
    return true;
}

void SaveButton::chooseAndSave()
{
    const QString path = QFileDialog::getSaveFileName(window(), u"Save"_s, m_suggested);
    // Cancelling the dialog returns an empty path, which is not an error.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(window(), u"Save"_s, error);
}

} // namespace Ostrakon::Gui
