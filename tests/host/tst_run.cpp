/*
 * Starts the built program in a prepared environment and checks how it gives up when it cannot
 * open a display. Both rows expect the same exit code and one message line, and differ in the
 * reason given.
 */
#include "tests/testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

// Starts the real program the way a user would, without a usable display.
class TestRun : public QObject
{
    Q_OBJECT

private slots:
    void withoutADisplay_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no display at all")
            << QStringList {} << QStringLiteral("a graphical session is needed");
        // Naming the platform plugin makes the program try to connect, and the connection itself
        // fails.
        QTest::newRow("display that cannot be reached")
            << QStringList {QStringLiteral("DISPLAY=:987"), QStringLiteral("QT_QPA_PLATFORM=xcb")}
            << QStringLiteral("the application could not be run");
    }

    void withoutADisplay()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, expected);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The tester's own display settings go first; a row then adds back what it needs.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/nonexistent/shell"));
        // The value is everything after the first equals sign.
        for (const QString &entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));

        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(OSTRAKON_BINARY_DIR "/host/ostrakon"));
        QVERIFY(app.waitForFinished(30000));
        // An exit code means something only after a normal exit, so this comes first.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 101);
        // Other output, such as messages from Qt, is left out of the count.
        const QStringList lines = QString::fromLocal8Bit(app.readAllStandardError())
                                      .split(u'\n', Qt::SkipEmptyParts)
                                      .filter(QStringLiteral("ostrakon:"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(expected), qPrintable(lines.first()));
    }
};

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
