/*
 * Drives a MarkdownViewer from Markdown text to what the user sees and clicks. Tests set a text
 * and then read the result back from the plain text, the QTextDocument, a screenshot or the cursor
 * rectangles. Links and pictures leave the viewer through callbacks that the tests supply, so no
 * network is touched. Long texts may still be rendering after setMarkdown returns, so the test for
 * them waits or calls finishRendering before it reads the end. Tests that click or type show the
 * viewer first and wait until it is exposed.
 */
#include "docview/findbar.h"
#include "docview/markdownviewer.h"
#include "docview/safelinkurl.h"
#include "tests/failonwarnings.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextList>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QtTest>

using namespace Ostrakon::Docview;

namespace {

// Every link address in the document, in order.
QStringList anchors(const QTextDocument *document)
{
    QStringList found;
    // The walk goes by fragments, which are runs of equal character format. A link whose text
    // changes format halfway would be listed once per run, so expected lists assume links in one
    // format.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // An anchor with an empty address is still listed. That is how a link shows up whose
            // address was filtered out.
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor())
                found << format.anchorHref();
        }
    }
    return found;
}

// The colour the text `piece` is drawn in (of its first character).
QColor colourOf(const QTextDocument *document, const QString &piece)
{
    const QTextCursor cursor = document->find(piece);
    // Text that is not found gives an invalid colour, which differs from every colour the tests
    // expect.
    if (cursor.isNull())
        return {};
    // A cursor can be built only on a non-const document. This one is moved and read, and edits
    // nothing.
    QTextCursor at(const_cast<QTextDocument *>(document));
    // charFormat describes the character before the cursor. For a piece that starts at position 10
    // the cursor must stand at 11 to read its first character.
    at.setPosition(cursor.selectionStart() + 1);
    return at.charFormat().foreground().color();
}

} // namespace

class TestMarkdownViewer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test forgets the warning pattern when a test function ends, so it is set again before
    // each one and not once in initTestCase.
    void init() { TestSupport::failOnWarnings(); }

    void safeLinkUrls_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("kept");
        QTest::newRow("relative path") << "docs/page.md"
                                       << "docs/page.md";
        QTest::newRow("http") << "http://example.com"
                              << "http://example.com";
        QTest::newRow("https") << "https://example.com/a?b=c"
                               << "https://example.com/a?b=c";
        QTest::newRow("mailto") << "mailto:a@b.c"
                                << "mailto:a@b.c";
        // The scheme is compared without regard to case, but the address is returned as it was
        // written.
        QTest::newRow("mailto in capitals") << "MAILTO:a@b.c"
                                            << "MAILTO:a@b.c";
        QTest::newRow("irc, ircs, xmpp") << "ircs://x"
                                         << "ircs://x";
        QTest::newRow("script") << "javascript:alert(1)"
                                << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("data") << "data:text/html;base64,PHA+"
                              << "";
        // A colon ends a scheme only if no slash, question mark or hash comes before it. Here the
        // slash comes first, so "a/b" is no scheme and the address is kept as a relative path. The
        // next two rows do the same for the other two characters.
        QTest::newRow("slash before the colon") << "a/b:c"
                                                << "a/b:c";
        QTest::newRow("question mark before the colon") << "?q=a:b"
                                                        << "?q=a:b";
        QTest::newRow("fragment before the colon") << "#a:b"
                                                   << "#a:b";
        // Schemes are kept by being known, not refused by being listed: one that nobody thought of
        // gives an empty address.
        QTest::newRow("unknown scheme") << "vscode:extension"
                                        << "";
    }
    void safeLinkUrls()
    {
        QFETCH(QString, address);
        QFETCH(QString, kept);
        QCOMPARE(safeLinkUrl(address), kept);
    }

    // CommonMark without extensions: what is not CommonMark stays literal text, raw HTML
    // included, and every address is filtered.
    void rendersCommonMarkOnly()
    {
        MarkdownViewer viewer;
        // The table and the strikethrough are extensions and the tags are raw HTML, both inline
        // and as a block, so all of them should come out as typed.
        viewer.setMarkdown(QStringLiteral(
            "# Title\n\n| a | b |\n|---|---|\n\n~~gone~~ and <b>bold</b>\n\n<div>block</div>\n\n"
            "[ok](https://example.com) [bad](javascript:alert(1)) [rel](a/b:c)\n\n"
            "![pic](data:image/png;base64,AAAA)\n"));
        const QString text = viewer.toPlainText();
        QVERIFY(text.contains(QStringLiteral("| a | b |")));
        QVERIFY(text.contains(QStringLiteral("~~gone~~")));
        QVERIFY(text.contains(QStringLiteral("<b>bold</b>")));
        QVERIFY(text.contains(QStringLiteral("<div>block</div>")));
        QVERIFY(text.contains(QStringLiteral("pic"))); // the picture's alternative text
        // The refused link keeps its place in the list with an empty address, while the relative
        // address passes because its slash precedes the colon.
        QCOMPARE(anchors(viewer.document()),
            (QStringList {
                QStringLiteral("https://example.com"), QString(), QStringLiteral("a/b:c")}));
        QVERIFY(viewer.imageAddresses().isEmpty()); // the data address was filtered
    }

    void fencedCodeIsColouredByItsTag()
    {
        MarkdownViewer viewer;
        // The four fences cover a known tag, the same name in capitals, a tag that is cut at its
        // hyphen, and no tag.
        viewer.setMarkdown(
            QStringLiteral("```json\n{\"key\": 1}\n```\n\n```JSON\n{\"upper\": 2}\n```\n\n"
                           "```shell-session\necho $HOME\n```\n\n```\nplain\n```\n"));
        QCOMPARE(colourOf(viewer.document(), QStringLiteral("\"key\"")), QColor(0x9c, 0xdc, 0xfe));
        // The search text takes in the brace to be unique, but colourOf reads the first character,
        // which is the number.
        QCOMPARE(colourOf(viewer.document(), QStringLiteral("1}")), QColor(0xb5, 0xce, 0xa8));
        // JSON in capitals names no language, so the key stays in the plain colour although the
        // text would parse.
        QCOMPARE(
            colourOf(viewer.document(), QStringLiteral("\"upper\"")), QColor(0xd4, 0xd4, 0xd4));
        QCOMPARE(colourOf(viewer.document(), QStringLiteral("$HOME")), QColor(0x9c, 0xdc, 0xfe));
        QVERIFY(viewer.toPlainText().contains(QStringLiteral("plain")));
        QVERIFY(!viewer.toPlainText().contains(QStringLiteral("```")));
    }

    // Fenced code is drawn in its rounded dark frame with its padding around the text, and
    // copies as the lines it was written in.
    void codeIsFramed()
    {
        MarkdownViewer viewer;
        viewer.setMarkdown(QStringLiteral(
            "Intro\n\n```python\nfirst = 1\n\n\tlast = 2\n```\n\n```\nplain code\n```\n"));
        // With the height its content needs, nothing of the document is scrolled out of view.
        // Cursor rectangles can then serve as pixel positions in the screenshot.
        viewer.resize(400, viewer.heightForWidth(400));
        const QImage shot = viewer.grab().toImage();
        QTextCursor first = viewer.document()->find(QStringLiteral("first"));
        QTextCursor last = viewer.document()->find(QStringLiteral("last"));
        QVERIFY(!first.isNull() && !last.isNull());
        const QRect firstAt = viewer.cursorRect(first);
        const QRect lastAt = viewer.cursorRect(last);
        QVERIFY(lastAt.top() > firstAt.bottom()); // lines stay lines
        // The padding left of the text and right up to the edge is the dark ground.
        QCOMPARE(
            shot.pixelColor(firstAt.left() - 8, firstAt.center().y()), QColor(0x1e, 0x1e, 0x1e));
        // At a width of 400, x = 390 lies far right of the short line, so the dark ground must
        // fill the frame and not just lie behind the text.
        QCOMPARE(shot.pixelColor(390, lastAt.center().y()), QColor(0x1e, 0x1e, 0x1e));
        QCOMPARE(shot.pixelColor(firstAt.left() - 8, firstAt.top() - 8), QColor(0x1e, 0x1e, 0x1e));
        // Rounded: the very corner is not.
        const int frameTop = firstAt.top() - MarkdownRenderer::kCodePadding;
        // The first line's top less the padding is the top edge of the frame. Its leftmost pixel
        // lies outside the rounded corner and shows what is behind the frame.
        QVERIFY(shot.pixelColor(0, frameTop) != QColor(0x1e, 0x1e, 0x1e));
        // The empty line and the tab must survive as characters; drawing them as spacing would
        // lose them when the code is copied.
        QVERIFY(viewer.toPlainText().contains(QStringLiteral("first = 1\n\n\tlast = 2")));
        // Without a language: the muted ground of inline code.
        const QRect plainAt = viewer.cursorRect(viewer.document()->find(QStringLiteral("plain")));
        QCOMPARE(shot.pixelColor(2, plainAt.center().y()), DocumentStyle().muted);
    }

    // Qt's lists count from 1; a list written from another number keeps its numbers.
    void orderedListsKeepTheirStart()
    {
        MarkdownViewer viewer;
        // The bullet list in between matters: without it, CommonMark would read "1. one" as the
        // next item of the list that starts at 3.
        viewer.setMarkdown(QStringLiteral("3. three\n4. four\n\n- dot\n\n1. one\n2. two\n"));
        const QString text = viewer.toPlainText();
        // These numbers are real characters in the text, which is why toPlainText shows them. The
        // numbers of a QTextList are drawn and are not part of the text.
        QVERIFY2(text.contains(QStringLiteral("3.  three\n4.  four")), qPrintable(text));
        QTextBlock one = viewer.document()->find(QStringLiteral("one")).block();
        QVERIFY(one.textList());
        // The list that starts at 1 remains a true QTextList, whose number is computed on request.
        // It also counts afresh and does not run on from the earlier lists.
        QCOMPARE(one.textList()->itemText(one), QStringLiteral("1."));
    }

    // List items and code lines are as tall as the style says in multiples of the font size
    // (1.625 and 1.5), not in multiples of the font's own, larger line spacing.
    void lineHeightsFollowTheFontSize()
    {
        MarkdownViewer viewer;
        viewer.resize(600, 400);
        viewer.setMarkdown(
            QStringLiteral("- one\n- two\n- three\n\n```json\nalpha\nbeta\ngamma\ndelta\n```\n"));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        const auto top = [&](const QString &text) {
            return viewer.cursorRect(viewer.document()->find(text)).top();
        };
        const qreal px = QFontInfo(viewer.document()->defaultFont()).pixelSize();
        const int itemStep = top(QStringLiteral("two")) - top(QStringLiteral("one"));
        // The step from one item to the next is one line of 1.625 times the font size plus 6
        // pixels. At a font size of 16 that is 26 + 6 = 32, and 30 to 34 pass, which leaves room
        // for rounding.
        QVERIFY2(std::abs(itemStep - (1.625 * px + 6)) <= 2,
            qPrintable(QStringLiteral("item step %1 at %2 px").arg(itemStep).arg(px)));
        const QTextBlock code = viewer.document()->find(QStringLiteral("alpha")).block();
        // The height measured below counts four lines only because the whole fence is a single
        // block. With one block per line it would be the height of one.
        QVERIFY(code.text().contains(QStringLiteral("delta"))); // one block for the fence
        // The bounding rectangle of a block holds its lines, not its margins.
        const qreal codeHeight
            = viewer.document()->documentLayout()->blockBoundingRect(code).height();
        // Four lines at 1.5 times a 13 pixel font make 78 pixels; 76 to 80 pass.
        QVERIFY2(std::abs(codeHeight - 4 * 1.5 * 13) <= 2,
            qPrintable(QStringLiteral("four code lines %1 px").arg(codeHeight)));
    }

    // A click on a link hands its filtered address on; a filtered-out link does nothing.
    void linksOpenThroughTheOpener()
    {
        MarkdownViewer viewer;
        QStringList opened;
        viewer.setLinkOpener([&](const QString &address) { opened << address; });
        viewer.setMarkdown(
            QStringLiteral("[good](https://example.com/x) and [bad](file:///etc/passwd)"));
        viewer.resize(600, 200);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        for (const QString &word : {QStringLiteral("good"), QStringLiteral("bad")}) {
            QTextCursor cursor = viewer.document()->find(word);
            // Setting the position also drops the selection. One character past the start, the
            // cursor's rectangle lies inside the word, so the click lands on the link and not on
            // its edge.
            cursor.setPosition(cursor.selectionStart() + 1);
            const QPoint at = viewer.cursorRect(cursor).center();
            // Cursor rectangles are in viewport coordinates, so the click goes to the viewport and
            // not to the viewer itself.
            QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, at);
        }
        // The file address was filtered out, so the click on "bad" must not reach the opener, not
        // even with an empty string.
        QCOMPARE(opened, QStringList {QStringLiteral("https://example.com/x")});
    }

    // Pictures arrive after the text; a picture that cannot be had leaves its alternative text.
    void imagesArriveLater()
    {
        // The picture is encoded in memory, so the test needs neither a file nor a server.
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");

        MarkdownViewer viewer;
        QList<std::function<void(const QByteArray &)>> pending;
        // The fetcher keeps the callbacks and answers none of them. The test can then look at the
        // document before any picture has arrived, and choose the order of the answers.
        viewer.setImageFetcher(
            [&](const QString &, QObject *, std::function<void(const QByteArray &)> done) {
                pending << std::move(done);
            });
        viewer.setMarkdown(QStringLiteral(
            "![a red square](https://example.com/red.png) ![broken](https://example.com/x.png)"));
        QCOMPARE(pending.size(), 2);
        QVERIFY(viewer.toPlainText().contains(QStringLiteral("a red square")));
        // The answers come in reverse order, the undecodable one first: a failure must not stop
        // the other picture, and each answer has to find its own place.
        pending.at(1)(QByteArray("not a picture"));
        pending.at(0)(png);
        // The decoded picture is stored as a document resource under its address, and its
        // alternative text gives way to it.
        QVERIFY(!viewer.document()
                     ->resource(QTextDocument::ImageResource,
                         QUrl(QStringLiteral("https://example.com/red.png")))
                     .isNull());
        QVERIFY(!viewer.toPlainText().contains(QStringLiteral("a red square")));
        QVERIFY(viewer.toPlainText().contains(QStringLiteral("broken")));
    }

    // Hostile documents render (flattened past a depth) without exhausting the stack.
    void deepNesting()
    {
        MarkdownViewer viewer;
        // Every mark opens another block quote, so this asks for 10000 nested levels. Recursion
        // without a bound would use a stack frame or more for each.
        viewer.setMarkdown(QString(10000, u'>') + QStringLiteral(" deep"));
        QVERIFY(viewer.toPlainText().contains(QStringLiteral("deep")));
        QString list;
        // Two more spaces per line match the width of "- ", so each item is a child of the one
        // before, 2000 levels down.
        for (int i = 0; i < 2000; ++i)
            list += QString(i * 2, u' ') + QStringLiteral("- level\n");
        viewer.setMarkdown(list);
        QVERIFY(viewer.toPlainText().contains(QStringLiteral("level")));
    }

    void textFarTooLongIsShownPlainFirst()
    {
        MarkdownViewer viewer;
        viewer.resize(600, 400);
        // The heading and its blank line add 11 characters to a run that already has the length of
        // the limit, so the text is just over it.
        const QString huge
            = QStringLiteral("# Heading\n\n") + QString(MarkdownViewer::kDocumentLimit, u'x');
        viewer.setMarkdown(huge);
        QVERIFY(viewer.showsPlain());
        QVERIFY(
            viewer.toPlainText().startsWith(QStringLiteral("# Heading"))); // the source, unrendered
        auto *button = viewer.findChild<QPushButton *>(QStringLiteral("renderAsDocument"));
        QVERIFY(button);
        // The button renders the same text in spite of the limit. The leading "# " is then gone
        // from the plain text, which tells the two views apart.
        button->click();
        QVERIFY(!viewer.showsPlain());
        QVERIFY(viewer.toPlainText().startsWith(QStringLiteral("Heading")));
        // A word of megabytes breaks anywhere: breaking it at word boundaries takes Qt's layout
        // a time that grows with the square of its length (minutes here).
        QCOMPARE(viewer.wordWrapMode(), QTextOption::WrapAnywhere);
        // Breaking anywhere belongs to the one document that needed it: the next text has to bring
        // back the usual wrapping.
        viewer.setMarkdown(QStringLiteral("Words as usual."));
        QCOMPARE(viewer.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    // A long document arrives in pieces between turns of the event loop, and whole in the end.
    void longDocumentsArriveInPieces()
    {
        QString markdown;
        // The loop ends once the text has at least 409600 characters. Both places marked %1 get
        // the same number, so every part differs from the others.
        for (int i = 0; markdown.size() < 400 * 1024; ++i)
            markdown += QStringLiteral(
                "## Part %1\n\nText with `code`.\n\n- a\n- b\n\n```json\n{\"n\": %1}\n```\n\n")
                            .arg(i);
        markdown += QStringLiteral("The end.");
        MarkdownViewer viewer;
        viewer.setMarkdown(markdown);
        // The macro runs the event loop while it waits, and the rendering needs those turns to go
        // on.
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.isRendering(), 30000);
        QVERIFY(viewer.toPlainText().endsWith(QStringLiteral("The end.")));
        viewer.setMarkdown(markdown + QStringLiteral(" Again."));
        // No event loop runs between setMarkdown and this call, so finishRendering has to do all
        // remaining work itself before it returns. "Again." at the end shows that the new text
        // replaced the old one completely.
        viewer.finishRendering();
        QVERIFY(!viewer.isRendering());
        QVERIFY(viewer.toPlainText().endsWith(QStringLiteral("Again.")));
    }

    void findInTheDocument()
    {
        MarkdownViewer viewer;
        // The search ignores case and looks inside inline code too: "word", "Word" and the code
        // span make three matches.
        viewer.setMarkdown(QStringLiteral("# Title\n\nA word, another Word and `word`."));
        viewer.resize(500, 300);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QTest::keyClick(&viewer, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(viewer.findBar()->isVisible());
        QTest::keyClicks(viewer.findBar()->field(), QStringLiteral("word"));
        QCOMPARE(viewer.findBar()->countText(), QStringLiteral("1 of 3"));
        QTest::keyClick(viewer.findBar()->field(), Qt::Key_Return);
        QCOMPARE(viewer.findBar()->countText(), QStringLiteral("2 of 3"));
        // Return moved on to the second match, and the selection shows the document's own
        // spelling, not the text typed.
        QCOMPARE(viewer.textCursor().selectedText(), QStringLiteral("Word"));
        // Every match is highlighted through an extra selection, not just the current one. Escape
        // must remove them all.
        QCOMPARE(viewer.extraSelections().size(), 3);
        QTest::keyClick(viewer.findBar()->field(), Qt::Key_Escape);
        QVERIFY(viewer.extraSelections().isEmpty());
    }

    void emptyText()
    {
        MarkdownViewer viewer;
        viewer.setMarkdown(QString());
        QVERIFY(viewer.toPlainText().isEmpty());
    }
};

// Widgets need a full application object, unlike the highlighter tests.
QTEST_MAIN(TestMarkdownViewer)
#include "tst_markdownviewer.moc"
