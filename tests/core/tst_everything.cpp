/*
 * Sends real requests through one connection that all slots share. initTestCase opens it and
 * stores its id in m_id, the slots between send over it, and cleanupTestCase closes it. Because
 * the server process lives through the whole run, what one slot sets there, such as the log level,
 * can still hold in a later one. Results come back as JSON and are checked mostly for a required
 * member rather than for exact content.
 */
#include "tests/core/sessionfixture.h"

#include <QtTest>

// The reference server of the protocol's maintainers, over stdio.
class TestEverything : public QObject
{
    Q_OBJECT

    SessionFixture m_f;
    QString m_id;

private slots:
    // Qt Test runs no other test slot when this one fails, so the rest use m_id without checking
    // it.
    void initTestCase()
    {
        auto result = TestSupport::await(m_f.registry.openConnection(SessionFixture::everything()));
        QVERIFY2(result, TestSupport::why(result));
        m_id = result->connectionId;
        QVERIFY(result->capabilities.contains("tools"));
        QVERIFY(!result->serverInfo.name.isEmpty());
        // The reference server speaks only the stateful revision: on automatic it is probed
        // and then initialized.
        QCOMPARE(result->protocolVersion, QStringLiteral("2025-11-25"));
    }

    void cleanupTestCase() { TestSupport::await(m_f.registry.closeConnection(m_id)); }

    // Empty params mean the request carries none, while "{}" sends an empty object. An empty
    // member means that success alone is checked, as for ping.
    void everyMethodOfTheTable_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QByteArray>("member"); // a member the result must have
        QTest::newRow("ping") << QStringLiteral("ping") << QByteArray() << QByteArray();
        QTest::newRow("tools/list")
            << QStringLiteral("tools/list") << QByteArray("{}") << QByteArray("tools");
        QTest::newRow("tools/call")
            << QStringLiteral("tools/call")
            << QByteArray(R"({"name":"echo","arguments":{"message":"héllo"}})")
            << QByteArray("content");
        QTest::newRow("resources/list")
            << QStringLiteral("resources/list") << QByteArray("{}") << QByteArray("resources");
        QTest::newRow("resources/templates/list")
            << QStringLiteral("resources/templates/list") << QByteArray("{}")
            << QByteArray("resourceTemplates");
        QTest::newRow("prompts/list")
            << QStringLiteral("prompts/list") << QByteArray("{}") << QByteArray("prompts");
        QTest::newRow("logging/setLevel") << QStringLiteral("logging/setLevel")
                                          << QByteArray(R"({"level":"debug"})") << QByteArray();
    }

    void everyMethodOfTheTable()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, params);
        QFETCH(QByteArray, member);
        auto result = m_f.send(m_id, method,
            params.isEmpty() ? std::nullopt : std::optional<Json>(Json::parse(params)));
        QVERIFY2(result, TestSupport::why(result));
        if (!member.isEmpty())
            QVERIFY(result->contains(member.toStdString()));
        // The é must survive both directions. The search runs over the serialized text, so a
        // wrongly decoded character would fail here even though "content" is present.
        if (method == u"tools/call")
            QVERIFY(QString::fromStdString(toJsonText(*result)).contains(QStringLiteral("héllo")));
    }

    void readsTheFirstResource()
    {
        // The check for a non-empty list must come before the read below, which takes the URI of
        // element 0.
        auto list = m_f.send(m_id, QStringLiteral("resources/list"), Json::object());
        QVERIFY(list && !list->at("resources").empty());
        auto read = m_f.send(m_id, QStringLiteral("resources/read"),
            Json {{"uri", list->at("resources")[0].at("uri")}});
        QVERIFY2(read, TestSupport::why(read));
        QVERIFY(!read->at("contents").empty());
    }

    void structuredToolOutputIsValidated()
    {
        // Asked again here so that this slot also works when it is run alone, without the table's
        // tools/list row.
        QVERIFY(m_f.send(
            m_id, QStringLiteral("tools/list"), Json::object())); // learns the output schemas
        auto result = m_f.send(m_id, QStringLiteral("tools/call"),
            Json {{"name", "get-structured-content"}, {"arguments", {{"location", "Chicago"}}}});
        QVERIFY2(result, TestSupport::why(result));
        QVERIFY(result->contains("structuredContent"));
    }

    void serverNotificationsReachTheLog()
    {
        ConnectionSession *session = m_f.registry.session(m_id);
        QVERIFY(m_f.send(m_id, QStringLiteral("logging/setLevel"), Json {{"level", "debug"}}));
        QVERIFY(m_f.send(
            m_id, QStringLiteral("tools/call"), Json {{"name", "toggle-simulated-logging"}}));
        // The macro evaluates the condition again on each poll while events are processed, so
        // entries that arrive during the wait are found.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(session->notifications().begin(), session->notifications().end(),
                [](const SharedEventEntry &e) {
                    return e->method == u"notifications/message" && e->level.has_value();
                }),
            30000);
        // The same call a second time flips the toggle back, leaving the shared server as it was
        // for later slots.
        QVERIFY(m_f.send(
            m_id, QStringLiteral("tools/call"), Json {{"name", "toggle-simulated-logging"}}));
    }
};

QTEST_GUILESS_MAIN(TestEverything)
#include "tst_everything.moc"
