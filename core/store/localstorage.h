#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Ostrakon::Core {

// Key -> text, one file per key in a folder, each written atomically (a temporary file that
// replaces the old one), so that a crash in the middle of a write never leaves a torn file.
class LocalStorage
{
public:
    explicit LocalStorage(QString directory);

    // The folder in the user's application data that the window and the CLI share.
    static QString defaultDirectory();

    // The stored text; nothing when the key has no file or the file cannot be read (exists()
    // tells the two apart).
    std::optional<QByteArray> read(const QString &key) const;
    bool exists(const QString &key) const;
    Result<> write(const QString &key, const QByteArray &text);
    // Copies the stored text aside, next to the original, and returns the copy's path.
    Result<QString> backUp(const QString &key, const QString &reason);

    QString pathOf(const QString &key) const;
    // Removes what interrupted writes left: temporary files of processes that no longer run.
    // Runs when the storage is made, at start-up.
    void removeStaleTemporaries() const;
    static constexpr int kForeignTemporaryAgeS = 600;
    const QString &directory() const { return m_directory; }

private:
    QString m_directory;
};

} // namespace Ostrakon::Core
