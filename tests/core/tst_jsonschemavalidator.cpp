/*
 * Feeds small schemas to `JsonSchemaValidator::compile` and, where that succeeds, values to
 * `validate`, then compares the messages that come back. Two pairs of functions are table driven:
 * the `_data` function fills rows and Qt Test runs its namesake once for each row. The remaining
 * tests build their large inputs in code. A schema can fail at two points, which the tests keep
 * apart: compiling yields an error, while validating yields a list of problems that is empty for a
 * valid value.
 */
#include "core/mcp/jsonschemavalidator.h"

#include <QtTest>

#include <limits>

using namespace Ostrakon::Core;

namespace {

// Takes the length from the array, not from a terminating zero. Parse errors are not handled here,
// so callers must pass well-formed JSON.
Json parse(const QByteArray &text)
{
    return Json::parse(text.constData(), text.constData() + text.size());
}

// `QByteArray(n, c)` repeats a single byte; this repeats longer pieces, such as `{"items":` or a
// character of two UTF-8 bytes.
QByteArray repeated(const char *piece, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

// Schemas and values as a server under development sends them: the validator answers, clearly,
// and never overflows the stack, divides by zero or backtracks for ever.
class TestJsonSchemaValidator : public QObject
{
    Q_OBJECT

private slots:
    void schemasThatDoNotCompile_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QString>("error");
        // A fragment is enough, because the test looks for it anywhere in the message.
        const QString cycle = QStringLiteral("applies itself to the same value again");
        QTest::newRow("ref to itself") << QByteArray("{\"$ref\":\"#\"}") << cycle;
        // `items` descends once, but its subschema then refers to itself for the same item, so the
        // loop lies below the root.
        QTest::newRow("ref to the ref")
            << QByteArray("{\"items\":{\"$ref\":\"#/items\"}}") << cycle;
        // Neither definition names itself: a leads to b and b back to a, so the check has to
        // follow whole chains.
        QTest::newRow("two definitions") << QByteArray(
            "{\"definitions\":{\"a\":{\"$ref\":\"#/definitions/b\"},\"b\":{\"$ref\":\"#/definitions/a\"}},\"$ref\":\"#/definitions/a\"}")
                                         << cycle;
        // From here to "dependencies", the keyword applies its subschema to the value at hand
        // instead of a part of it, so a reference to the root makes no progress.
        QTest::newRow("not") << QByteArray("{\"not\":{\"$ref\":\"#\"}}") << cycle;
        QTest::newRow("allOf") << QByteArray("{\"allOf\":[{\"$ref\":\"#\"}]}") << cycle;
        // A string would satisfy the first branch, yet the schema is refused whatever the value,
        // since compiling sees no value.
        QTest::newRow("anyOf") << QByteArray("{\"anyOf\":[{\"type\":\"string\"},{\"$ref\":\"#\"}]}")
                               << cycle;
        QTest::newRow("if") << QByteArray("{\"if\":{\"$ref\":\"#\"}}") << cycle;
        QTest::newRow("dependencies")
            << QByteArray("{\"dependencies\":{\"a\":{\"$ref\":\"#\"}}}") << cycle;
        QTest::newRow("multipleOf 0") << QByteArray("{\"multipleOf\":0}")
                                      << QStringLiteral("\"multipleOf\" must be greater than 0");
        QTest::newRow("multipleOf -1") << QByteArray("{\"multipleOf\":-1}")
                                       << QStringLiteral("\"multipleOf\" must be greater than 0");
        // The 30,000 groups are never closed, so the pattern is invalid at any depth; what counts
        // is getting an error back instead of a crash.
        QTest::newRow("deeply nested pattern")
            << QByteArray("{\"pattern\":\"" + repeated("(", 30000) + "\"}")
            << QStringLiteral("is not a valid regular expression");
        QTest::newRow("unknown reference") << QByteArray("{\"$ref\":\"#/definitions/none\"}")
                                           << QStringLiteral("points to nothing");
        // The test compiles without options and so sets no fetcher that could supply the remote
        // schema.
        QTest::newRow("remote reference")
            << QByteArray("{\"$ref\":\"https://example.com/s.json\"}")
            << QStringLiteral("refers to a schema that is not available");
        QTest::newRow("minLength of a string")
            << QByteArray("{\"minLength\":\"3\"}")
            << QStringLiteral("\"minLength\" must be a non-negative integer");
    }

    void schemasThatDoNotCompile()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QString, error);
        auto compiled = JsonSchemaValidator::compile(parse(schema));
        QVERIFY(!compiled);
        QVERIFY2(compiled.error().message.contains(error), qPrintable(compiled.error().message));
    }

    void values_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("problem"); // empty: valid
        // The root has v = 1 and its `next` has v = 2, but the innermost object is empty, so the
        // problem is reported at /next/next. The recursion is allowed because `properties` moves
        // to a smaller part of the value each time.
        QTest::newRow("recursion that descends")
            << QByteArray("{\"properties\":{\"next\":{\"$ref\":\"#\"}},\"required\":[\"v\"]}")
            << QByteArray("{\"v\":1,\"next\":{\"v\":2,\"next\":{}}}")
            << QStringLiteral("/next/next: is missing the required property \"v\"");
        QTest::newRow("long string, simple pattern")
            << QByteArray("{\"pattern\":\"^[a-z]+$\"}") << "\"" + QByteArray(100000, 'a') + "\""
            << QString();
        // The group is entered once per character, 15,000 times, and the match must still succeed.
        QTest::newRow("long string, alternation")
            << QByteArray("{\"pattern\":\"^(a|b)*$\"}") << "\"" + QByteArray(15000, 'a') + "\""
            << QString();
        // Forty letters can be split between the two plus signs in 2^39 ways, and the final "!"
        // makes each of them fail. The expected message says the check was given up, which is not
        // the same as a mismatch.
        QTest::newRow("catastrophic backtracking")
            << QByteArray("{\"pattern\":\"^(a+)+$\"}") << "\"" + QByteArray(40, 'a') + "!\""
            << QStringLiteral(
                   "/: could not be checked against the pattern \"^(a+)+$\" within the matching limits");
        QTest::newRow("long fraction in a date-time")
            << QByteArray("{\"format\":\"date-time\"}")
            << "\"2026-12-14T10:00:00." + QByteArray(200000, '1') + "Z\"" << QString();
        // The character takes two bytes in UTF-8, so 500,000 of them make 1,000,000 bytes.
        QTest::newRow("a megabyte of host name")
            << QByteArray("{\"format\":\"idn-hostname\"}")
            << "\"" + repeated("\u00fc", 500000) + "\""
            << QStringLiteral("/: is not a valid idn-hostname");
        QTest::newRow("deep regex in a string")
            << QByteArray("{\"format\":\"regex\"}") << "\"" + repeated("(", 30000) + "\""
            << QStringLiteral("/: is not a valid regex");
        // Cast to an integer, 4.5 would become 4 and pass as a multiple of 2.
        QTest::newRow("multipleOf truncates no more")
            << QByteArray("{\"multipleOf\":2}") << QByteArray("4.5")
            << QStringLiteral("/: is not a multiple of 2");
        // This is -(2^63 - 2), which 3 divides exactly. As a double it would round to -2^63, which
        // 3 does not divide, so the row needs integer arithmetic.
        QTest::newRow("multipleOf of an integer")
            << QByteArray("{\"multipleOf\":3}") << QByteArray("-9223372036854775806") << QString();
        // The magnitude of -2^63 does not fit a signed 64-bit integer, so code that negates the
        // value first would overflow.
        QTest::newRow("smallest integer by -1 sized divisor")
            << QByteArray("{\"multipleOf\":1}") << QByteArray("-9223372036854775808") << QString();
        QTest::newRow("huge value, huge divisor")
            << QByteArray("{\"multipleOf\":1e300}") << QByteArray("3e300") << QString();
        // The quotient would be 1e600, beyond the largest double (about 1.8e308), so a plain
        // division gives infinity; the value must still be accepted.
        QTest::newRow("huge value, tiny divisor")
            << QByteArray("{\"multipleOf\":1e-300}") << QByteArray("1e300") << QString();
        // Neither number has an exact binary form, yet in decimal 19.99 is 1999 times 0.01. The
        // next row guards the other side: 19.995 is 1999.5 times 0.01, so any tolerance must stay
        // below half a step.
        QTest::newRow("decimal divisor")
            << QByteArray("{\"multipleOf\":0.01}") << QByteArray("19.99") << QString();
        QTest::newRow("decimal divisor, not a multiple")
            << QByteArray("{\"multipleOf\":0.01}") << QByteArray("19.995")
            << QStringLiteral("/: is not a multiple of 0.01");
        QTest::newRow("1.0 is an integer")
            << QByteArray("{\"type\":\"integer\"}") << QByteArray("1.0") << QString();
        QTest::newRow("1.5 is not") << QByteArray("{\"type\":\"integer\"}") << QByteArray("1.5")
                                    << QStringLiteral("/: has the wrong type (number)");
        // Besides the order, 1 and 1.0 must compare equal inside the object.
        QTest::newRow("enum ignores member order")
            << QByteArray("{\"enum\":[{\"a\":1,\"b\":2}]}") << QByteArray("{\"b\":2,\"a\":1.0}")
            << QString();
        // The path is a JSON Pointer: the slash in the name "a/b" is written ~1, and index 1 is
        // the second item, the number 3.
        QTest::newRow("path of a nested problem")
            << QByteArray("{\"properties\":{\"a/b\":{\"items\":{\"type\":\"string\"}}}}")
            << QByteArray("{\"a/b\":[\"x\",3]}")
            << QStringLiteral("/a~1b/1: has the wrong type (number)");
    }

    void values()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QByteArray, value);
        QFETCH(QString, problem);
        auto compiled = JsonSchemaValidator::compile(parse(schema));
        // `error()` may be read only after a failure, hence the empty message otherwise.
        QVERIFY2(compiled, compiled ? "" : qPrintable(compiled.error().message));
        auto problems = (*compiled)->validate(parse(value));
        QVERIFY(problems);
        // Comparing whole lists also catches extra problems next to the expected one.
        if (problem.isEmpty())
            QCOMPARE(*problems, QStringList());
        else
            QCOMPARE(*problems, QStringList {problem});
    }

    // Schemas built to exhaust the validator end with an error or a bounded amount of work.
    void hostileSchemas()
    {
        // A chain of 10,000 references: compiled, and refused as too deep when followed.
        Json defs = Json::object();
        for (int i = 0; i < 10000; ++i)
            defs["d" + std::to_string(i)] = Json {{"$ref", "#/$defs/d" + std::to_string(i + 1)}};
        // The value 1 satisfies this last link, so the single problem below can come only from the
        // depth of the chain.
        defs["d10000"] = Json {{"type", "integer"}};
        auto chain = JsonSchemaValidator::compile(Json {{"$defs", defs}, {"$ref", "#/$defs/d0"}});
        QVERIFY(chain);
        auto problems = (*chain)->validate(Json(1));
        QVERIFY(problems && problems->size() == 1
            && problems->first().contains(QStringLiteral("nested too deeply")));

        // A 10,000-way anyOf: tried in turn, once.
        Json any = Json::array();
        for (int i = 0; i < 10000; ++i)
            any.push_back(Json {{"const", i}});
        auto wide = JsonSchemaValidator::compile(Json {{"anyOf", any}});
        QVERIFY(wide);
        // 9999 matches the last branch alone, so every earlier branch has to be tried. 10000
        // matches none and must give one problem, not one per branch.
        QCOMPARE(*(*wide)->validate(Json(9999)), QStringList());
        QCOMPARE((*wide)->validate(Json(10000))->size(), 1);

        // A "$dynamicRef" that lands on itself, directly or through an applicator, or through
        // another resource's anchor of the same name: refused when compiled.
        for (const char *text :
            {"{\"$dynamicAnchor\":\"a\",\"$dynamicRef\":\"#a\"}",
                "{\"$defs\":{\"x\":{\"$dynamicAnchor\":\"a\",\"anyOf\":[{\"$dynamicRef\":\"#a\"}]}},"
                "\"$ref\":\"#/$defs/x\"}",
                "{\"$id\":\"https://x.example/r\",\"$dynamicAnchor\":\"n\",\"$defs\":{\"o\":{"
                "\"$id\":\"https://x.example/o\",\"$dynamicAnchor\":\"n\",\"allOf\":[{"
                "\"$dynamicRef\":\"#n\"}]}},\"allOf\":[{\"$ref\":\"https://x.example/o\"}]}"}) {
            // In the third schema the outer resource declares the anchor "n" too, so the inner
            // "#n" resolves to the outer one, whose `allOf` leads straight back to the inner.
            auto compiled = JsonSchemaValidator::compile(parse(text));
            QVERIFY2(!compiled, text);
            QVERIFY(compiled.error().message.contains(QStringLiteral("without end")));
        }
        // Recursion through "$dynamicRef" that descends into the value is fine, and bounded.
        auto tree = JsonSchemaValidator::compile(parse(
            "{\"$dynamicAnchor\":\"node\",\"type\":\"array\",\"items\":{\"$dynamicRef\":\"#node\"}}"));
        QVERIFY(tree);
        // Empty arrays have no items to apply the schema to, which is where the recursion ends.
        QCOMPARE(*(*tree)->validate(parse("[[[]],[]]")), QStringList());
        const QByteArray deep = QByteArray(1999, '[') + QByteArray(1999, ']');
        QVERIFY(
            (*tree)->validate(parse(deep))->first().contains(QStringLiteral("nested too deeply")));
    }

    // A schema as deep as the reader allows compiles without exhausting the stack.
    void deepSchema()
    {
        const int depth = 1999;
        const QByteArray text = repeated("{\"items\":", depth) + "{}" + QByteArray(depth, '}');
        auto compiled = JsonSchemaValidator::compile(parse(text));
        QVERIFY(compiled);
        // The value is three arrays deep, so this checks just that validating returns a result,
        // not that it visits all the levels.
        QVERIFY((*compiled)->validate(parse("[[[1]]]")));
    }

    // A value as deep as the reader allows, against a schema that follows it all the way down:
    // checked or refused with a message, never a stack overflow.
    void deepValueAgainstARecursiveSchema()
    {
        auto compiled = JsonSchemaValidator::compile(
            parse("{\"items\":{\"$ref\":\"#\"},\"type\":\"array\"}"));
        QVERIFY(compiled);
        // The validator's own limit has to lie between these depths: 500 levels pass, 1999 give
        // exactly one problem.
        for (int depth : {500, 1999}) {
            const QByteArray text = QByteArray(depth, '[') + QByteArray(depth, ']');
            auto problems = (*compiled)->validate(parse(text));
            QVERIFY(problems);
            if (depth == 500)
                QCOMPARE(*problems, QStringList());
            else
                QVERIFY2(problems->size() == 1
                        && problems->first().contains(QStringLiteral("nested too deeply")),
                    qPrintable(problems->join(u'\n')));
        }
    }
};

// Runs the tests with a `QCoreApplication`, so no display is needed. The .moc include after it is
// required because the `Q_OBJECT` class is defined in a source file.
QTEST_GUILESS_MAIN(TestJsonSchemaValidator)
#include "tst_jsonschemavalidator.moc"
