/*
 * Runs JSON results through the shape for their request and compares either the cleaned JSON or
 * the reported problems. The rows are built by two small helpers and reach the check through Qt
 * Test's data columns, so it runs once per row. The problems column steers the path: when it is
 * empty the check has to succeed and its text has to equal the output column, otherwise it has to
 * fail with those problems. The shape column is a key into a map built inside the check, so rows
 * and map have to agree on the names.
 */
#include "core/mcp/resultshapes.h"

#include <QtTest>

using namespace Ostrakon::Core;

class TestResultShapes : public QObject
{
    Q_OBJECT

private slots:
    void checks_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output"); // the cleaned result, when valid
        QTest::addColumn<QStringList>("problems"); // parts of the problems, when invalid

        // Leaves the problems column empty, which is what marks a row as valid for checks().
        auto ok = [](const char *name, const char *shape, const char *input, const char *output) {
            QTest::newRow(name) << QString::fromUtf8(shape) << QByteArray(input)
                                << QByteArray(output) << QStringList();
        };
        // The output column stays empty because checks() does not compare it on this path. At
        // least one problem has to be given: with an empty list the row would be taken for a valid
        // one.
        auto bad = [](const char *name, const char *shape, const char *input,
                       std::initializer_list<const char *> problems) {
            QStringList list;
            for (const char *p : problems)
                list << QString::fromUtf8(p);
            QTest::newRow(name) << QString::fromUtf8(shape) << QByteArray(input) << QByteArray()
                                << list;
        };

        // Dropping depends on the level: "vendor" inside a tool goes, while "extra" beside the
        // tools list stays, and so does the unknown "x-extra" inside the schema.
        ok("tool members outside the protocol are dropped, schemas kept whole", "tools",
            R"({"tools":[{"name":"t","vendor":1,"inputSchema":{"type":"object","x-extra":{"a":1}}}],"extra":true})",
            R"({"tools":[{"name":"t","inputSchema":{"type":"object","x-extra":{"a":1}}}],"extra":true})");
        // Paths count list items from zero, so the second tool "b" is reported as tools.1. The
        // sound tool "a" does not rescue the list.
        bad("input schema that is not an object schema fails the whole list", "tools",
            R"({"tools":[{"name":"a","inputSchema":{"type":"object"}},{"name":"b","inputSchema":{"type":"string"}}]})",
            {"tools.1.inputSchema.type: expected \"object\", got \"string\""});
        // One input with three faults at different depths shows that checking goes on after the
        // first mismatch.
        bad("every mismatch is listed", "tools", R"({"tools":[{"inputSchema":{}}],"nextCursor":5})",
            {"tools.0.name: required member is missing",
                "tools.0.inputSchema.type: required member is missing",
                "nextCursor: expected string, got integer"});
        // The added member comes after the given one in the expected text. The comparison is on
        // text, so member order counts.
        ok("call result content defaults to an empty list", "call",
            R"({"structuredContent":{"n":1}})", R"({"structuredContent":{"n":1},"content":[]})");
        ok("content items keep only their own members", "call",
            R"({"content":[{"type":"text","text":"hi","extra":1},{"type":"image","data":"AA==","mimeType":"image/png"}]})",
            R"({"content":[{"type":"text","text":"hi"},{"type":"image","data":"AA==","mimeType":"image/png"}]})");
        bad("unknown content type", "call", R"({"content":[{"type":"video","url":"x"}]})",
            {"content.0: unknown type \"video\""});
        ok("empty result with _meta", "empty", R"({"_meta":{"a":1}})", R"({"_meta":{"a":1}})");
        // Unlike the tools shape, which lets an unknown top-level member through, this one reports
        // it as a problem.
        bad("empty result with another member", "empty", R"({"pong":true})",
            {"pong: unexpected member"});
        ok("resource contents", "read",
            R"({"contents":[{"uri":"a","text":"x"},{"uri":"b","blob":"AA=="}]})",
            R"({"contents":[{"uri":"a","text":"x"},{"uri":"b","blob":"AA=="}]})");
        // The strings below hold 10 + 4 * 20 + 11 = 101 values, one past the limit.
        bad("completion with more than 100 values", "complete",
            R"({"completion":{"values":[)"
            "\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\","
            "\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\","
            "\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\","
            "\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\","
            "\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\","
            "\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\"]}}",
            {"completion.values: expected at most 100 items, got 101"});
        ok("capabilities outside the protocol are dropped", "initialize",
            R"({"protocolVersion":"2025-11-25","capabilities":{"tools":{"listChanged":true},"vendor":{}},"serverInfo":{"name":"s","version":"1"}})",
            R"({"protocolVersion":"2025-11-25","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"s","version":"1"}})");
        bad("server info without version", "initialize",
            R"({"protocolVersion":"2025-11-25","capabilities":{},"serverInfo":{"name":"s"}})",
            {"serverInfo.version: required member is missing"});
        bad("prompt message with a bad role", "prompt",
            R"({"messages":[{"role":"system","content":{"type":"text","text":"x"}}]})",
            {"messages.0.role: expected \"user\" or \"assistant\", got \"system\""});
    }

    void checks()
    {
        QFETCH(QString, shape);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QFETCH(QStringList, problems);
        // A shape name used in a row needs an entry here: value() gives a null pointer for an
        // unknown key, and the call to check() below would go through it.
        const QMap<QString, std::shared_ptr<const Shape>> shapes = {
            {QStringLiteral("tools"), ResultShapes::listTools()},
            {QStringLiteral("call"), ResultShapes::callTool()},
            {QStringLiteral("empty"), ResultShapes::empty()},
            {QStringLiteral("read"), ResultShapes::readResource()},
            {QStringLiteral("complete"), ResultShapes::complete()},
            {QStringLiteral("initialize"), ResultShapes::initialize()},
            {QStringLiteral("prompt"), ResultShapes::getPrompt()},
        };
        // Filled by check(); it also serves as the failure text when a row expected to be valid is
        // refused.
        QStringList found;
        const auto checked = shapes.value(shape)->check(Json::parse(input), found);
        if (problems.isEmpty()) {
            QVERIFY2(checked, qPrintable(found.join(u"; ")));
            QCOMPARE(QByteArray::fromStdString(toJsonText(*checked)), output);
        } else {
            QVERIFY(!checked);
            // contains() compares whole strings, so each expected problem has to match a reported
            // one exactly, though the order is free.
            for (const QString &problem : problems)
                QVERIFY2(found.contains(problem), qPrintable(found.join(u"; ")));
            // Equal sizes rule out extra problems that the loop above would not notice.
            QCOMPARE(found.size(), problems.size());
        }
    }
};

// Supplies a main() with a QCoreApplication and no GUI. The .moc include below is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestResultShapes)
#include "tst_resultshapes.moc"
