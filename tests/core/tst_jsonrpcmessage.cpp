/*
 * Checks how JSON-RPC messages are validated and how the JSON type they are built on behaves.
 * Texts go through parseJsonRpcMessage(), which gives back either a message or an error describing
 * what is wrong with it. The remaining tests cover member order in objects, lookup after changes,
 * and the one-line text a message is written as.
 */
#include "core/json.h"
#include "core/mcp/jsonrpcmessage.h"

#include <QtTest>

using namespace Ostrakon::Core;

class TestJsonRpcMessage : public QObject
{
    Q_OBJECT

private slots:
    void validates_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("problem"); // empty: valid
        // Leaving out the third argument marks the row as valid, because validates() takes an
        // empty problem to mean that parsing must succeed.
        auto row = [](const char *name, const char *text, const char *problem = "") {
            QTest::newRow(name) << QByteArray(text) << QString::fromUtf8(problem);
        };
        row("request", R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
        row("request with string id and params",
            R"({"jsonrpc":"2.0","id":"a","method":"m","params":{"x":[1]}})");
        row("notification", R"({"jsonrpc":"2.0","method":"notifications/message","params":{}})");
        row("result", R"({"jsonrpc":"2.0","id":0,"result":{}})");
        row("error with data",
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"nope","data":[1]}})");
        // An error may come without an id, since a sender that could not parse a request has no id
        // to repeat. A result always answers a known request, so the row further down rejects one
        // without it.
        row("error without id", R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"parse"}})");
        // The value counts, not the notation: 2.0 is a whole number and passes as an id, while 1.5
        // below does not.
        row("integral float id", R"({"jsonrpc":"2.0","id":2.0,"result":{}})");
        // Having a method makes this a request, so it is the result that gets reported as the
        // member out of place.
        row("result and method", R"({"jsonrpc":"2.0","id":1,"result":{},"method":"x"})",
            "unexpected member \"result\"");
        row("extra top-level member", R"({"jsonrpc":"2.0","id":1,"result":{},"extra":true})",
            "unexpected member \"extra\"");
        row("wrong version", R"({"jsonrpc":"1.0","id":1,"result":{}})",
            "\"jsonrpc\" must be \"2.0\"");
        row("missing version", R"({"id":1,"result":{}})", "\"jsonrpc\" is missing");
        row("params not an object", R"({"jsonrpc":"2.0","method":"m","params":[1]})",
            "\"params\" must be an object");
        row("result not an object", R"({"jsonrpc":"2.0","id":1,"result":5})",
            "\"result\" must be an object");
        row("null id", R"({"jsonrpc":"2.0","id":null,"result":{}})",
            "\"id\" must be a string or an integer");
        row("fractional id", R"({"jsonrpc":"2.0","id":1.5,"method":"m"})",
            "\"id\" must be a string or an integer");
        row("result without id", R"({"jsonrpc":"2.0","result":{}})", "\"id\" is missing");
        row("error code not integer",
            R"({"jsonrpc":"2.0","id":1,"error":{"code":"x","message":"m"}})",
            "\"error.code\" must be an integer");
        row("extra error member",
            R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"m","x":1}})",
            "unexpected member \"error.x\"");
        // With no method, result or error, the message fits no kind at all, which is a different
        // complaint from a single bad member.
        row("no shape", R"({"jsonrpc":"2.0","id":1})", "none of");
        row("array", R"([1,2])", "expected an object");
        row("not json", R"(Server started on stdio)", "Invalid JSON: ");
    }

    void validates()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, problem);
        const auto message
            = parseJsonRpcMessage(std::string_view(text.constData(), size_t(text.size())));
        // The problem is matched as a part of the message, so a row can name just one complaint
        // even if the error lists several.
        if (problem.isEmpty()) {
            QVERIFY2(message, qPrintable(message ? QString() : message.error().message));
        } else {
            QVERIFY(!message);
            QVERIFY2(
                message.error().message.contains(problem), qPrintable(message.error().message));
        }
    }

    // Validation must not stop at the first finding. This text is wrong in four ways (version, id,
    // method and an extra member), and a single error has to mention them all.
    void listsEveryProblem()
    {
        const auto message = parseJsonRpcMessage(R"({"jsonrpc":"1","id":true,"method":7,"x":1})");
        QVERIFY(!message);
        const QString text = message.error().message;
        for (const char *part : {"\"jsonrpc\"", "\"method\" must be a string", "\"id\"", "\"x\""})
            QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(text));
    }

    // Members keep the order they arrived in, at any size; the last of repeated keys wins.
    void jsonKeepsMemberOrder()
    {
        // The repeated "alpha" keeps the place of its first appearance, between zeta and mid, but
        // takes the later value 4.
        Json object = Json::parse(R"({"zeta":1,"alpha":2,"mid":3,"alpha":4})");
        QCOMPARE(QString::fromStdString(toJsonText(object)),
            QStringLiteral(R"({"zeta":1,"alpha":4,"mid":3})"));

        // The keys count down from k5000 to k1, so arrival order differs from sorted order, and an
        // object that sorted its members would not begin with k5000.
        std::string big = "{";
        for (int i = 5000; i > 0; --i)
            big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + (i > 1 ? "," : "}");
        Json parsed = Json::parse(big);
        QCOMPARE(parsed.size(), size_t(5000));
        QCOMPARE(parsed.begin().key(), std::string("k5000"));
        QCOMPARE(parsed.at("k1").get<int>(), 1);
        QVERIFY(parsed.contains("k2500"));
        QVERIFY(!parsed.contains("k0"));
        // Removing a member from the middle must not upset lookup of the others: k3999, which
        // followed directly after k4000, still has to be found with its own value.
        parsed.erase("k4000");
        QVERIFY(!parsed.contains("k4000"));
        QCOMPARE(parsed.at("k3999").get<int>(), 3999);
        // A key that was not there before goes to the end, behind the parsed ones.
        parsed["new"] = true;
        QCOMPARE(std::prev(parsed.end()).key(), std::string("new"));
        // Writing, parsing and writing again must give the same text, which confirms that order
        // and values survive the erase and the insertion.
        QCOMPARE(toJsonText(Json::parse(toJsonText(parsed))), toJsonText(parsed));
    }

    void serialisesOnOneLine()
    {
        // The nested lists of name and value pairs become objects. The values hold a real line
        // break and a byte that is not valid UTF-8.
        Json message = {
            {"jsonrpc", "2.0"}, {"method", "m"}, {"params", {{"text", "a\nb"}, {"bad", "\xff"}}}};
        const std::string text = toJsonText(message);
        // MCP's stdio transport separates messages by line breaks, so one inside a string has to
        // be written as an escape. The invalid byte becomes the replacement character instead of
        // making the writer fail.
        QVERIFY(text.find('\n') == std::string::npos);
        QCOMPARE(QString::fromStdString(text),
            QStringLiteral(R"({"jsonrpc":"2.0","method":"m","params":{"text":"a\nb","bad":"�"}})"));
    }
};

QTEST_GUILESS_MAIN(TestJsonRpcMessage)
#include "tst_jsonrpcmessage.moc"
