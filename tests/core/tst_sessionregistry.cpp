/*
 * Runs the session registry against a scripted fixture server and checks what a caller sees: which
 * handshake opens a session, what its log keeps, how listeners follow that log, and how failures
 * are worded. A test that needs a connection builds its own SessionFixture, opens a config through
 * it and sends requests by connection id, then reads the outcome from the result and from the
 * session's notifications. The log tests also append entries by hand, so that size and order can
 * be checked exactly. The gateway test puts a fake store in front of the registry to steer which
 * connection counts as active.
 */
#include "core/session/activeconnectiongateway.h"
#include "core/store/connectionconfigjson.h"
#include "tests/core/sessionfixture.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Stands in for the store behind the gateway. A test sets id to choose the active connection, and
// marked keeps the message of each markDisconnected call in order, so both the number of calls and
// their text can be checked.
struct FakeStore : ActiveConnectionSource {
    std::optional<QString> id;
    QList<std::optional<QString>> marked;
    std::optional<QString> activeConnectionId() const override { return id; }
    void markDisconnected(const std::optional<QString> &message) override
    {
        marked.append(message);
    }
};

// Builds an entry without an id or a time. The tests read both from the log after appendEvent,
// which is where they are expected to be filled in.
EventEntry systemEntry(const QString &text)
{
    EventEntry entry;
    entry.direction = EventDirection::System;
    entry.method = QStringLiteral("error");
    entry.message = text;
    return entry;
}

} // namespace

using namespace Qt::StringLiterals;

class TestSessionRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Left on automatic, a local server is asked "server/discover" first: its answer, or the
    // error only a server of the stateless revision gives, settles it; any other error or
    // silence means "initialize".
    void revisionDetection_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("handshake"); // empty: fails
        // Compared only when handshake is empty, so the rows that open a session leave it empty.
        QTest::addColumn<QString>("error");
        QTest::newRow("stateless") << u"modern"_s << u"server/discover"_s << QString();
        // Without flags the fixture answers the probe with an ordinary error, and the client goes
        // on to initialize. The log in subscriptionReplaysThenFollows shows both requests.
        QTest::newRow("stateful, answers an error") << QString() << u"initialize"_s << QString();
        QTest::newRow("stateful, silent")
            << u"silent=server/discover"_s << u"initialize"_s << QString();
        // An answer that names no shared version ends the attempt. Falling back to initialize here
        // would hide the real reason from the user.
        QTest::newRow("stateless, another version")
            << u"modern modern-version=2099-01-01"_s << QString()
            << u"The server does not speak protocol version 2026-07-28; it speaks 2099-01-01."_s;
    }

    void revisionDetection()
    {
        QFETCH(QString, flags);
        QFETCH(QString, handshake);
        QFETCH(QString, error);
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture(flags));
        // A failed open holds no session, so this branch has to return before the dereferences
        // below.
        if (handshake.isEmpty()) {
            QVERIFY(!session);
            QCOMPARE(session.error().message, error);
            return;
        }
        QVERIFY2(session, TestSupport::why(session));
        QCOMPARE((*session)->client()->handshake().method, handshake);
        // A request after the handshake shows that the session chosen this way works, not merely
        // that it opened.
        QVERIFY(f.send((*session)->id, u"tools/list"_s));
    }

    // The stateless revision when the connection names it: "server/discover" instead of a
    // handshake, and the version, capabilities and identity in every request's "_meta".
    void statelessRevision()
    {
        SessionFixture f;
        ConnectionConfig config = SessionFixture::fixture(u"modern"_s);
        config.protocol = u"2026-07-28"_s;
        auto session = f.open(config);
        QVERIFY2(session, TestSupport::why(session));
        QCOMPARE((*session)->serverInfo->name, u"fixture-modern"_s);
        QCOMPARE((*session)->client()->handshake().method, u"server/discover"_s);
        QCOMPARE((*session)->instructions.value_or(QString()), u"Stateless."_s);
        auto echoed = f.send((*session)->id, u"tools/call"_s, Json {{"name", "echo"}});
        QVERIFY2(echoed, TestSupport::why(echoed));
        // The echo tool hands back the metadata it received as JSON inside a text item, so it is
        // parsed a second time before its members can be read.
        const Json meta
            = Json::parse(jsonStringMember(echoed->at("content").at(0), "text").toStdString());
        QCOMPARE(
            jsonStringMember(meta, "io.modelcontextprotocol/protocolVersion"), u"2026-07-28"_s);
        QCOMPARE(
            jsonStringMember(jsonObjectMember(meta, "io.modelcontextprotocol/clientInfo"), "name"),
            u"ostrakon"_s);
        QVERIFY(meta.contains("io.modelcontextprotocol/clientCapabilities"));
        // There is no "ping" in this revision; a discovery round trip stands in.
        auto ping = f.send((*session)->id, u"ping"_s);
        QVERIFY2(ping, TestSupport::why(ping));

        // A server of this revision that speaks another version of it, and a server of the
        // older one: each says so.
        config = SessionFixture::fixture(u"modern modern-version=2099-01-01"_s);
        config.protocol = u"2026-07-28"_s;
        auto other = f.open(config);
        QVERIFY(!other);
        QCOMPARE(other.error().message,
            u"The server does not speak protocol version 2026-07-28; it speaks 2099-01-01."_s);
        // The same plain fixture opens under automatic detection by way of initialize. With the
        // revision named there is no such fallback, so the open fails.
        config = SessionFixture::fixture();
        config.protocol = u"2026-07-28"_s;
        auto legacy = f.open(config);
        QVERIFY(!legacy);
        QVERIFY2(legacy.error().message.startsWith(u"The server does not answer server/discover"),
            qPrintable(legacy.error().message));

        // Saved with the connection; an unknown revision reads as automatic.
        ConnectionConfig saved = SessionFixture::fixture();
        saved.protocol = u"2026-07-28"_s;
        QCOMPARE(configFromJson(configToJson(saved, false))->protocol.value_or(QString()),
            u"2026-07-28"_s);
        // The unknown revision is written into the JSON rather than the config, so it is the
        // reader that meets it. The rest of the config must still load: only protocol ends up
        // unset.
        Json unknown = configToJson(saved, false);
        unknown["protocol"] = "1999-01-01";
        QVERIFY(!configFromJson(unknown)->protocol);
    }

    // Checks the limit on the number of entries, and that ids go on rising across both dropped and
    // cleared entries.
    void eventLogIsBoundedAndKeepsCounting()
    {
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture());
        QVERIFY(session);
        ConnectionSession *s = *session;
        s->clearNotifications();
        // Read after the clear, which empties the log but leaves the counter where it was. The ids
        // below are therefore relative to this value and not to 0.
        const qint64 before = s->notificationSeq(); // the handshake's entries
        // One entry more than the log holds. The ids run from before + 1 to before + 501; the
        // oldest is dropped, which leaves 500 entries starting at before + 2.
        for (int i = 0; i < 501; ++i)
            s->appendEvent(systemEntry(QString::number(i)));
        QCOMPARE(s->notifications().size(), size_t(500));
        QCOMPARE(s->notifications().front()->id, before + 2);
        QCOMPARE(s->notifications().back()->id, before + 501);
        s->clearNotifications();
        s->appendEvent(systemEntry(QStringLiteral("after clear")));
        // Clearing does not restart the numbering: the next id follows before + 501.
        QCOMPARE(s->notifications().front()->id, before + 502);
        QVERIFY(s->notifications().front()->ts > 0);
    }

    // The log holds within its byte budget too, and an answer nobody waits for is logged as a
    // preview.
    void eventLogIsBoundedInBytes()
    {
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture(u"stray-answers=3"_s));
        QVERIFY(session);
        ConnectionSession *s = *session;
        // The stray answers arrive on their own time, with no request to wait for, so the count is
        // polled.
        QTRY_COMPARE(SessionFixture::methods(s).count(u"system/error"_s), 3);
        for (const SharedEventEntry &entry : s->notifications())
            if (entry->method == u"error") {
                // 71,680 characters: room for the preview and for the closing note that gives the
                // full size.
                QVERIFY(entry->message->size() < 70 * 1024);
                QVERIFY2(entry->message->endsWith(u" bytes in all)"_s),
                    qPrintable(entry->message->right(100)));
            }

        s->clearNotifications();
        // 4,194,304 characters each. Twenty of them make 83,886,080, which has to exceed the byte
        // budget while staying far below the limit of 500 entries, so only the budget can cause
        // the drops.
        const std::string big(4 << 20, 'x');
        for (int i = 0; i < 20; ++i) {
            EventEntry entry = systemEntry(QString::number(i));
            entry.response = std::make_shared<const Json>(big);
            s->appendEvent(std::move(entry));
        }
        QVERIFY(s->notificationBytes() <= ConnectionSession::kMaxEventBytes);
        QVERIFY(s->notifications().size() < 20);
        // Entries are dropped from the old end, so the newest one survives.
        QCOMPARE(*s->notifications().back()->message, u"19"_s);
    }

    void throwingListenerDoesNotStopOthers()
    {
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture());
        QVERIFY(session);
        QObject context;
        SharedEventEntry last;
        // Each call accounts for one warning, and QtTest fails the test if an announced warning
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, "A log listener failed: listener broke");
        QTest::ignoreMessage(QtWarningMsg, "A log listener failed: listener broke");
        QTest::ignoreMessage(QtWarningMsg, "A log listener failed: listener broke");
        f.registry.subscribeSessionEvents((*session)->id, &context,
            [](const SharedEventEntry &) { throw std::runtime_error("listener broke"); });
        f.registry.subscribeSessionEvents(
            (*session)->id, &context, [&](const SharedEventEntry &entry) { last = entry; });
        (*session)->appendEvent(systemEntry(QStringLiteral("x")));
        QCOMPARE(*last->message, QStringLiteral("x"));
        // The listener holds the log's own entry, not a copy of it.
        QCOMPARE(last.get(), (*session)->notifications().back().get());
    }

    // A new subscriber first gets the entries already logged, then the later ones as they are
    // appended.
    void subscriptionReplaysThenFollows()
    {
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture());
        QVERIFY(session);
        QStringList seen;
        QObject context;
        const auto subscription = f.registry.subscribeSessionEvents(
            (*session)->id, &context, [&](const SharedEventEntry &e) { seen << e->method; });
        // Compared without waiting, so the replay must be finished when subscribeSessionEvents
        // returns.
        QCOMPARE(seen,
            (QStringList {u"server/discover"_s, u"initialize"_s, u"notifications/initialized"_s,
                u"connected"_s}));
        QVERIFY(f.send((*session)->id, QStringLiteral("ping")));
        QCOMPARE(seen.last(), QStringLiteral("ping"));
        QObject::disconnect(subscription);
        QVERIFY(f.send((*session)->id, QStringLiteral("ping")));
        // Four replayed entries and the first ping. The second ping succeeds but comes after the
        // disconnect, so it is not seen.
        QCOMPARE(seen.size(), 5);
        // An unknown id gives an invalid connection, which tests as false.
        QVERIFY(!f.registry.subscribeSessionEvents(
            QStringLiteral("conn_unknown_1"), &context, [](const SharedEventEntry &) {}));
    }

    void connectionIds()
    {
        const QString first = newConnectionId();
        const QString second = newConnectionId();
        // Group 1 captures the trailing decimal counter, which the comparison below needs as a
        // number.
        const QRegularExpression shape(QStringLiteral("^conn_[0-9a-z]+_([0-9]+)$"));
        QVERIFY(shape.match(first).hasMatch());
        QVERIFY(first != second);
        // Holds only while nothing else draws an id between the two calls above.
        QCOMPARE(
            shape.match(second).captured(1).toInt(), shape.match(first).captured(1).toInt() + 1);
        QVERIFY(newConnectionId(QStringLiteral("oauth")).startsWith(QStringLiteral("oauth_")));
    }

    void requestsAreLoggedAsPassed()
    {
        SessionFixture f;
        auto session = f.open(SessionFixture::fixture());
        QVERIFY(session);
        const QString id = (*session)->id;
        auto echoed = f.send(id, QStringLiteral("tools/call"), Json {{"name", "echo"}});
        QVERIFY(echoed);
        // The server got an empty argument object, and the log shows the params as sent.
        QCOMPARE(echoed->at("content")[0].at("text").get<std::string>(), std::string("{}"));
        // Compared as text, so the order of the members counts too: name comes before arguments.
        QCOMPARE(toJsonText(*(*session)->notifications().back()->request),
            std::string(R"({"name":"echo","arguments":{}})"));

        auto unsupported = f.send(id, QStringLiteral("sampling/createMessage"), Json {{"x", 1}});
        QCOMPARE(unsupported.error().message,
            QStringLiteral("Unsupported method: sampling/createMessage"));
        const EventEntry &failed = *(*session)->notifications().back();
        QCOMPARE(failed.method, QStringLiteral("sampling/createMessage"));
        QCOMPARE(
            failed.error->message, QStringLiteral("Unsupported method: sampling/createMessage"));
        // This error has no name or code, so its JSON holds the message alone. The server's own
        // error below carries both.
        QCOMPARE(toJsonText(failed.toJson().at("error")),
            std::string(R"({"message":"Unsupported method: sampling/createMessage"})"));

        auto serverError = f.send(id, QStringLiteral("prompts/list"));
        QCOMPARE(serverError.error().message, QStringLiteral("MCP error -32601: Method not found"));
        QCOMPARE(toJsonText((*session)->notifications().back()->toJson().at("error")),
            std::string(
                R"({"message":"MCP error -32601: Method not found","name":"McpError","code":-32601})"));

        // The text written for the events file is the record's JSON, member for member.
        for (const SharedEventEntry &shared : (*session)->notifications()) {
            // Runs last, so the loop covers handshake entries, a successful call and both kinds of
            // error. The text starts empty for each entry because appendJsonText adds to what is
            // there.
            const EventEntry &entry = *shared;
            std::string text;
            entry.appendJsonText(text);
            QCOMPARE(text, toJsonText(entry.toJson()));
        }
    }

    void unknownConnection()
    {
        SessionFixture f;
        auto result = f.send(QStringLiteral("conn_gone_1"), QStringLiteral("ping"));
        QCOMPARE(result.error().message,
            QStringLiteral("Connection not found. It may have been closed — reconnect."));
        // Callers can tell a lost connection by this code without matching the message. The
        // gateway test meets the same code for a stale id.
        QCOMPARE(result.error().symbolicCode, QStringLiteral("NO_CONNECTION"));
        TestSupport::await(
            f.registry.closeConnection(QStringLiteral("conn_gone_1"))); // nothing happens
    }

    // Takes one gateway through three states in order: no id, an id the registry does not know,
    // and a live one. The marks add up across them, so the steps depend on their order.
    void gateway()
    {
        SessionFixture f;
        FakeStore store;
        // Takes pointers to the registry and the store, so both are declared before it and outlive
        // it.
        ActiveConnectionGateway gateway(&f.registry, &store);

        auto none = TestSupport::await(gateway.request(QStringLiteral("ping")));
        QCOMPARE(none.error().message, QStringLiteral("Not connected to a server."));
        // Without an active connection there is nothing to mark as lost.
        QVERIFY(store.marked.isEmpty());

        store.id = QStringLiteral("conn_stale_7");
        auto stale = TestSupport::await(gateway.request(QStringLiteral("ping")));
        QCOMPARE(stale.error().symbolicCode, QStringLiteral("NO_CONNECTION"));
        QCOMPARE(store.marked,
            (QList<std::optional<QString>> {
                QStringLiteral("The server connection was lost. Reconnect to continue.")}));

        auto session = f.open(SessionFixture::fixture());
        QVERIFY(session);
        store.id = (*session)->id;
        // The id was set after the gateway was built, so this also shows that it is read from the
        // store at the time of the call.
        QCOMPARE(gateway.connectionId(), store.id);
        QVERIFY(TestSupport::await(gateway.request(QStringLiteral("ping"))));
        auto failed = TestSupport::await(gateway.request(QStringLiteral("prompts/list")));
        QVERIFY(!failed);
        // Still the one mark from the stale id: an error answered by the server does not mean that
        // the connection is gone.
        QCOMPARE(store.marked.size(), 1); // other failures pass through unchanged
    }

    void startFailuresRegisterNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("not allowed")
            << QStringLiteral("/usr/bin/node") << QString()
            << QStringLiteral("program not allowed on the configured shell scope: /usr/bin/node");
        // The shell starts, writes to stderr and exits before answering, so the pending handshake
        // request fails with the closed connection, and the message does not contain the stderr
        // text.
        QTest::newRow("exits during the handshake")
            << QStringLiteral("sh") << QStringLiteral("-c 'echo oops >&2; exit 1'")
            << QStringLiteral("MCP error -32000: Connection closed");
    }

    void startFailuresRegisterNothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, args);
        QFETCH(QString, error);
        SessionFixture f;
        auto result
            = TestSupport::await(f.registry.openConnection(SessionFixture::stdio(command, args)));
        QVERIFY(!result);
        QCOMPARE(result.error().message, error);
        // Neither a refused program nor one that dies after starting may leave an id behind that
        // later requests could find.
        QCOMPARE(f.registry.connectionIds(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSessionRegistry)
#include "tst_sessionregistry.moc"
