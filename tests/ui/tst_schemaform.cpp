/*
 * Checks how a JSON Schema becomes a form and how what is typed there becomes JSON arguments. The
 * first tests call the helper functions directly: type and widget kind, number text, and the names
 * still missing. The later ones give a SchemaForm a schema with setSchema, drive the widgets it
 * returns from field() by key presses, clicks or replaced text, and compare values() with the
 * expected object. Storage and theme are built once and shared, while the form tests make their
 * own form, so no typed value passes from one test to another. A recurring distinction is between
 * a key that is absent and one holding an empty, zero or false value.
 */
#include "core/jsonparser.h"
#include "core/store/localstorage.h"
#include "tests/failonwarnings.h"
#include "ui/theme/theme.h"
#include "ui/tools/jsonfield.h"
#include "ui/tools/schemafields.h"
#include "ui/tools/schemaform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Ostrakon;
using namespace Ostrakon::Core;
using namespace Ostrakon::Gui;

Q_DECLARE_METATYPE(Ostrakon::Core::Json)

namespace {

// Text that doesn't parse gives a default-constructed Json instead of an error. A typo in a schema
// below therefore shows up as a form without the expected fields, not as a parse failure.
Json parse(const char *text)
{
    auto parsed = JsonParser::parse(text);
    return parsed ? *parsed : Json();
}

} // namespace

class TestSchemaForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declaration order matters: the theme gets a raw pointer to the storage, and the storage
    // works in m_dir. Members are destroyed in reverse order, so the theme goes first and the
    // directory last.
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<Theme> m_theme;

private slots:
    void initTestCase()
    {
        m_storage = std::make_unique<LocalStorage>(m_dir.path());
        m_theme = std::make_unique<Theme>(m_storage.get());
    }
    // Qt Test calls this before each test function and again before each data row, unlike
    // initTestCase, which runs once.
    void init() { TestSupport::failOnWarnings(); }

    void kinds_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind");
        QTest::newRow("string") << R"({"type":"string"})"
                                << "string"
                                << "string";
        // With a list of types, the entry that isn't "null" decides, wherever it stands: second in
        // the next row, first in this one.
        QTest::newRow("string or null") << R"({"type":["string","null"]})"
                                        << "string"
                                        << "string";
        QTest::newRow("null or integer") << R"({"type":["null","integer"]})"
                                         << "integer"
                                         << "integer";
        // With nothing but "null" to choose from, the type falls back to "string", just as for an
        // empty list or a missing type.
        QTest::newRow("only null") << R"({"type":["null"]})"
                                   << "string"
                                   << "string";
        QTest::newRow("empty list") << R"({"type":[]})"
                                    << "string"
                                    << "string";
        // An enum decides the kind of field but leaves the type alone, so the two columns differ
        // only in this row.
        QTest::newRow("integer enum") << R"({"type":"integer","enum":[1,2,3]})"
                                      << "integer"
                                      << "enum";
        // The presence of the key counts, not its members: an empty enum is still an enum, and
        // without a "type" it also supplies the type.
        QTest::newRow("empty enum") << R"({"enum":[]})"
                                    << "enum"
                                    << "enum";
        QTest::newRow("no type") << R"({})"
                                 << "string"
                                 << "string";
        // A type name outside the standard ones is passed through unchanged, not turned into
        // "string".
        QTest::newRow("unknown type") << R"({"type":"date"})"
                                      << "date"
                                      << "date";
    }
    void kinds()
    {
        QFETCH(QString, property);
        QFETCH(QString, type);
        QFETCH(QString, kind);
        // The temporary UTF-8 array lives until the end of this statement, long enough for the
        // parser to read the pointer.
        const Json schema = parse(property.toUtf8().constData());
        QCOMPARE(schemaType(schema), type);
        QCOMPARE(fieldKind(schema), kind);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // JSON text, empty: no value
        QTest::newRow("whole") << "42"
                               << "42";
        // The comparison is on JSON text, so the exponent form has to end up as a whole number:
        // "1000.0" would fail here.
        QTest::newRow("exponent") << "1e3"
                                  << "1000";
        QTest::newRow("fraction in an integer field") << "2.5"
                                                      << "2.5";
        QTest::newRow("negative") << "-0.5"
                                  << "-0.5";
        QTest::newRow("zero") << "0"
                              << "0";
        QTest::newRow("not a number") << "12abc"
                                      << "";
        QTest::newRow("only a sign") << "-"
                                     << "";
        // 1e999 is beyond the range of a double (about 1.8e308), and JSON has no way to write
        // infinity, so there is no value.
        QTest::newRow("too large") << "1e999"
                                   << "";
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const auto value = parseNumberText(text);
        // A refused text becomes a null QString, which compares equal to the empty string in the
        // "stored" column.
        QCOMPARE(value ? toJsonString(*value) : QString(), stored);
    }

    void requiredNames()
    {
        // The two lists are in different orders on purpose of the checks below: the answer follows
        // "required" (b, a), not "properties" (a, b). "ghost" has no property but is still
        // reported, while the boolean "flag" isn't, even when absent.
        const Json schema = parse(R"({"properties":{"a":{"type":"string"},"flag":{"type":"boolean"},
            "b":{"type":"object"}},"required":["b","a","flag","ghost"]})");
        QCOMPARE(missingRequiredFields(schema, Json::object()),
            (QStringList {u"b"_s, u"a"_s, u"ghost"_s}));
        // A string of blanks and a null both count as missing, so the result is the same as for an
        // empty object.
        QCOMPARE(missingRequiredFields(schema, parse(R"({"a":"  ","b":null})")),
            (QStringList {u"b"_s, u"a"_s, u"ghost"_s}));
        // One visible character is enough for a string, and an empty object fills an object field,
        // which leaves only "ghost".
        QCOMPARE(
            missingRequiredFields(schema, parse(R"({"a":" x","b":{}})")), QStringList {u"ghost"_s});
        QCOMPARE(missingFieldsHint({u"a"_s}), QStringLiteral("Fill required field: a"));
        QCOMPARE(missingFieldsHint({u"a"_s, u"b"_s}), QStringLiteral("Fill required fields: a, b"));
        QVERIFY(missingFieldsHint({}).isEmpty());
    }

    // What the schema says beside a field: an enum's (or a JSON field's) description under it,
    // and the default of any field.
    void descriptionsAndDefaults()
    {
        SchemaForm form(nullptr);
        form.setSchema(parse(R"({"properties":{
            "level":{"enum":["a","b"],"description":"How loud","default":"b"},
            "count":{"type":"integer","description":"How many","default":3},
            "flag":{"type":"boolean","default":false}}})"));
        QStringList descriptions, defaults;
        // The texts are copied out before the second setSchema below, so the later check of the
        // defaults doesn't depend on these labels still existing.
        for (QLabel *label : form.findChildren<QLabel *>()) {
            if (label->objectName() == u"fieldDescription")
                descriptions << label->text();
            else if (label->objectName() == u"fieldDefault")
                defaults << label->text();
        }
        QCOMPARE(descriptions, QStringList {u"How loud"_s}); // "How many" is the placeholder

        // A title, where given, labels the field; the name is still what is sent.
        form.setSchema(
            parse(R"({"properties":{"user_name":{"type":"string","title":"Your name"}}})"));
        bool titled = false;
        for (QLabel *label : form.findChildren<QLabel *>())
            titled = titled || label->text().contains(u"Your name"_s);
        QVERIFY(titled);
        // The field is looked up by its property name, since the title changes only the label.
        QTest::keyClicks(qobject_cast<QLineEdit *>(form.field(u"user_name"_s)), u"Ada"_s);
        QCOMPARE(form.values(), parse(R"({"user_name":"Ada"})"));
        // Sorting makes the check independent of the order in which findChildren returns the
        // labels. By character code the quote comes before 3, and 3 before f.
        defaults.sort();
        QCOMPARE(
            defaults, (QStringList {u"Default: \"b\""_s, u"Default: 3"_s, u"Default: false"_s}));
    }

    // Each kind of field stores what the table says, and forgets it when emptied.
    void fieldsStoreTheirValues()
    {
        SchemaForm form(m_theme.get());
        form.setSchema(parse(R"({"properties":{"text":{"type":"string"},"n":{"type":"number"},
            "on":{"type":"boolean","description":"Turn it on"},"pick":{"enum":["x",2,true]},
            "none":{"enum":[]},"obj":{"type":"object"}}})"));
        // Fields keep the order of the schema; sorted by name, "n" would come first and "text"
        // last.
        QCOMPARE(form.fieldNames(),
            (QStringList {u"text"_s, u"n"_s, u"on"_s, u"pick"_s, u"none"_s, u"obj"_s}));
        auto *text = qobject_cast<QLineEdit *>(form.field(u"text"_s));
        QTest::keyClicks(text, u"ab"_s);
        QCOMPARE(form.values(), parse(R"({"text":"ab"})"));
        // Deleting the last character removes the key altogether, instead of leaving an empty
        // string behind.
        QTest::keyClick(text, Qt::Key_Backspace);
        QTest::keyClick(text, Qt::Key_Backspace);
        QCOMPARE(form.values(), Json::object());
        QTest::keyClicks(text, u"  "_s);
        QCOMPARE(form.values(), parse(R"({"text":"  "})")); // kept as typed

        auto *number = qobject_cast<QLineEdit *>(form.field(u"n"_s));
        QTest::keyClicks(number, u"0"_s);
        // Zero is a value like any other and must not be mistaken for an empty field.
        QCOMPARE(form.values().at("n"), Json(0));
        QTest::keyClick(number, Qt::Key_Backspace);
        QVERIFY(!form.values().contains("n"));
        // Text that is no number is left out, and the field says so until it is a number again.
        auto *hint = number->parentWidget()->findChild<QLabel *>(u"notANumber"_s);
        // The form is never shown, so isVisible() would be false in either case. isVisibleTo()
        // asks whether the hint would appear if the form were.
        QVERIFY(hint && !hint->isVisibleTo(&form));
        // Typing passes through "1" and "12", which are numbers, before the letters spoil the
        // text. The earlier number must not linger in values(), unlike in a JSON field, which
        // keeps its last good value.
        QTest::keyClicks(number, u"12abc"_s);
        QVERIFY(!form.values().contains("n"));
        QVERIFY(hint->isVisibleTo(&form));
        QCOMPARE(hint->text(), notANumberText());
        number->selectAll();
        QTest::keyClicks(number, u"12"_s);
        QCOMPARE(form.values().at("n"), Json(12));
        QVERIFY(!hint->isVisibleTo(&form));
        // "12x" brings the hint back, so that the setValues below has one to clear. The same line
        // edit is read afterwards: setValues updates the existing widget.
        QTest::keyClicks(number, u"x"_s);
        QVERIFY(hint->isVisibleTo(&form));
        form.setValues(parse(R"({"n":3})"));
        QVERIFY(!hint->isVisibleTo(&form));
        QCOMPARE(number->text(), u"3"_s);

        auto *box = qobject_cast<QCheckBox *>(form.field(u"on"_s));
        QVERIFY(!form.values().contains("on")); // untouched: no key
        box->click();
        QCOMPARE(form.values().at("on"), Json(true));
        // Unchecking stores false and doesn't remove the key, so a check box has three outcomes:
        // absent, true and false.
        box->click();
        QCOMPARE(form.values().at("on"), Json(false));

        auto *pick = qobject_cast<QComboBox *>(form.field(u"pick"_s));
        // Three members give exactly three items, with no blank entry added for "nothing chosen".
        QCOMPARE(pick->count(), 3);
        QCOMPARE(pick->itemText(1), QStringLiteral("2"));
        QCOMPARE(pick->itemText(2), QStringLiteral("true"));
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand to stand for that choice.
        emit pick->activated(2);
        QCOMPARE(form.values().at("pick"), Json(true)); // the member itself, not "true"
        QCOMPARE(qobject_cast<QComboBox *>(form.field(u"none"_s))->count(), 0);
    }

    void noParameters()
    {
        SchemaForm form(m_theme.get());
        // One form goes through all three schemas, so the message has to be there again after each
        // setSchema. The last text parses to a JSON null, which has no "properties" to look into.
        for (const char *schema : {R"({"type":"object"})", R"({"properties":{}})", "null"}) {
            form.setSchema(parse(schema));
            auto *label = form.findChild<QLabel *>(QStringLiteral("noParameters"));
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("This tool takes no parameters."));
            QVERIFY(form.values().empty());
        }
    }

    // "{}" is only shown; each edit parses; a broken text keeps the last good value and says
    // why; Tab indents; a new schema starts the field afresh.
    void jsonFields()
    {
        SchemaForm form(m_theme.get());
        const Json schema
            = parse(R"({"properties":{"obj":{"type":"object"},"list":{"type":"array"}}})");
        form.setSchema(schema);
        auto *field = qobject_cast<JsonField *>(form.field(u"obj"_s));
        QCOMPARE(field->text(), QStringLiteral("{}"));
        QCOMPARE(qobject_cast<JsonField *>(form.field(u"list"_s))->text(), QStringLiteral("[]"));
        QVERIFY(form.values().empty());

        QPlainTextEdit *editor = field->editor();
        // The typed text equals what was already shown, yet now it counts as an edit. After the
        // first key the text is a lone brace and doesn't parse; the second key completes it.
        editor->selectAll();
        QTest::keyClicks(editor, u"{}"_s);
        QCOMPARE(form.values(), parse(R"({"obj":{}})")); // an edit that parses is stored
        editor->setPlainText(QStringLiteral("{\"a\":"));
        QVERIFY(!field->error().isEmpty());
        QCOMPARE(form.values(), parse(R"({"obj":{}})"));
        editor->setPlainText(QStringLiteral("{\"a\": 1}"));
        QVERIFY(field->error().isEmpty());
        QCOMPARE(form.values(), parse(R"({"obj":{"a":1}})"));
        // Blank text clears the value, whereas broken text keeps the previous one.
        editor->setPlainText(QStringLiteral("   "));
        QVERIFY(!form.values().contains("obj"));

        editor->setPlainText(QStringLiteral("[]"));
        // textCursor() returns a copy, so the move takes effect only once it is set back. Tab then
        // inserts two spaces at position 1, which puts the cursor at 3, and the text still parses
        // as an empty array.
        QTextCursor at = editor->textCursor();
        at.setPosition(1);
        editor->setTextCursor(at);
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(field->text(), QStringLiteral("[  ]"));
        QCOMPARE(editor->textCursor().position(), 3);
        QCOMPARE(form.values().at("obj"), Json::array());

        // Leaves a broken text and, from the step before, a stored array, so the new schema has
        // text, error and value to reset.
        editor->setPlainText(QStringLiteral("{"));
        form.setSchema(schema); // another tool with a field of the same name
        // Fetched again because setSchema may have replaced the widget, which would leave the old
        // pointer dangling.
        field = qobject_cast<JsonField *>(form.field(u"obj"_s));
        QCOMPARE(field->text(), QStringLiteral("{}"));
        QVERIFY(field->error().isEmpty());
        QVERIFY(form.values().empty());
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestSchemaForm)
#include "tst_schemaform.moc"
