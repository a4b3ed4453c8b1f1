/*
 * Exercises reading, cleaning and writing of server list files. Reading turns JSON with comments
 * into connection configs plus a list of skipped entries, or into an error when there is no list
 * to read. Writing goes the other way and reports which values it replaced; its output is fed back
 * into the reader to show that the two fit together. Argument strings are compared through
 * splitCommandArgs, so the checks depend on the resulting tokens and not on how they were quoted.
 */
#include "core/store/serverlistfile.h"
#include "core/transports/splitcommandargs.h"
#include "tests/core/serverlistsamples.h"
#include "tests/testsupport.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Ostrakon::Core;

class TestServerListFile : public QObject
{
    Q_OBJECT

private slots:
    // Both formats, with comments and trailing commas; every entry that maps becomes a config,
    // every other one is listed with its reason.
    void readsBothFormats()
    {
        const QByteArray text = kSample0;
        // The second argument holds names already in use: "remote" is taken, so the entry comes
        // out as "remote (2)" in the list below.
        auto read = ServerListFile::read(text, {u"remote"_s});
        VERIFY_OK(read);
        QStringList names;
        for (const ConnectionConfig &config : read->configs)
            names << config.name;
        // "files" and "files " with a trailing blank count as different names, so neither gets a
        // number.
        QCOMPARE(names,
            QStringList({u"files"_s, u"remote (2)"_s, u"legacy"_s, u"streaming"_s, u"files "_s}));
        const ConnectionConfig &files = read->configs[0];
        QCOMPARE(files.transport, Transport::Stdio);
        // The blank in "/my dir" and the apostrophe in "it's" need quoting inside the single args
        // string; splitting it has to give back the four separate arguments.
        QCOMPARE(splitCommandArgs(files.stdio.args),
            QStringList(
                {u"-y"_s, u"@modelcontextprotocol/server-filesystem"_s, u"/my dir"_s, u"it's"_s}));
        QCOMPARE(files.stdio.env, KeyValueList({{u"API_KEY"_s, u"k1"_s}}));
        QCOMPARE(files.stdio.cwd.value_or(QString()), u"/tmp"_s);
        QCOMPARE(read->configs[1].transport, Transport::StreamableHttp);
        QCOMPARE(
            read->configs[1].http.headers, KeyValueList({{u"Authorization"_s, u"Bearer t"_s}}));
        QCOMPARE(read->configs[2].transport, Transport::Sse);
        QCOMPARE(read->skipped.size(), 3);
        QCOMPARE(read->skipped[0].name, u"broken"_s);
        QCOMPARE(read->skipped[0].reason, u"it has neither a command nor a url"_s);
        QCOMPARE(read->skipped[1].reason,
            u"its type \"websocket\" is not stdio, http, streamable-http or sse"_s);
        // Only the start of the reason is compared, so the wording after it may change.
        QVERIFY(read->skipped[2].reason.startsWith(u"an argument holds blanks"_s));

        const QByteArray editor = kSample1;
        auto other = ServerListFile::read(editor);
        VERIFY_OK(other);
        QCOMPARE(other->configs.size(), 2);
        QCOMPARE(other->configs[1].stdio.args, u"s.js"_s);
    }

    void refusesWhatIsNoServerList_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("{mcpServers:") << u"The file is not JSON"_s;
        QTest::newRow("no list") << QByteArray(kSample2) << u"The file holds no server list"_s;
        QTest::newRow("list of the wrong kind")
            << QByteArray(kSample3) << u"The file holds no server list"_s;
    }

    void refusesWhatIsNoServerList()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        auto read = ServerListFile::read(text);
        QVERIFY(!read);
        // The prefix comparison leaves room for details after the fixed part of the message.
        QVERIFY2(read.error().message.startsWith(error), qPrintable(read.error().message));
    }

    // Comments and commas only outside strings.
    void stripsJsoncOnlyOutsideStrings()
    {
        QCOMPARE(ServerListFile::stripJsonc(kSample4), QByteArray(kSample5));
        // The comma counts as trailing even with a comment between it and the bracket. It becomes
        // a blank and both line feeds stay, so the text keeps its line count.
        QCOMPARE(ServerListFile::stripJsonc("[1,\n// x\n]"), QByteArray("[1 \n\n]"));
        QCOMPARE(ServerListFile::stripJsonc(kSample6), QByteArray(kSample7));
    }

    // Written out, no secret is: environment values and secret headers become placeholders,
    // and what was read back is the same servers.
    void writesWithoutSecrets()
    {
        ConnectionConfig local;
        local.name = u"local"_s;
        local.transport = Transport::Stdio;
        // In order: command, args, environment and no working directory. The quotes in args keep
        // "my pkg" one argument.
        local.stdio
            = {u"npx"_s, u"-y \"my pkg\""_s, {{u"GITHUB_TOKEN"_s, u"ghp_secret"_s}}, std::nullopt};
        ConnectionConfig remote;
        remote.name = u"remote"_s;
        remote.transport = Transport::StreamableHttp;
        remote.http.url = u"https://example.com/mcp"_s;
        // One header that has to be hidden and one that may be written as it is, to show that the
        // two are told apart.
        remote.http.headers = {{u"X-Api-Key"_s, u"sk-secret"_s}, {u"X-Team"_s, u"blue"_s}};
        remote.http.authMode = AuthMode::Bearer;
        remote.http.bearerToken = u"bearer-secret"_s;
        const ServerListFile::Export written = ServerListFile::write({local, remote});
        const QByteArray text = toJsonBytes(written.document);
        for (const char *secret : {"ghp_secret", "sk-secret", "bearer-secret"})
            QVERIFY2(!text.contains(secret), text.constData());
        // Each placeholder reads "connection: key". X-Team is absent since its value is kept, and
        // the bearer token shows up as an Authorization header although none was set in the
        // headers list.
        QCOMPARE(written.placeholders,
            QStringList(
                {u"local: GITHUB_TOKEN"_s, u"remote: X-Api-Key"_s, u"remote: Authorization"_s}));
        QVERIFY(text.contains(kSample8));
        QVERIFY(text.contains(kSample9));

        // Reads the exported text itself, so the quoting of "my pkg" has to survive the whole
        // round trip.
        auto back = ServerListFile::read(text);
        VERIFY_OK(back);
        QCOMPARE(back->configs.size(), 2);
        QCOMPARE(
            splitCommandArgs(back->configs[0].stdio.args), QStringList({u"-y"_s, u"my pkg"_s}));
        QCOMPARE(back->configs[1].http.url, u"https://example.com/mcp"_s);
    }
};

QTEST_GUILESS_MAIN(TestServerListFile)
#include "tst_serverlistfile.moc"
