/*
 * Maps a key to the file KEY.json in m_directory and reads, replaces or copies that file whole.
 * Nothing is cached, so each call looks at the disk, and only write() creates the folder.
 */
#include "localstorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

LocalStorage::LocalStorage(QString directory) : m_directory(std::move(directory))
{ }

QString LocalStorage::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Ostrakon"_s;
}

QString LocalStorage::pathOf(const QString &key) const
{
    return m_directory + u'/' + key + u".json"_s;
}

std::optional<QByteArray> LocalStorage::read(const QString &key) const
{
    QFile file(pathOf(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool LocalStorage::exists(const QString &key) const
{
    return QFile::exists(pathOf(key));
}

Result<> LocalStorage::write(const QString &key, const QByteArray &text)
{
    if (!QDir().mkpath(m_directory))
        return unexpected(
            Error(u"Could not create the folder "_s + m_directory + u" for saved state."_s));
    QSaveFile file(pathOf(key));
    // The old file stays in place until commit() renames the temporary one over it; a failed open
    // or short write skips commit(), so the old text survives.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return unexpected(Error(u"Could not save "_s + pathOf(key) + u": "_s + file.errorString()));
    return {};
}

Result<QString> LocalStorage::backUp(const QString &key, const QString &reason)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss-zzz"_s);
    // Key "state" and reason "bad" give state.bad-STAMP.json. QFile::copy() refuses to overwrite,
    // so the milliseconds in the stamp keep two quick copies apart.
    const QString copy = m_directory + u'/' + key + u"."_s + reason + u"-"_s + stamp + u".json"_s;
    if (!QFile::copy(pathOf(key), copy))
        return unexpected(Error(u"Could not keep a copy of "_s + pathOf(key) + u" at "_s + copy));
    return copy;
}

} // namespace Ostrakon::Core
