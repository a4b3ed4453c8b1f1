/*
 * Checks the rules that decide which programs may be started and which URLs may be fetched or
 * opened. Data-driven tests feed single names and URLs to the standard tables, one test compares
 * the whole program list, and another fixes the refusal texts. The tests of HttpClient,
 * ProcessRunner and UrlOpener expect the same texts, so a change of wording affects them too.
 */
#include "platform/permissiontables.h"

#include <QtTest>

using namespace Ostrakon;
using namespace Ostrakon::Platform;

class TestPermissionTables : public QObject
{
    Q_OBJECT

private slots:
    void programs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("npx") << QStringLiteral("npx") << true;
        QTest::newRow("python3") << QStringLiteral("python3") << true;
        // The table is not narrowed to the running platform, so a Windows file name must pass on
        // Unix as well.
        QTest::newRow("another system's name") << QStringLiteral("uvx.exe") << true;
        QTest::newRow("cmd") << QStringLiteral("cmd") << true;
        // A listed name is no longer accepted once a directory is put before it. The match is on
        // the exact text, so case and blanks count too.
        QTest::newRow("full path") << QStringLiteral("/usr/local/bin/npx") << false;
        QTest::newRow("wrong case") << QStringLiteral("Python3") << false;
        QTest::newRow("trailing blank") << QStringLiteral("npx ") << false;
        QTest::newRow("not listed") << QStringLiteral("curl") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void programs()
    {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        const PermissionTables tables = PermissionTables::standard();
        QCOMPARE(tables.allowedProgram(name).has_value(), allowed);
        // Evaluated only for allowed names, as a refused one gives an empty optional.
        if (allowed)
            QCOMPARE(tables.allowedProgram(name)->cmd, name);
    }

    void tableIsComplete()
    {
        const PermissionTables tables = PermissionTables::standard();
        QStringList names;
        for (const AllowedProgram &program : tables.allowedPrograms())
            names << program.name;
        // Order counts as well as content: adding, removing or moving an entry in the table means
        // changing this string.
        QCOMPARE(names.join(u' '),
            QStringLiteral(
                "npx npx.cmd npm npm.cmd pnpm yarn node node.exe bun bunx deno uv "
                "uvx uv.exe uvx.exe pipx python python3 python.exe docker sh bash env cmd"));
    }

    void urls_data()
    {
        QTest::addColumn<QString>("url");
        // Separate expectations, because opening allows more than fetching: mailto and tel may be
        // opened but not fetched.
        QTest::addColumn<bool>("fetch");
        QTest::addColumn<bool>("open");
        QTest::newRow("https any host and port")
            << QStringLiteral("https://mcp.example.com:8443/mcp") << true << true;
        QTest::newRow("http loopback")
            << QStringLiteral("http://127.0.0.1:3000/sse") << true << true;
        QTest::newRow("ftp") << QStringLiteral("ftp://example.com/file") << false << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:someone@example.com") << false << true;
        QTest::newRow("tel") << QStringLiteral("tel:+15550100") << false << true;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false << false;
        // The scheme alone is not enough: without the double slash even http is refused.
        QTest::newRow("scheme without slashes")
            << QStringLiteral("http:example.com") << false << false;
    }

    void urls()
    {
        QFETCH(QString, url);
        QFETCH(bool, fetch);
        QFETCH(bool, open);
        const PermissionTables tables = PermissionTables::standard();
        QCOMPARE(tables.mayFetch(url), fetch);
        QCOMPARE(tables.mayOpen(url), open);
    }

    void refusalTexts()
    {
        QCOMPARE(PermissionTables::spawnRefusal(QStringLiteral("/bin/sh")),
            QStringLiteral("program not allowed on the configured shell scope: /bin/sh"));
        QCOMPARE(PermissionTables::fetchRefusal(QStringLiteral("ftp://x")),
            QStringLiteral("url not allowed on the configured scope: ftp://x"));
        QCOMPARE(PermissionTables::openRefusal(QStringLiteral("file:///x")),
            QStringLiteral("Not allowed to open url file:///x"));
    }
};

QTEST_GUILESS_MAIN(TestPermissionTables)
#include "tst_permissiontables.moc"
