/*
 * Checks UrlOpener, which applies the permission tables and then hands the URL either to the
 * program named in BROWSER or to the system. A small shell script plays the browser and a lambda
 * plays the system opener, so a test can tell which one was used. Each test that changes BROWSER
 * holds an EnvGuard, which puts the old value back.
 */
#include "platform/urlopener.h"
#include "tests/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Ostrakon;
using namespace Ostrakon::Platform;

class TestUrlOpener : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A stand-in browser that records the URL it was given.
    QString browserScript()
    {
        const QString path = m_dir.filePath(QStringLiteral("browser"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The URL lands next to the script as browser.opened, without a line break, so that it can
        // be compared byte for byte.
        file.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$0.opened\"\n");
        // Closed before the script is run, since Linux refuses to execute a file that is open for
        // writing.
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        // A missing file reads as empty, so a test can poll before the browser has written it.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void refusesUrlsOutsideTheScope()
    {
        bool systemCalled = false;
        UrlOpener opener(
            PermissionTables::standard(), [&](const QUrl &) { return systemCalled = true; });
        auto result = opener.open(QStringLiteral("file:///etc/passwd"));
        QVERIFY(!result);
        QCOMPARE(result.error(), QStringLiteral("Not allowed to open url file:///etc/passwd"));
        QVERIFY(!systemCalled);
    }

    void browserVariableWins()
    {
        TestSupport::EnvGuard guard("BROWSER");
        const QString browser = browserScript();
        qputenv("BROWSER", browser.toUtf8());
        bool systemCalled = false;
        UrlOpener opener(
            PermissionTables::standard(), [&](const QUrl &) { return systemCalled = true; });
        // The blank and the ampersand must reach the browser unchanged, within a single argument.
        const QString url
            = QStringLiteral("https://auth.example.com/authorize?client_id=a&state=b c");
        QVERIFY(opener.open(url));
        QTRY_COMPARE(readAll(browser + QStringLiteral(".opened")), url.toUtf8());
        QVERIFY(!systemCalled);
    }

    void systemOpenerWithoutBrowserVariable()
    {
        TestSupport::EnvGuard guard("BROWSER");
        qunsetenv("BROWSER");
        QUrl opened;
        UrlOpener opener(PermissionTables::standard(), [&](const QUrl &url) {
            opened = url;
            return true;
        });
        QVERIFY(opener.open(QStringLiteral("mailto:someone@example.com")));
        QCOMPARE(opened, QUrl(QStringLiteral("mailto:someone@example.com")));
    }

    void browserThatCannotStart()
    {
        TestSupport::EnvGuard guard("BROWSER");
        qputenv("BROWSER", "/nonexistent/browser");
        UrlOpener opener(PermissionTables::standard());
        auto result = opener.open(QStringLiteral("https://example.com/"));
        QVERIFY(!result);
        // The error must name the variable, since that is the setting to correct.
        QVERIFY(result.error().contains(QStringLiteral("BROWSER")));
    }
};

QTEST_GUILESS_MAIN(TestUrlOpener)
#include "tst_urlopener.moc"
