/*
 * Keeps one text file per key in a folder. A write creates the folder if needed, fills a temporary
 * file named after the process id, forces it to disk and renames it over the target; a failure on
 * the way removes the temporary and leaves the old document in place. Construction first sweeps
 * out temporaries whose process has ended.
 */
#include "localstorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// A write goes to "<key>.json.tmp-<pid>" first, so that what an interrupted write left is
// known by whose it was.
const QString kTemporaryMark = u".json.tmp-"_s;

// Signal 0 delivers nothing and just tests for existence; EPERM means the process exists but may
// not be signalled. Ids of zero and below are ruled out because kill() takes them as process
// groups.
bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

LocalStorage::LocalStorage(QString directory) : m_directory(std::move(directory))
{
    removeStaleTemporaries();
}

void LocalStorage::removeStaleTemporaries() const
{
    QDir dir(m_directory);
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addSecs(-kForeignTemporaryAgeS);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = entry.fileName();
        // In "a.json.tmp-4242" the mark is at 1 and the rest parses as 4242. A suffix that is no
        // number leaves the file alone.
        const qsizetype mark = name.indexOf(kTemporaryMark);
        if (mark > 0) {
            bool ok = false;
            const qint64 pid = name.sliced(mark + kTemporaryMark.size()).toLongLong(&ok);
            if (ok && !processRuns(pid))
                QFile::remove(entry.filePath());
            continue;
        }
        // Earlier versions wrote "<key>.json.XXXXXX", whose writer cannot be told: such a
        // file is removed once it is old enough that no write can still be under way.
        const qsizetype json = name.lastIndexOf(u".json."_s);
        // ".json." is 6 characters long and exactly 6 must follow: "a.json.Ab12Cd" gives 13 - 1 -
        // 6 = 6.
        if (json > 0 && name.size() - json - 6 == 6 && entry.lastModified().toUTC() < longAgo)
            QFile::remove(entry.filePath());
    }
}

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
    const QString target = pathOf(key);
    // The same folder as the target, so that the rename stays within one file system.
    const QString temporary = m_directory + u'/' + key + kTemporaryMark
        + QString::number(QCoreApplication::applicationPid());
    QFile file(temporary);
    const auto failed = [&](const QString &why) {
        file.close();
        QFile::remove(temporary);
        return unexpected(Error(u"Could not save "_s + target + u": "_s + why));
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(file.errorString());
    // The rename puts a new file in the old one's place, so the old permissions are carried over
    // before any text goes in.
    if (QFile::exists(target))
        file.setPermissions(QFile::permissions(target));
    // The text must reach the disk before the rename, or a power loss could leave the target's
    // name on an incomplete file.
    if (file.write(text) != text.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return failed(file.errorString());
    file.close();
    // rename() replaces the old document in one step: a reader sees the old or the new one.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData())
        != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

Result<QString> LocalStorage::backUp(const QString &key, const QString &reason)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss-zzz"_s);
    const QString copy = m_directory + u'/' + key + u"."_s + reason + u"-"_s + stamp + u".json"_s;
    // QFile::copy() does not overwrite: an existing file of that name makes this fail.
    if (!QFile::copy(pathOf(key), copy))
        return unexpected(Error(u"Could not keep a copy of "_s + pathOf(key) + u" at "_s + copy));
    return copy;
}

} // namespace Ostrakon::Core
