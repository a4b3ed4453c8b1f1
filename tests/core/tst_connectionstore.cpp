/*
 * Checks that saved connections survive kills, restarts, damaged files and edits, and that
 * connecting to a server moves the runtime status as expected. Apart from the kill test, which
 * drives a separate writer process, each test builds a StoreFixture: a temporary folder, a session
 * registry and a credential store with one ConnectionStore on top. Tests change the store through
 * its public calls, then look at the result in memory, in the JSON document on disk or in the
 * credential store. The store saves edits with a delay, so a test must flush, wait or destroy the
 * store before it looks at the file.
 */
#include "core/jsonparser.h"
#include "core/store/connectionconfigjson.h"
#include "core/store/connectionstore.h"
#include "core/store/credentialstore.h"
#include "core/store/localstorage.h"
#include "tests/core/sessionfixture.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// A store over a real folder and the real credential store, as the program builds it.
struct StoreFixture {
    // The order of these members matters. storage takes its path from dir, so dir must be built
    // before it. The store holds pointers to the registry, storage and credentials, so it is
    // declared last and is destroyed before them.
    QTemporaryDir dir;
    SessionFixture sessions;
    LocalStorage storage {dir.path()};
    CredentialStore credentials {QStringLiteral("Ostrakon-test")};
    std::unique_ptr<ConnectionStore> store;

    StoreFixture() { restart(); }
    ~StoreFixture()
    {
        // Writes to the credential store (the store's last ones included) finish before it goes.
        store.reset();
        // Runs the event loop while it waits, up to ten seconds, so that credential writes still
        // under way can complete.
        QTRY_COMPARE_WITH_TIMEOUT(credentials.pending(), 0, 10000);
    }

    // Stands for closing and reopening the program over the same folder. References and pointers
    // taken from the previous store are invalid afterwards, so tests fetch configs again.
    void restart()
    {
        // The new store is built first, then the assignment destroys the old one, which saves its
        // waiting edits as it goes. load() has to come after that, or it would read a document
        // without the last changes.
        store = std::make_unique<ConnectionStore>(&sessions.registry, &storage, &credentials);
        TestSupport::await(store->load());
    }

    QString documentPath() const { return storage.pathOf(QStringLiteral("ostrakon-connections")); }
    // What is on disk once the store has written what it was waiting to write.
    QByteArray documentText() const
    {
        // Without the flush, a test that reads right after an edit would see the text from before
        // it. A file that cannot be opened gives an empty result.
        store->flush();
        QFile file(documentPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replaces the stored file as another program would, after the store has written.
    void writeDocument(const QByteArray &text)
    {
        // With nothing left to write, the old store has no edit to save over the new text when
        // restart() destroys it.
        store->flush();
        QDir().mkpath(dir.path());
        QFile file(documentPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    Json document() const { return Json::parse(documentText().toStdString()); }
    // A config must be active, because both the id and the config found for it are dereferenced.
    // The reference points into the store, so it must not be kept across restart() or the removal
    // of that config.
    const ConnectionConfig &active() const { return *store->config(*store->activeConfigId()); }
};

// Trimming drops the newline at the end of the fixture file. A missing fixture gives an empty
// text.
QByteArray fixtureText(const QString &name)
{
    QFile file(TestSupport::fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// Sets the name and leaves the other fields of the patch as they are by default, so a test can
// rename a config without touching its transport settings.
ConfigPatch namePatch(const QString &name)
{
    ConfigPatch patch;
    patch.name = name;
    return patch;
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. State is not shared between tests, so they can run alone or in any order.
class TestConnectionStore : public QObject
{
    Q_OBJECT

private slots:
    // A process killed at any point while it writes the saved connections leaves a document
    // that reads, holding the last state it finished writing or the one after it.
    void killedWhileWriting()
    {
        // One folder serves all the kills, so each writer has to start from whatever the previous
        // one left behind.
        QTemporaryDir dir;
        constexpr int kKills = 1000;
        long highest = 0;
        // The fixed seed repeats the same series of delays in each run, though where a kill lands
        // still depends on the machine's timing.
        QRandomGenerator random(20261214);
        for (int kill = 0; kill < kKills; ++kill) {
            QProcess writer;
            writer.start(QStringLiteral(OSTRAKON_STOREWRITER), {dir.path()});
            QVERIFY(writer.waitForStarted());
            // Most kills land while writing: wait for the first rounds, then a little more.
            writer.waitForReadyRead(5000);
            // Adds 0, 1 or 2 milliseconds. The wait for output before it matters: a writer killed
            // before its first round could leave the previous run's number, say 250, while
            // finished is 0, and the comparison below would fail.
            QTest::qWait(int(random.bounded(3)));
            ::kill(pid_t(writer.processId()), SIGKILL);
            // The process must be gone before its output is collected and the file is read, and
            // before the next writer starts in the same folder.
            writer.waitForFinished();
            // Output such as "1\n2\n" splits into "1", "2" and an empty last piece, which the loop
            // skips. With no output at all, finished stays 0.
            const QList<QByteArray> printed = writer.readAllStandardOutput().split('\n');
            long finished = 0; // the last round the writer said it had written
            for (const QByteArray &line : printed)
                if (!line.isEmpty())
                    finished = std::max(finished, line.toLong());

            // There is no store in this test to ask for the path, so the file name is spelled out
            // and must match the one the store uses.
            QFile file(dir.filePath(QStringLiteral("ostrakon-connections.json")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            auto document
                = JsonParser::parse(std::string_view(text.constData(), size_t(text.size())));
            // On failure the message shows the first 200 bytes of the document, enough to tell an
            // empty file from a truncated one.
            QVERIFY2(document, text.left(200).constData());
            const Json &configs = document->at("state").at("configs");
            // The writer adds a connection only if it loaded none, so the count stays at one over
            // all the runs. A second one would mean that a start did not find the stored
            // connection.
            QCOMPARE(configs.size(), size_t(1));
            // The writer prints a round after writing it. Killed between writing 42 and printing
            // it, finished is 41 and stored is 42; killed before 42 is in place, both are 41. A
            // stored 40 would be a lost write, and 43 cannot appear before 42 is printed.
            const long stored = jsonStringMember(configs.at(0), "name").toLong();
            // A restart begins again at 1 with the stored name: rounds count per run.
            QVERIFY2(stored >= finished && stored <= finished + 1,
                qPrintable(QStringLiteral("stored %1, finished %2").arg(stored).arg(finished)));
            highest = std::max(highest, stored);
            // What an interrupted write leaves is removed by the next start: the document and
            // at most the killed writer's temporary file are there.
            const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            QVERIFY2(left.size() <= 2, qPrintable(left.join(QStringLiteral(", "))));
        }
        // No writer starts after the last kill, so what that kill left is removed here by hand.
        // Then the document must be the only file, hidden ones included.
        LocalStorage(dir.path()).removeStaleTemporaries();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList {QStringLiteral("ostrakon-connections.json")});
        qInfo("%d kills, every document read; highest round %ld", kKills, highest);
    }

    void freshProfileHasOneDefaultConnection()
    {
        StoreFixture f;
        QCOMPARE(f.store->configs().size(), 1);
        const ConnectionConfig &config = f.active();
        QCOMPARE(config.name, QStringLiteral("New connection"));
        QCOMPARE(config.transport, Transport::Stdio);
        QCOMPARE(config.stdio.command, QStringLiteral("npx"));
        QCOMPARE(config.stdio.args, QStringLiteral("-y @modelcontextprotocol/server-everything"));
        QVERIFY(QUuid::fromString(config.id).version() == QUuid::Random);
        const Json document = f.document();
        QCOMPARE(document.at("version").get<int>(), 0);
        QCOMPARE(
            document.at("state").at("activeConfigId").get<std::string>(), config.id.toStdString());
        // The keys themselves must be absent: a null value under either name would fail here too.
        QVERIFY(!document.at("state").at("configs")[0].contains("info"));
        QVERIFY(!document.at("state").at("configs")[0].at("http").contains("oauth"));
    }

    // A burst of edits (typing a name) is written once it settles, and never lost at exit.
    void editsAreWrittenOnceTheySettle()
    {
        StoreFixture f;
        // Reading through documentText() also flushes, so the burst below starts with nothing
        // waiting to be written.
        const QByteArray before = f.documentText();
        const QString id = f.active().id;
        for (const QString &name :
            {QStringLiteral("M"), QStringLiteral("My"), QStringLiteral("My server")})
            f.store->updateConfig(id, namePatch(name));
        QVERIFY(f.store->writePending());
        // The file is read directly, because documentText() would flush and so write the very
        // edits that should still be waiting.
        QFile file(f.documentPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before); // nothing written in the middle of the burst
        file.close();
        // This wait runs the event loop, which lets the delayed write happen. No flush is called,
        // so the store has to write by itself.
        QTRY_VERIFY(!f.store->writePending());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("\"My server\""));
        file.close();

        // Closing the program right after an edit still saves it.
        f.store->updateConfig(id, namePatch(QStringLiteral("Renamed just before exit")));
        // Destroying the store without a flush stands for the program's exit. The fixture's
        // destructor resets the pointer again, which does nothing on an empty one.
        f.store.reset();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("\"Renamed just before exit\""));
    }

    void restartKeepsConfigsAndSelection()
    {
        StoreFixture f;
        // Names are trimmed, so this one is stored as "Second". The next one is only spaces and
        // falls back to "New connection". With the default config that makes three.
        const QString second = f.store->addConfig(QStringLiteral("  Second  "));
        f.store->addConfig(QStringLiteral("   "));
        // Adding a config also selects it, so the second has to be selected again after the third
        // was added.
        f.store->setActiveConfig(second);
        f.store->markDisconnected(QStringLiteral("a runtime that must not survive a restart"));
        f.store->setActiveConfig(second);
        f.restart();
        QCOMPARE(f.store->configs().size(), 3);
        QCOMPARE(f.store->configs().at(1)->name, QStringLiteral("Second"));
        QCOMPARE(f.store->configs().at(2)->name, QStringLiteral("New connection"));
        QCOMPARE(f.store->activeConfigId(), std::optional<QString>(second));
        for (const auto &config : f.store->configs())
            QCOMPARE(f.store->runtime(config->id)->status, RuntimeStatus::Disconnected);
    }

    // The reason column is the part of the kept copy's file name that follows
    // "ostrakon-connections.", so a row checks both that a copy is made and how it is labelled.
    void unusableDocumentsAreKeptAside_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("{\"state\": {\"configs\": [")
                                  << QStringLiteral("unreadable");
        // The version found becomes part of the label. Only the version is wrong in this row; the
        // rest has the expected shape.
        QTest::newRow("version 1")
            << QByteArray(R"({"state":{"configs":[],"activeConfigId":null},"version":1})")
            << QStringLiteral("version-1");
        QTest::newRow("state null")
            << QByteArray(R"({"state":null,"version":0})") << QStringLiteral("unreadable");
        QTest::newRow("configs not a list")
            << QByteArray(R"({"state":{"configs":"x"},"version":0})")
            << QStringLiteral("unreadable");
        // Here the document and its list have the right shape and only a part of one entry has the
        // wrong type, which gets a label of its own.
        QTest::newRow("stdio not an object")
            << QByteArray(R"({"state":{"configs":[{"id":"a","stdio":"x"}]},"version":0})")
            << QStringLiteral("damaged");
        QTest::newRow("http not an object")
            << QByteArray(R"({"state":{"configs":[{"id":"a","http":5}]},"version":0})")
            << QStringLiteral("damaged");
        QTest::newRow("a list") << QByteArray("[1,2]") << QStringLiteral("unreadable");
    }

    // Only a missing file means that nothing is stored: one that cannot be read is never
    // replaced (a folder in its place cannot be read, even by root).
    void unreadableDocumentIsNeverReplaced()
    {
        StoreFixture f;
        // The document has to exist before it can be removed, and a write still waiting would
        // otherwise run during the restart and meet the folder.
        f.store->flush();
        QVERIFY(QFile::remove(f.documentPath()));
        QVERIFY(QDir().mkpath(f.documentPath()));
        QFile inside(f.documentPath() + QStringLiteral("/keep"));
        // This file shows at the end that the folder is still the same one and was not removed and
        // made again.
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.close();
        f.restart();
        QVERIFY2(f.store->warnings().join(u' ').contains(QStringLiteral("could not be read")),
            qPrintable(f.store->warnings().join(u' ')));
        QCOMPARE(f.store->configs().size(), 1); // usable for this run
        f.store->addConfig(QStringLiteral("Another"));
        QVERIFY(QFileInfo(f.documentPath()).isDir());
        QVERIFY(QFile::exists(f.documentPath() + QStringLiteral("/keep")));
    }

    void unusableDocumentsAreKeptAside()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        StoreFixture f;
        f.writeDocument(text);
        f.restart();
        // For the "version 1" row the pattern is "ostrakon-connections.version-1-*.json".
        const QStringList copies = QDir(f.dir.path())
                                       .entryList({QStringLiteral("ostrakon-connections.") + reason
                                           + QStringLiteral("-*.json")});
        QCOMPARE(copies.size(), 1);
        QFile copy(f.dir.filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy must match the original byte for byte, so that nothing the user had is lost,
        // even from text that does not parse.
        QCOMPARE(copy.readAll(), text);
        QVERIFY(f.store->warnings().join(u' ').contains(copies.first()));
        QCOMPARE(f.store->configs().size(), 1);
        // document() flushes first, so this reads the new document that has taken the place of the
        // unusable one.
        QCOMPARE(f.document().at("version").get<int>(), 0);
    }

    void documentWithoutVersionIsAccepted()
    {
        StoreFixture f;
        f.writeDocument(fixtureText(QStringLiteral("store/without-version.json")));
        f.restart();
        QCOMPARE(f.store->configs().size(), 1);
        QCOMPARE(f.active().name, QStringLiteral("Kept"));
        QCOMPARE(
            f.active().http.headers, (KeyValueList {{QStringLiteral("X-A"), QStringLiteral("b")}}));
    }

    void credentialsLiveInTheCredentialStore()
    {
        StoreFixture f;
        // Fails instead of skipping, so that a run without the service cannot pass with the
        // credentials untested.
        if (!f.credentials.available())
            QFAIL(
                "the Secret Service is not running; run the suite through scripts/test-session.sh");
        f.writeDocument(fixtureText(QStringLiteral("store/plain-credentials.json")));
        f.restart();
        QVERIFY(f.credentials.available());
        QCOMPARE(f.active().http.bearerToken, std::optional<QString>(QStringLiteral("tok-123")));
        // Moved out of the document at once…
        QVERIFY(!f.documentText().contains("tok-123"));
        QVERIFY(!f.documentText().contains("s3cret"));
        QVERIFY(!f.documentText().contains("hk-9")); // header values are credentials too
        // The names of variables and headers stay in the document; only their values are moved
        // out.
        QVERIFY(f.documentText().contains("API_KEY"));
        QVERIFY(f.documentText().contains("X-Api-Key"));
        // …and back from the credential store after a restart.
        f.restart();
        QCOMPARE(f.active().http.bearerToken, std::optional<QString>(QStringLiteral("tok-123")));
        QCOMPARE(f.active().stdio.env,
            (KeyValueList {{QStringLiteral("API_KEY"), QStringLiteral("s3cret")}}));
        QCOMPARE(f.active().http.headers,
            (KeyValueList {{QStringLiteral("X-Api-Key"), QStringLiteral("hk-9")}}));

        // A duplicate gets an entry of its own; removing a config deletes its entry.
        f.store->duplicateConfig(QStringLiteral("plain-1"));
        // Duplicating selects the copy, which is how its id is found. The id is kept as a value
        // because the selection changes later.
        const QString copy = *f.store->activeConfigId();
        // Entries are stored under the config's id and written in the background, so the read is
        // repeated until one appears. A null result means that there is no entry.
        QTRY_VERIFY(!TestSupport::await(f.credentials.read(copy)).is_null());
        f.store->removeConfig(QStringLiteral("plain-1"));
        QTRY_VERIFY(TestSupport::await(f.credentials.read(QStringLiteral("plain-1"))).is_null());
        f.store->removeConfig(copy);
        QTRY_VERIFY(TestSupport::await(f.credentials.read(copy)).is_null());
    }

    void removingConfigs()
    {
        StoreFixture f;
        // The id is copied, since the config it comes from is gone after the next line.
        const QString first = f.store->configs().first()->id;
        f.store->removeConfig(first); // the only one: a new default appears at once
        QCOMPARE(f.store->configs().size(), 1);
        QVERIFY(f.store->configs().first()->id != first);
        QCOMPARE(f.store->activeConfigId(), std::optional<QString>(f.store->configs().first()->id));

        const QString a = f.store->configs().first()->id;
        const QString b = f.store->addConfig(QStringLiteral("b"));
        const QString c = f.store->addConfig(QStringLiteral("c"));
        // The list is a, b, c with c active, as the one added last. Removing b leaves a and c with
        // c still active; removing c then leaves a, which becomes active.
        f.store->removeConfig(b); // not active: selection stays
        QCOMPARE(f.store->activeConfigId(), std::optional<QString>(c));
        f.store->removeConfig(c); // active: the first remaining one takes over
        QCOMPARE(f.store->activeConfigId(), std::optional<QString>(a));
    }

    void duplicateLeavesAuthorizationAndInfoBehind()
    {
        StoreFixture f;
        const QString id = f.store->configs().first()->id;
        ConfigPatch patch;
        HttpSettings http = defaultHttpSettings();
        http.bearerToken = QStringLiteral("tok");
        http.headers = {{QStringLiteral("X-Team"), QStringLiteral("blue")}};
        http.scope = QStringLiteral("read write");
        // Authorization and connection info are filled in so that their absence from the copy
        // means something; a fresh config has neither.
        http.oauth = StoredAuthorization {Json {{"client_id", "c"}}, Json {{"access_token", "a"}}};
        patch.http = http;
        StdioSettings stdio = defaultStdioSettings();
        stdio.env = {{QStringLiteral("TOKEN"), QStringLiteral("v")}};
        patch.stdio = stdio;
        patch.info = ConnectionInfo {
            ServerIdentity {QStringLiteral("s"), QStringLiteral("1"), std::nullopt}, Json::object(),
            std::nullopt, 5, std::nullopt};
        f.store->updateConfig(id, patch);
        f.store->duplicateConfig(id);
        const ConnectionConfig &copy = f.active();
        QCOMPARE(copy.name, QStringLiteral("New connection (copy)"));
        QVERIFY(!copy.http.oauth);
        QVERIFY(!copy.info);
        QCOMPARE(copy.http.bearerToken, http.bearerToken);
        QCOMPARE(copy.http.headers, http.headers);
        QCOMPARE(copy.http.scope, http.scope);
        QCOMPARE(copy.stdio.env, stdio.env);
    }

    void connectLifecycle()
    {
        StoreFixture f;
        const QString id = f.store->configs().first()->id;
        ConfigPatch patch;
        // The arguments are one string, so the path is put in quotes to stay a single argument if
        // it contains spaces.
        patch.stdio = StdioSettings {QStringLiteral("node"),
            u'"' + TestSupport::fixture(QStringLiteral("mcp-fixture.mjs")) + QStringLiteral("\""),
            {}, std::nullopt};
        f.store->updateConfig(id, patch);

        QList<RuntimeStatus> statuses;
        // The signal carries only the id, so the status is read at each emission. That records the
        // order of the changes, not just the last one.
        QObject::connect(f.store.get(), &ConnectionStore::runtimeChanged, f.store.get(),
            [&](const QString &changed) { statuses << f.store->runtime(changed)->status; });
        // The task starts running at the call, so the status is already Connecting before it is
        // awaited.
        auto connecting = f.store->connect(id);
        QCOMPARE(f.store->runtime(id)->status, RuntimeStatus::Connecting);
        // A connect that wrote back the config as it was at the start would undo this rename when
        // it stores the server's info.
        f.store->updateConfig(id, namePatch(QStringLiteral("Renamed while connecting")));
        // A task can be moved but not copied, so it is handed over to await().
        TestSupport::await(std::move(connecting));
        QCOMPARE(
            statuses, (QList<RuntimeStatus> {RuntimeStatus::Connecting, RuntimeStatus::Connected}));
        QCOMPARE(f.active().name, QStringLiteral("Renamed while connecting"));
        QCOMPARE(f.active().info->serverInfo->name, QStringLiteral("fixture"));
        QVERIFY(f.active().info->testedAt > 0);
        // Copied, because markDisconnected() below clears the id in the runtime while the test
        // still needs it to find the session.
        const QString connectionId = *f.store->runtime(id)->connectionId;
        QCOMPARE(f.store->activeConnectionId(), std::optional<QString>(connectionId));

        // Another active config leaves the first connection live.
        const QString other = f.store->addConfig(QStringLiteral("other"));
        QCOMPARE(f.store->runtime(id)->status, RuntimeStatus::Connected);
        TestSupport::await(f.store->disconnect()); // acts on "other" only
        QVERIFY(f.sessions.registry.session(connectionId));
        // markDisconnected() takes no id and acts on the active config, so the connected one has
        // to be selected first.
        f.store->setActiveConfig(id);
        f.store->markDisconnected(
            QStringLiteral("The server connection was lost. Reconnect to continue."));
        QCOMPARE(f.store->runtime(id)->status, RuntimeStatus::Error);
        QVERIFY(!f.store->runtime(id)->connectionId);
        QVERIFY(f.sessions.registry.session(connectionId)); // nothing was closed
        // Marking the connection as lost left the session open, so the test closes it itself.
        TestSupport::await(f.sessions.registry.closeConnection(connectionId));
        Q_UNUSED(other);
    }

    void failingConnect()
    {
        StoreFixture f;
        const QString id = f.store->configs().first()->id;
        ConfigPatch patch;
        // The default config uses the bare name npx; the same program given by its full path is
        // refused.
        patch.stdio = StdioSettings {QStringLiteral("/usr/bin/npx"), QString(), {}, std::nullopt};
        f.store->updateConfig(id, patch);
        // The refusal does not come out of the await. It shows only in the runtime, as the Error
        // status with its text and no connection id.
        TestSupport::await(f.store->connect(id));
        QCOMPARE(f.store->runtime(id)->status, RuntimeStatus::Error);
        QCOMPARE(f.store->runtime(id)->error,
            std::optional<QString>(
                QStringLiteral("program not allowed on the configured shell scope: /usr/bin/npx")));
        QVERIFY(!f.store->runtime(id)->connectionId);
    }

    void removedWhileConnecting()
    {
        StoreFixture f;
        const QString id = f.store->configs().first()->id;
        ConfigPatch patch;
        patch.stdio = StdioSettings {QStringLiteral("node"),
            u'"' + TestSupport::fixture(QStringLiteral("mcp-fixture.mjs")) + QStringLiteral("\""),
            {}, std::nullopt};
        f.store->updateConfig(id, patch);
        auto connecting = f.store->connect(id);
        // The config goes while the connect is still under way, so the connect has to find that
        // out when it continues and must not leave a session behind.
        f.store->removeConfig(id);
        TestSupport::await(std::move(connecting));
        // The runtime of a removed id can still be asked for and reads as Disconnected.
        QCOMPARE(f.store->runtime(id)->status, RuntimeStatus::Disconnected);
        QCOMPARE(f.sessions.registry.connectionIds(), QStringList());
        // The child process may end a little after the connect does, so its count is waited for,
        // while the registry must be empty at once.
        QTRY_COMPARE(f.sessions.runner.childCount(), 0);
    }
};

// Runs the tests with an event loop but no GUI, which the waits and child processes need. The moc
// file is included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestConnectionStore)
#include "tst_connectionstore.moc"
