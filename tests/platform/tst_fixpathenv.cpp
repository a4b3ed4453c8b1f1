/*
 * Checks how PATH is rebuilt from the login shell's answer, the inherited value and a fixed list
 * of fallbacks. Small scripts written into a temporary directory play the login shell, so each
 * case controls the exact output, exit status and timing. The table test sets SHELL and PATH,
 * calls fix_path_env and compares the new PATH. Other tests call runLoginShell and
 * chooseLoginShell directly, and one uses the real bash.
 */
#include "platform/fixpathenv.h"
#include "tests/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Ostrakon;
using namespace Ostrakon::Platform;
using TestSupport::EnvGuard;

class TestFixPathEnv : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A stand-in login shell: a script that prints `output` and exits with `status`.
    QByteArray scriptedShell(const QByteArray &name, const QByteArray &output, int status = 0)
    {
        // The table test passes its row name, so every row gets a script file of its own.
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The output stands in single quotes and goes through %s, so percent signs and backslashes
        // print as they are. An apostrophe would end the quoting, so rows must not contain one.
        file.write(
            "#!/bin/sh\nprintf '%s' '" + output + "'\nexit " + QByteArray::number(status) + "\n");
        // The file has to be closed before it is run: Linux refuses to execute a file that is
        // still open for writing.
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path.toUtf8();
    }

private slots:
    void repairsFromScriptedShells_data()
    {
        QTest::addColumn<QByteArray>("shell"); // "script:<output>", "status:<n>:<output>" or a path
        QTest::addColumn<QByteArray>("inherited"); // "<unset>" for no PATH at all
        QTest::addColumn<QByteArray>("expected");

        const QByteArray fallback
            = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
        // The shell gives three entries, the inherited ones are already among them, and the
        // fallbacks add the three still missing: /usr/local/bin, /usr/sbin and /sbin.
        QTest::newRow("shell first, then missing fallbacks")
            << QByteArray("script:__MCP_PATH__/opt/homebrew/bin:/usr/bin:/bin")
            << QByteArray("/usr/bin:/bin")
            << QByteArray("/opt/homebrew/bin:/usr/bin:/bin:/usr/local/bin:/usr/sbin:/sbin");
        QTest::newRow("banner before the marker is ignored")
            << QByteArray("script:Welcome back!\nLast login: today\n__MCP_PATH__/a")
            << QByteArray("/c") << "/a:/c:" + fallback;
        QTest::newRow("empty segment dropped, newline trimmed") << QByteArray(
            "script:__MCP_PATH__/a::/b\n") << QByteArray("/c") << "/a:/b:/c:" + fallback;
        QTest::newRow("no marker contributes nothing")
            << QByteArray("script:/a:/b") << QByteArray("/c") << "/c:" + fallback;
        // Only /a lies between the two markers; /b comes after the second and is dropped.
        QTest::newRow("second marker ends the piece")
            << QByteArray("script:__MCP_PATH__/a__MCP_PATH__/b") << QByteArray("/c")
            << "/a:/c:" + fallback;
        QTest::newRow("non-zero exit still counts")
            << QByteArray("status:3:__MCP_PATH__/a") << QByteArray("/c") << "/a:/c:" + fallback;
        // Entries are compared as text, so /usr/bin/ and /usr/bin both stay.
        QTest::newRow("trailing slash is another entry")
            << QByteArray("script:__MCP_PATH__/usr/bin/") << QByteArray("/usr/bin")
            << QByteArray(
                   "/usr/bin/:/usr/bin:/opt/homebrew/bin:/usr/local/bin:/bin:/usr/sbin:/sbin");
        // The shell's list shrinks to /x and /bin, the inherited one adds just /y, and the
        // fallbacks then come without /bin.
        QTest::newRow("repeats keep their first place")
            << QByteArray("script:__MCP_PATH__/x:/bin:/x") << QByteArray("/bin:/y:/x:/y")
            << QByteArray("/x:/bin:/y:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/usr/sbin:/sbin");
        // A shell that cannot be started counts as one with no answer: the inherited entries lead
        // and the fallbacks follow.
        QTest::newRow("missing shell program")
            << QByteArray("/nonexistent/bin/zsh") << QByteArray("/c:/usr/bin")
            << QByteArray("/c:/usr/bin:/opt/homebrew/bin:/usr/local/bin:/bin:/usr/sbin:/sbin");
        QTest::newRow("empty SHELL fails to start")
            << QByteArray("") << QByteArray("/c") << "/c:" + fallback;
        QTest::newRow("inherited PATH unset")
            << QByteArray("script:__MCP_PATH__/a") << QByteArray("<unset>") << "/a:" + fallback;
    }

    void repairsFromScriptedShells()
    {
        QFETCH(QByteArray, shell);
        QFETCH(QByteArray, inherited);
        QFETCH(QByteArray, expected);
        QVERIFY(m_dir.isValid());

        QByteArray program = shell;
        if (shell.startsWith("script:"))
            program = scriptedShell(QTest::currentDataTag(), shell.mid(7));
        else if (shell.startsWith("status:")) {
            const QList<QByteArray> parts = shell.split(':');
            // "status:3:" is nine characters long, so cutting there works for a status of one
            // digit. The output is cut from the whole string because it may contain colons itself.
            program = scriptedShell(QTest::currentDataTag(), shell.mid(9), parts.at(1).toInt());
        }

        EnvGuard shellGuard("SHELL");
        EnvGuard pathGuard("PATH");
        qputenv("SHELL", program);
        // An unset variable is not the same as an empty one, and a table cell cannot hold that
        // difference, hence the marker text.
        if (inherited == "<unset>")
            qunsetenv("PATH");
        else
            qputenv("PATH", inherited);

        // Both variables must be in place by now, as the function takes its input from the
        // environment and writes PATH back there.
        fix_path_env();
        QCOMPARE(qgetenv("PATH"), expected);
    }

    // The shell is asked with exactly "-ilc" and the echo command: a shell that runs its
    // second argument reports the inherited PATH back behind the marker.
    void runsTheEchoCommand()
    {
        const QString path = m_dir.filePath(QStringLiteral("runs-command"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // With a first argument other than -ilc the script exits without output. Otherwise it
        // prints some noise and becomes a shell that runs the command it was given.
        file.write(
            "#!/bin/sh\n[ \"$1\" = -ilc ] || exit 1\nprintf 'noise'\nexec /bin/sh -c \"$2\"\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);

        const std::optional<QByteArray> output = runLoginShell(path.toUtf8());
        QVERIFY(output);
        // The noise is still there: runLoginShell returns the raw output, and cutting at the
        // marker happens later.
        QCOMPARE(*output, "noise__MCP_PATH__" + qgetenv("PATH"));
    }

    // A background job of the start-up files keeps the pipes open; the shell's exit is what
    // counts. A shell that never exits is given up on.
    void backgroundJobsAndHangingShells()
    {
        // Unlike scriptedShell, this takes the script's whole body, so a case can start jobs or
        // hang.
        const auto script = [&](const QString &name, const QByteArray &body) {
            const QString path = m_dir.filePath(name);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("#!/bin/sh\n" + body);
            file.close();
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
            return path.toUtf8();
        };
        // Waiting for the pipes would run into the bound and give nothing.
        const auto output = runLoginShell(
            script(QStringLiteral("agent"), "(sleep 30 &)\nprintf '__MCP_PATH__/from/shell'\n"),
            3000);
        QVERIFY(output);
        // The job holds the output pipe for 30 seconds and the bound is 3, so a result here proves
        // that the shell's exit ended the wait.
        QCOMPARE(*output, QByteArray("__MCP_PATH__/from/shell"));

        const auto hanging = runLoginShell(
            script(QStringLiteral("hangs"), "printf '__MCP_PATH__/x'\nexec sleep 30\n"), 300);
        // The script had already printed a usable answer, but output from a shell that overruns
        // its 300 milliseconds is discarded and not used in part.
        QVERIFY(!hanging);
    }

    void realLoginShell()
    {
        if (!QFile::exists(QStringLiteral("/bin/bash")))
            QSKIP("bash is not installed");
        EnvGuard shellGuard("SHELL");
        EnvGuard pathGuard("PATH");
        qputenv("SHELL", "/bin/bash");
        // /only/inherited is not among the fallbacks, so finding it afterwards shows that the old
        // value was merged in and not replaced.
        qputenv("PATH", "/only/inherited:/usr/bin");
        fix_path_env();
        const QList<QByteArray> entries = qgetenv("PATH").split(':');
        QVERIFY(!qgetenv("PATH").contains("__MCP_PATH__"));
        QVERIFY(entries.contains("/only/inherited"));
        QVERIFY(entries.contains("/sbin"));
        // A set drops repeats, so equal sizes mean that no entry occurs twice, whatever this
        // machine's start-up files add.
        QCOMPARE(entries.size(), QSet<QByteArray>(entries.begin(), entries.end()).size());
    }

    void choosesTheShell_data()
    {
        QTest::addColumn<QByteArray>("value");
        // Tells a variable that is not set from one that is set but empty; the two have different
        // results.
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unset") << QByteArray() << false << QByteArray("/bin/zsh");
        QTest::newRow("set") << QByteArray("/bin/bash") << true << QByteArray("/bin/bash");
        QTest::newRow("empty is used as it is") << QByteArray("") << true << QByteArray("");
        // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the value is passed over for
        // the default shell.
        QTest::newRow("invalid UTF-8")
            << QByteArray("/bin/\xff\xfe") << true << QByteArray("/bin/zsh");
    }

    void choosesTheShell()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, set);
        QFETCH(QByteArray, expected);
        // A null pointer stands for an unset variable, as with getenv. An empty QByteArray still
        // gives a valid pointer to an empty string, which keeps the two cases apart.
        QCOMPARE(chooseLoginShell(set ? value.constData() : nullptr), expected);
    }
};

QTEST_GUILESS_MAIN(TestFixPathEnv)
#include "tst_fixpathenv.moc"
