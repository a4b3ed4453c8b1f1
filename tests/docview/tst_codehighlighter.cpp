/*
 * Checks how the code highlighter names languages, splits lines into tokens and colours them. The
 * table rows send source text through kindOf, which tokenizes it line by line with one state
 * carried along and looks up a single piece in the last line. Its answer is compared with the kind
 * in the row, while the palette test pins the colours that some of those kinds map to. The last
 * test feeds broken or very long lines and looks at the token bounds alone.
 */
#include "docview/codehighlighter.h"
#include "docview/safelinkurl.h"

#include <QtTest>

using namespace Ostrakon::Docview;
using Kind = CodeHighlighter::Kind;
using Language = CodeHighlighter::Language;

// Test table columns and QFETCH store values by meta type, so the two enums are declared as such.
// The macro has to stand at global scope, hence before the unnamed namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Language)

namespace {

// The kind of the token that covers exactly `piece` of `line` (the last line of `text`, after
// the earlier lines have set the state), or nothing when no token covers it exactly.
std::optional<Kind> kindOf(Language language, const QString &text, const QString &piece)
{
    // Zero is the state before a first line. tokenizeLine changes it in place, which is how an
    // open comment or string reaches the next line.
    CodeHighlighter::LineState state = 0;
    const QStringList lines = text.split(u'\n');
    QList<CodeHighlighter::Token> tokens;
    for (const QString &line : lines)
        tokens = CodeHighlighter::tokenizeLine(language, line, state);
    const QString &last = lines.last();
    // This finds the first occurrence, so a row must pick a piece whose first place in the line is
    // the one it means. A piece that is absent gives -1, which equals no token start.
    const qsizetype at = last.indexOf(piece);
    for (const auto &token : tokens) {
        // Start and length must both match: a token that merely contains the piece, or a piece
        // split over two tokens, does not count.
        if (token.start == at && token.length == piece.size())
            return token.kind;
    }
    // Text may have no token of its own, so the caller decides whether nothing is an acceptable
    // answer.
    return std::nullopt;
}

} // namespace

class TestCodeHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void languageNamesAreExact_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("known");
        QTest::newRow("json") << "json"
                              << "json" << true;
        // Lookup is case sensitive: the tag comes back as written and then matches no language.
        QTest::newRow("capitals are another name") << "JSON"
                                                   << "JSON" << false;
        QTest::newRow("webmanifest") << "webmanifest"
                                     << "webmanifest" << true;
        // The tag stops before the hyphen. That turns shell-session into shell, which is known,
        // and objective-c into objective, which is not.
        QTest::newRow("shell-session is shell") << "shell-session"
                                                << "shell" << true;
        QTest::newRow("objective-c is objective") << "objective-c"
                                                  << "objective" << false;
        QTest::newRow("first word only") << "py title=\"x\""
                                         << "py" << true;
        QTest::newRow("svg is markup") << "svg"
                                       << "svg" << true;
        QTest::newRow("no tag") << ""
                                << "" << false;
        // There is a CLike language, yet the bare name c does not select it.
        QTest::newRow("c is not in the table") << "c"
                                               << "c" << false;
    }
    void languageNamesAreExact()
    {
        QFETCH(QString, info);
        QFETCH(QString, tag);
        QFETCH(bool, known);
        QCOMPARE(languageTag(info), tag);
        // A failed comparison leaves the test function, so by this line the expected tag equals
        // the one languageTag returned.
        QCOMPARE(CodeHighlighter::language(tag).has_value(), known);
    }

    void tokensHaveTheirKinds_data()
    {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<Kind>("kind");
        // "name" and "x" are both quoted, but the one before a colon must become a Property and
        // the other a String. The number has to be one token with its sign, fraction and exponent.
        const QString json
            = QStringLiteral("{\"name\": \"x\", \"n\": -1.5e3, \"ok\": true, \"no\": null}");
        QTest::newRow("json property") << Language::Json << json << "\"name\"" << Kind::Property;
        QTest::newRow("json string") << Language::Json << json << "\"x\"" << Kind::String;
        QTest::newRow("json number") << Language::Json << json << "-1.5e3" << Kind::Number;
        QTest::newRow("json boolean") << Language::Json << json << "true" << Kind::Keyword;
        QTest::newRow("json null") << Language::Json << json << "null" << Kind::Keyword;
        const QString js = QStringLiteral("const re = /ab+c/g; if (ok) return run(1); // done");
        QTest::newRow("js keyword") << Language::JavaScript << js << "const" << Kind::Keyword;
        QTest::newRow("js regex") << Language::JavaScript << js << "/ab+c/g" << Kind::Regex;
        QTest::newRow("js control") << Language::JavaScript << js << "return" << Kind::Control;
        QTest::newRow("js function") << Language::JavaScript << js << "run" << Kind::Function;
        QTest::newRow("js comment") << Language::JavaScript << js << "// done" << Kind::Comment;
        QTest::newRow("js division is no regex")
            << Language::JavaScript << "const half = total / 2 / 1;"
            << "total" << Kind::Plain;
        // The piece begins at column 0 of the second line, so the token can be right only if the
        // open comment came over in the state. It has to end with the closing mark, before " let
        // x".
        QTest::newRow("block comment across lines")
            << Language::TypeScript << "/* open\nstill open */ let x"
            << "still open */" << Kind::Comment;
        QTest::newRow("template across lines") << Language::JavaScript << "`a\nb` + c"
                                               << "b`" << Kind::String;
        QTest::newRow("class name") << Language::TypeScript << "new Map()"
                                    << "Map" << Kind::ClassName;
        // The tag name is a token without its angle bracket and has the same kind as a tag in
        // markup.
        QTest::newRow("tsx tag") << Language::Tsx << "return <Button />;"
                                 << "Button" << Kind::Keyword;
        const QString py = QStringLiteral("def run(x): return \"s\"  # why");
        QTest::newRow("python def") << Language::Python << py << "def" << Kind::Keyword;
        QTest::newRow("python function") << Language::Python << py << "run" << Kind::Function;
        QTest::newRow("python comment") << Language::Python << py << "# why" << Kind::Comment;
        // The closing quotes belong to the string token; the " + y" behind them does not.
        QTest::newRow("python triple string") << Language::Python << "x = \"\"\"doc\nmore\"\"\" + y"
                                              << "more\"\"\"" << Kind::String;
        QTest::newRow("yaml key") << Language::Yaml << "  - name: \"x\" # c"
                                  << "name" << Kind::Property;
        QTest::newRow("yaml comment") << Language::Yaml << "  - name: \"x\" # c"
                                      << "# c" << Kind::Comment;
        // The variable's token includes its dollar sign.
        QTest::newRow("shell variable") << Language::Shell << "echo \"$A\" $HOME # c"
                                        << "$HOME" << Kind::Property;
        QTest::newRow("shell control") << Language::Shell << "if true; then fi"
                                       << "then" << Kind::Control;
        QTest::newRow("shell comment") << Language::Shell << "ls # list"
                                       << "# list" << Kind::Comment;
        // The first "a" in this line is the one in the opening tag, so the row for "a" tests that
        // and not the closing tag or the entity.
        const QString html = QStringLiteral("<a href=\"x\">&amp;</a>");
        QTest::newRow("markup tag") << Language::Markup << html << "a" << Kind::Keyword;
        QTest::newRow("markup attribute") << Language::Markup << html << "href" << Kind::Property;
        QTest::newRow("markup value") << Language::Markup << html << "\"x\"" << Kind::String;
        QTest::newRow("markup entity") << Language::Markup << html << "&amp;" << Kind::Selector;
        QTest::newRow("markup comment across lines") << Language::Markup << "<!-- a\nb --> <p>"
                                                     << "b -->" << Kind::Comment;
        QTest::newRow("markdown heading") << Language::Markdown << "## Title"
                                          << "## Title" << Kind::Keyword;
        QTest::newRow("markdown code") << Language::Markdown << "use `x` here"
                                       << "`x`" << Kind::String;
        QTest::newRow("clike keyword") << Language::CLike << "while (i < n) i++;"
                                       << "while" << Kind::Control;
    }
    void tokensHaveTheirKinds()
    {
        QFETCH(Language, language);
        QFETCH(QString, text);
        QFETCH(QString, piece);
        QFETCH(Kind, kind);
        const std::optional<Kind> found = kindOf(language, text, piece);
        // A missing token passes only in rows that expect Plain; elsewhere the failure names the
        // piece. In a Plain row, both no token and a token of kind Plain are accepted.
        QVERIFY2(found.has_value() || kind == Kind::Plain, qPrintable(piece));
        QCOMPARE(found.value_or(Kind::Plain), kind);
    }

    void palette()
    {
        QCOMPARE(CodeHighlighter::background(), QColor(0x1e, 0x1e, 0x1e));
        QCOMPARE(CodeHighlighter::colour(Kind::Comment), QColor(0x6a, 0x99, 0x55));
        QCOMPARE(CodeHighlighter::colour(Kind::Plain), QColor(0xd4, 0xd4, 0xd4));
        // The language tag decides whether unmarked text counts as a variable. Passing true as the
        // second argument to colour then gives Plain the lighter blue in place of the grey above.
        QVERIFY(CodeHighlighter::plainIsVariable(u"tsx"));
        QVERIFY(!CodeHighlighter::plainIsVariable(u"js"));
        QCOMPARE(CodeHighlighter::colour(Kind::Plain, true), QColor(0x9c, 0xdc, 0xfe));
    }

    // Hostile lines end in time and never run past their end.
    void hostileLines()
    {
        for (const auto language :
            {Language::Json, Language::Shell, Language::JavaScript, Language::Python,
                Language::Yaml, Language::Markdown, Language::Markup, Language::CLike}) {
            // Most of these stop in the middle of a construct. After a quote and a final
            // backslash, for example, skipping the escape as two characters would make a token of
            // length 3 on a line of 2. The 100000 braces would expose recursion or repeated
            // scanning per character.
            for (const QString &line : {QStringLiteral("\"\\"), QStringLiteral("/[/"),
                     QStringLiteral("<a b=\""), QStringLiteral("`"), QStringLiteral("'''"),
                     QString(100000, u'{'), QStringLiteral("$"), QStringLiteral("&;")}) {
                // A fresh state for every line keeps an unclosed string or comment from changing
                // how the next one is read.
                CodeHighlighter::LineState state = 0;
                for (const auto &token : CodeHighlighter::tokenizeLine(language, line, state))
                    QVERIFY(token.start >= 0 && token.length >= 0
                        && token.start + token.length <= line.size());
            }
        }
    }
};

// QColor is a plain value type, so a core application without a window system is enough here.
QTEST_GUILESS_MAIN(TestCodeHighlighter)
#include "tst_codehighlighter.moc"
