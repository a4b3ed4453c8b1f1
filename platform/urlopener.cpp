/*
 * Checks a URL against the permission tables, then gives it to one opener: the program in BROWSER,
 * else the injected system opener, else the platform's command. There is no falling through: if
 * the chosen one fails, its error is returned and the next is not tried.
 */
#include "urlopener.h"

#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace Ostrakon::Platform {

UrlOpener::UrlOpener(PermissionTables tables, SystemOpener systemOpener, QObject *parent)
    : QObject(parent), m_tables(std::move(tables)), m_systemOpener(std::move(systemOpener))
{ }

Expected<void, QString> UrlOpener::open(const QString &url)
{
    if (!m_tables.mayOpen(url))
        return unexpected(PermissionTables::openRefusal(url));

    const QString browser = qEnvironmentVariable("BROWSER").trimmed();
    if (!browser.isEmpty()) {
        // The convention allows a list of candidates separated by colons; the first one wins.
        const QString program = browser.section(u':', 0, 0);
        // Success means that the program was started; what it then does with the URL is not
        // observed.
        if (!QProcess::startDetached(program, {url}))
            return unexpected(u"Could not start the browser \""_s + program
                + u"\" named by the BROWSER environment variable. Check that variable, or unset it to use the default browser."_s);
        return {};
    }
    if (m_systemOpener) {
        if (!m_systemOpener(QUrl(url, QUrl::StrictMode)))
            return unexpected(u"Could not open "_s + url
                + u" in the default browser. Open it by hand, or set BROWSER."_s);
        return {};
    }
#ifdef Q_OS_MACOS
    const QString opener = u"open"_s;
#else
    const QString opener = u"xdg-open"_s;
#endif
    // The lookup comes first, so a desktop without the command gets the hint about BROWSER.
    if (QStandardPaths::findExecutable(opener).isEmpty() || !QProcess::startDetached(opener, {url}))
        return unexpected(u"Could not open "_s + url
            + u": no default browser was found. Set BROWSER to the browser program to use."_s);
    return {};
}

} // namespace Ostrakon::Platform
