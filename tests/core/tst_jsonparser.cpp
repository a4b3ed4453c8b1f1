/*
 * Checks the project's JSON parser and writer against the nlohmann library. Accepted texts are
 * parsed by both, and the results are compared by type and by their written form, compact and
 * indented. Rejected texts are matched against the expected error message, and a last test passes
 * a string of several megabytes through the parser.
 */
#include "core/jsonparser.h"
#include "core/jsonwriter.h"

#include <nlohmann/json.hpp>

#include <QtTest>

using namespace Ostrakon::Core;

class TestJsonParser : public QObject
{
    Q_OBJECT

private slots:
    // Whatever the JSON library accepts, we accept with the same value, members in order.
    void agreesWithTheLibrary_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Each text doubles as its row name. The numbers sit at the edges: 18446744073709551615 is
        // the largest unsigned 64-bit integer, the 30-digit one after it fits no integer type and
        // has to become a double, and 1e-400 underflows to zero yet is still accepted.
        for (const char *text :
            {R"({"b":1,"a":[true,false,null],"c":{"d":"e"}})", R"([])", R"({})", R"("plain")",
                R"(-0)", R"(0.5e-3)", R"(1E+2)", R"(9223372036854775807)",
                R"(-9223372036854775808)", R"(18446744073709551615)",
                R"(123456789012345678901234567890)", "\"\\u00e9\\ud83d\\ude00\\n\\t\\\"\\\\\\/\"",
                R"("é😀 raw")", " \t\r\n[1 , 2 ]\n", R"({"dup":1,"other":2,"dup":3})", R"(1e-400)",
                R"([4.9e-324,-2e-310])",
                R"([1.0,-0.0,1e300,0.1,123456789.125,-5,0,18446744073709551615,-9223372036854775808])",
                "\"\\u0000\\u001f\\u007f\\b\\f\\n\\r\\t \\\" \\\\ / \\u2028\"",
                "{\"\":{\"\":[[],{}]},\"k\\\"ey\":null}"}) {
            QTest::newRow(text) << QByteArray(text);
        }
    }

    void agreesWithTheLibrary()
    {
        QFETCH(QByteArray, text);
        const auto ours
            = JsonParser::parse(std::string_view(text.constData(), size_t(text.size())));
        // The condition keeps error() from being called on a result that holds a value.
        QVERIFY2(ours, ours ? "" : qPrintable(ours.error().message));
        // The library throws on text it rejects, so only texts that it accepts belong in the rows.
        const Json theirs = Json::parse(text.constData(), text.constData() + text.size());
        // Our writer writes what the library's own dump() writes.
        QCOMPARE(toJsonText(*ours), theirs.dump(-1, ' ', false, Json::error_handler_t::replace));
        // Indented too.
        std::string indented;
        JsonWriter::appendIndented(*ours, indented, 2);
        QCOMPARE(indented, theirs.dump(2, ' ', false, Json::error_handler_t::replace));
        // Signed and unsigned integers can be written alike, so equal text does not prove equal
        // types. This compares the outermost value only.
        QCOMPARE(ours->type(), theirs.type());
    }

    // The error column holds a part of the message. Where a position is given, lines and columns
    // count from 1: in "[1,]" the bracket that stands where a value should is column 4.
    void rejects_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray("")
                               << QStringLiteral("unexpected end of input at line 1, column 1");
        QTest::newRow("log line") << QByteArray("Server started")
                                  << QStringLiteral("invalid value at line 1, column 1");
        QTest::newRow("trailing comma")
            << QByteArray("[1,]") << QStringLiteral("invalid value at line 1, column 4");
        QTest::newRow("text after value") << QByteArray(
            "{} x") << QStringLiteral("unexpected text after the JSON value at line 1, column 4");
        QTest::newRow("unterminated string")
            << QByteArray("\"abc") << QStringLiteral("unterminated string");
        QTest::newRow("control character")
            << QByteArray("\"a\nb\"") << QStringLiteral("control character in a string");
        QTest::newRow("bad escape")
            << QByteArray(R"("\x")") << QStringLiteral("invalid escape in a string");
        QTest::newRow("lone surrogate")
            << QByteArray(R"("\ud800")") << QStringLiteral("unpaired surrogate");
        QTest::newRow("invalid UTF-8")
            << QByteArray("\"\xff\"") << QStringLiteral("invalid UTF-8 in a string");
        // A leading 0 is a complete number by itself, so the 1 after it counts as trailing text
        // and not as a bad number.
        QTest::newRow("leading zero")
            << QByteArray("01") << QStringLiteral("unexpected text after the JSON value");
        QTest::newRow("bare minus") << QByteArray("-") << QStringLiteral("invalid value");
        QTest::newRow("missing colon")
            << QByteArray(R"({"a" 1})") << QStringLiteral("expected ':' after a member name");
        QTest::newRow("huge exponent")
            << QByteArray("1e999") << QStringLiteral("number out of range");
        // None of the 100000 brackets is closed, so the expected message also shows that the depth
        // limit stops the parser before it gets to the end of the input.
        QTest::newRow("too deep") << QByteArray(100000, '[') << QStringLiteral("nesting too deep");
        // The position names the start of the broken literal: on the second line the t of "tru"
        // follows two spaces, the quoted name, a colon and a space, which makes it column 8.
        QTest::newRow("line and column") << QByteArray("{\n  \"a\": tru\n}")
                                         << QStringLiteral("invalid literal at line 2, column 8");
    }

    void rejects()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const auto result
            = JsonParser::parse(std::string_view(text.constData(), size_t(text.size())));
        QVERIFY(!result);
        QVERIFY2(result.error().message.contains(error), qPrintable(result.error().message));
    }

    void largeStringArrivesWhole()
    {
        // The escape at the very end is written as six characters but decoded to the two UTF-8
        // bytes of é, hence 8388608 + 2 bytes. It also proves that the text after the long plain
        // run is still processed.
        std::string text = "{\"text\":\"" + std::string(8 << 20, 'x') + "\\u00e9\"}";
        const auto result = JsonParser::parse(text);
        QVERIFY(result);
        QCOMPARE(result->at("text").get_ref<const std::string &>().size(), size_t((8 << 20) + 2));
    }
};

QTEST_GUILESS_MAIN(TestJsonParser)
#include "tst_jsonparser.moc"
