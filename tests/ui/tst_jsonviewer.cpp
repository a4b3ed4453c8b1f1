/*
 * Drives a JsonViewer through its own widgets and compares what it shows: header and body text,
 * height, accessible text, search counts, clipboard and colours. Each slot builds its own viewer,
 * gives it a value with setValue(), then acts on children found by object name or through
 * accessors. Most slots share one theme object; the slot that switches between light and dark
 * makes its own. Results that depend on the window system, a worker thread or a timer are awaited,
 * the rest are checked at once.
 */
#include "core/jsonparser.h"
#include "docview/codehighlighter.h"
#include "docview/codeview.h"
#include "docview/findbar.h"
#include "tests/testsupport.h"
#include "ui/results/jsonviewer.h"
#include "ui/theme/theme.h"
#include "ui/theme/themeapplier.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace Ostrakon;
using namespace Ostrakon::Gui;
using namespace Qt::StringLiterals;

// The theme is a member so that it outlives each viewer that is given its address.
class TestJsonViewer : public QObject
{
    Q_OBJECT

    Theme m_theme {nullptr};

private slots:
    // Qt Test calls init() by name before each test slot, so the rule on warnings is set anew for
    // each case and not just for the first.
    void init() { TestSupport::failOnWarnings(); }

    void opensClosesAndKeepsItsState()
    {
        // The third argument starts the panel closed. Slots that leave it out, or pass false,
        // reach body() without a click.
        JsonViewer viewer(&m_theme, QStringLiteral("Raw response"), true);
        // "b" stands before "a" so that a container sorting its keys would fail the text
        // comparison below. {true, nullptr} becomes an array because its items are not pairs that
        // begin with a string.
        viewer.setValue(Core::Json {{"b", 1}, {"a", {true, nullptr}}});
        viewer.show();
        // The lookup goes by object name; if the name changes in the viewer, this is null and the
        // next line dereferences it.
        auto *toggle = viewer.findChild<QPushButton *>(QStringLiteral("jsonToggle"));
        QCOMPARE(toggle->text(), QStringLiteral("▸ Raw response"));
        QVERIFY(!viewer.body()); // closed: no body at all
        toggle->click();
        QCOMPARE(toggle->text(), QStringLiteral("▾ Raw response"));
        QVERIFY(viewer.body());
        // Two-space indentation, members in the server's order.
        QCOMPARE(viewer.body()->text(),
            QStringLiteral("{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}"));
        viewer.setValue(Core::Json::array());
        QVERIFY(viewer.isExpanded()); // a new value keeps the panel open
        QCOMPARE(viewer.body()->text(), QStringLiteral("[]"));
        // Closing takes the body away again, so body() has to be asked anew after each toggle and
        // not kept in a variable.
        toggle->click();
        QVERIFY(!viewer.body());
    }

    // In a list short of room (as the events list with a few cards) an open panel keeps the
    // height of its lines and the list scrolls; it is not squeezed to a line.
    void keepsItsHeightInAShortList()
    {
        // The scroll area takes ownership of the list in setWidget(), and the list owns the
        // viewers through its layout, so none of them is deleted by hand.
        QScrollArea scroll;
        // With a resizable widget the area fits the list to the viewport as far as the list's
        // minimum size allows. That is what could squeeze the panels if they gave no minimum
        // height.
        scroll.setWidgetResizable(true);
        auto *list = new QWidget;
        auto *layout = new QVBoxLayout(list);
        QList<JsonViewer *> viewers;
        for (int i = 0; i < 3; ++i) {
            auto *viewer = new JsonViewer(&m_theme);
            // This value takes ten lines: two braces, three simple members, and five for "d" with
            // its brackets. Three panels make thirty lines, far more than fit in the 200 pixels
            // set below.
            viewer->setValue(Core::Json {{"a", 1}, {"b", 2}, {"c", 3}, {"d", {1, 2, 3}}});
            layout->addWidget(viewer);
            viewers << viewer;
        }
        layout->addStretch(1);
        scroll.setWidget(list);
        scroll.resize(400, 200);
        scroll.show();
        // Heights are final only once the window is shown and laid out, so they are compared after
        // this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        for (JsonViewer *viewer : viewers)
            QCOMPARE(viewer->body()->height(), viewer->body()->sizeHint().height());
        // A maximum above zero means the list is taller than the viewport, so the missing room
        // went to scrolling.
        QVERIFY(scroll.verticalScrollBar()->maximum() > 0);
    }

    // Screen readers read the coloured code as text.
    void bodyIsReadableText()
    {
        JsonViewer viewer(&m_theme);
        viewer.setValue(Core::Json {{"k", "v"}});
        viewer.show();
        QAccessibleInterface *body = QAccessible::queryAccessibleInterface(viewer.body());
        QVERIFY(body);
        QCOMPARE(body->text(QAccessible::Name), QStringLiteral("JSON"));
        QAccessibleTextInterface *text = body->textInterface();
        QVERIFY(text);
        // characterCount() is an int and QString::size() is wider; QCOMPARE wants both sides of
        // one type, hence the cast.
        QCOMPARE(text->characterCount(), int(viewer.displayText().size()));
        QCOMPARE(text->text(0, text->characterCount()), viewer.displayText());
    }

    // Ctrl+F finds in the panel: the count, Enter and Shift+Enter, Escape.
    void findInThePanel()
    {
        JsonViewer viewer(&m_theme, QStringLiteral("JSON"), true);
        // Three keys match "name" when case is ignored: the outer one, the nested one and "Name".
        // The values hold no further match, which gives the 3 in the counts below.
        viewer.setValue(
            Core::Json {{"name", "first"}, {"other", {{"name", "second"}}}, {"Name", 3}});
        viewer.resize(500, 400);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.activateWindow();
        viewer.setFocus();
        // The shortcut is sent to the viewer itself, as a closed panel has no body to receive it.
        QTest::keyClick(&viewer, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(viewer.isExpanded()); // a closed panel opens to be searched
        QVERIFY(viewer.findBar()->isVisible());
        // Each letter searches again, yet the count after the fourth is still at the first match:
        // typing on narrows the search without moving forward.
        QTest::keyClicks(viewer.findBar()->field(), QStringLiteral("name"));
        QCOMPARE(viewer.findBar()->countText(), QStringLiteral("1 of 3")); // any case
        QTest::keyClick(viewer.findBar()->field(), Qt::Key_Return);
        QCOMPARE(viewer.findBar()->countText(), QStringLiteral("2 of 3"));
        // From match 2 the first Shift+Enter goes back to 1, and the second wraps round to 3.
        QTest::keyClick(viewer.findBar()->field(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(viewer.findBar()->field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(viewer.findBar()->countText(), QStringLiteral("3 of 3"));
        viewer.findBar()->field()->setText(QStringLiteral("absent"));
        QCOMPARE(viewer.findBar()->countText(), QStringLiteral("No matches"));
        QTest::keyClick(viewer.findBar()->field(), Qt::Key_Escape);
        QVERIFY(!viewer.findBar()->isVisible());
        QCOMPARE(viewer.body()->matchCount(), 0);
    }

    // The copy holds the whole text with its indentation, and the mark is on as soon as click()
    // returns. It has to go off by itself within three seconds. The viewer is not shown here, so
    // copying does not depend on a visible window.
    void copyShowsTheCheckMarkForAMoment()
    {
        JsonViewer viewer(&m_theme);
        viewer.setValue(Core::Json {{"k", "v"}});
        viewer.findChild<QToolButton *>(QStringLiteral("jsonCopy"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("{\n  \"k\": \"v\"\n}"));
        QVERIFY(viewer.showsCopied());
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.showsCopied(), 3000);
    }

    // A tall value scrolls inside the panel; only the lines on screen are coloured.
    void largeValuesStayCheap()
    {
        ThemeApplier applier(&m_theme, qApp);
        Core::Json items = Core::Json::array();
        // Each item takes four lines, two braces and two members, so the text has 4 * 100000 + 2 =
        // 400002 lines, just over the bound checked below.
        for (int i = 0; i < 100000; ++i)
            items.push_back(Core::Json {{"id", i}, {"name", "item"}});
        JsonViewer viewer(&m_theme);
        viewer.resize(600, 800);
        // Moved, because a copy would duplicate 100000 objects.
        viewer.setValue(std::move(items));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        // Its text is made off the main thread, then shown.
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.isPreparing(), 60000);
        QVERIFY(viewer.body()->height() <= JsonViewer::kMaxBodyHeight);
        QVERIFY(viewer.body()->lineCount() > 400000);
        // Colouring follows the painting of the lines, so the count may still be zero just after
        // the text arrives.
        QTRY_VERIFY(viewer.body()->linesColoured() > 0);
        QVERIFY(viewer.body()->linesColoured() < 100);
        QVERIFY(viewer.findChild<QPushButton *>(QStringLiteral("jsonToggle"))
                    ->isVisible()); // the header stays
    }

    // Nesting deeper than the panel shows is said, not overflowed.
    void tooDeep()
    {
        Core::Json deep = Core::Json::array();
        for (int i = 0; i < 100000; ++i) {
            Core::Json outer = Core::Json::array();
            // Moving keeps the cost of each pass constant. A copy would walk the whole nest built
            // so far, and do so 100000 times.
            outer.push_back(std::move(deep));
            deep = std::move(outer);
        }
        {
            JsonViewer viewer(&m_theme);
            viewer.setValue(std::move(deep));
            QVERIFY(viewer.displayText().contains(QStringLiteral("nested more than 2000 levels")));
        }
    }

    // Every colour of text in JSON panels, code and event cards reaches 4.5:1 (WCAG AA) on
    // the ground it is drawn on, in both themes; the light theme's panels draw their JSON in
    // the light colours.
    void textColoursAreLegible()
    {
        using Docview::CodeHighlighter;
        // Relative luminance: each sRGB channel is made linear, then weighted. The weights add up
        // to 1, so black gives 0 and white gives 1.
        const auto luminance = [](const QColor &colour) {
            const auto channel = [](double c) {
                return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
                + 0.0722 * channel(colour.blueF());
        };
        // The lighter colour goes on top, so the order of the arguments does not matter. White on
        // black gives 1.05 / 0.05 = 21, and the 0.05 also keeps black from dividing by zero.
        const auto contrast = [&](const QColor &a, const QColor &b) {
            const double x = luminance(a), y = luminance(b);
            return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
        };
        Theme theme(nullptr);
        QStringList failing;
        // Failures are gathered and not asserted one by one, so a single run names each pair that
        // falls short. The unrounded ratio decides: 4.498 is listed although it prints as 4.50.
        const auto check = [&](const QString &what, const QColor &text, const QColor &ground) {
            if (contrast(text, ground) < 4.5)
                failing << u"%1: %2 on %3 (%4:1)"_s.arg(what, text.name(), ground.name())
                               .arg(contrast(text, ground), 0, 'f', 2);
        };
        // The kinds are written out by hand; one added to the highlighter is checked only once it
        // is added here too.
        const QList<CodeHighlighter::Kind> kinds {CodeHighlighter::Kind::Plain,
            CodeHighlighter::Kind::Comment, CodeHighlighter::Kind::Punctuation,
            CodeHighlighter::Kind::Property, CodeHighlighter::Kind::String,
            CodeHighlighter::Kind::Number, CodeHighlighter::Kind::Keyword,
            CodeHighlighter::Kind::Control, CodeHighlighter::Kind::Function,
            CodeHighlighter::Kind::ClassName, CodeHighlighter::Kind::Regex,
            CodeHighlighter::Kind::Selector};
        for (const auto preference : {Theme::Preference::Light, Theme::Preference::Dark}) {
            theme.setPreference(preference);
            const bool light = !theme.isDark();
            const QString name = light ? u"light"_s : u"dark"_s;
            // Read after setPreference() in each round, so that the colours belong to the theme
            // under test.
            const ThemeTokens &t = theme.tokens();
            for (const auto kind : kinds)
                for (const bool variable : {false, true}) {
                    check(name + u" JSON kind "_s + QString::number(int(kind)),
                        CodeHighlighter::colour(kind, variable, light),
                        theme.jsonPanelBackground());
                    // Code blocks draw on the colourer's own dark ground in both themes.
                    check(name + u" code kind "_s + QString::number(int(kind)),
                        CodeHighlighter::colour(kind, variable), CodeHighlighter::background());
                }
            check(name + u" JSON line numbers"_s, CodeHighlighter::lineNumberColour(light),
                theme.jsonPanelBackground());
            check(name + u" code line numbers"_s, CodeHighlighter::lineNumberColour(),
                CodeHighlighter::background());
            check(name + u" event method"_s, t.foreground, t.card);
            check(name + u" event time and message"_s, t.mutedForeground, t.card);
            check(name + u" event level"_s, theme.mutedBadgeText(), t.muted);
            check(name + u" JSON panel label"_s, t.foreground, theme.jsonPanelBackground());

            // A viewer made after the switch, and open from the start, has to take the ground of
            // the current theme.
            JsonViewer viewer(&theme, u"Panel"_s, false);
            viewer.setValue(Core::Json {{"a", 1}});
            QVERIFY(viewer.body());
            QCOMPARE(viewer.body()->lightGround(), light);
        }
        QVERIFY2(failing.isEmpty(), qPrintable(failing.join(u"; "_s)));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TestJsonViewer)
#include "tst_jsonviewer.moc"
