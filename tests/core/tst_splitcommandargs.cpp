/*
 * Pins down how one argument string is split into tokens: blanks separate, and a pair of single or
 * double quotes at the start of a token keeps its content together. Each row gives a text and its
 * expected tokens, and splits() compares them as a list, so order and empty tokens count.
 */
#include "core/transports/splitcommandargs.h"

#include <QtTest>

using Ostrakon::Core::splitCommandArgs;

class TestSplitCommandArgs : public QObject
{
    Q_OBJECT

private slots:
    void splits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        auto row
            = [](const char *name, const char *text, std::initializer_list<const char *> tokens) {
                  QStringList expected;
                  for (const char *token : tokens)
                      expected << QString::fromUtf8(token);
                  QTest::newRow(name) << QString::fromUtf8(text) << expected;
              };
        row("quoted and plain", "--root \"My Documents\" 'a b'", {"--root", "My Documents", "a b"});
        row("empty text", "", {});
        row("only blanks", " \t\n ", {});
        row("empty quotes give an empty token", "\"\" ''", {"", ""});
        // A quote opens a string only at the start of a token. Here it comes after --flag=, so the
        // blank still splits and both quotes stay in the text.
        row("quote inside a word is literal", "--flag=\"a b\"", {"--flag=\"a", "b\""});
        row("unterminated quote is a word", "\"abc def", {"\"abc", "def"});
        row("touching quoted strings are separate", "\"a\"\"b\"'c'", {"a", "b", "c"});
        row("quoted string then word", "\"a b\"c", {"a b", "c"});
        row("no escapes", "\"a\\\" b", {"a\\", "b"});
        row("other quote kind inside", "\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""});
        row("quoted string spans a newline", "\"a\nb\"", {"a\nb"});
        // No-break space, em space and ideographic space separate like an ordinary blank.
        row("unicode blanks separate", "a\u00a0b\u2003c\u3000d", {"a", "b", "c", "d"});
        row("tabs and line feeds", "-y\t@scope/pkg\n--port 3000",
            {"-y", "@scope/pkg", "--port", "3000"});
    }

    void splits()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(splitCommandArgs(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestSplitCommandArgs)
#include "tst_splitcommandargs.moc"
