/*
 * Works the prompts tab of a workbench page against a fixture server whose behaviour is chosen by
 * a string of flags, and in the last case against the reference server. The Prompts helper
 * connects, opens the tab and waits for the list; a test then clicks rows, fills argument fields
 * and presses the get button. Answers arrive through the event loop, so results are awaited with
 * the QTRY macros. What was sent or received is read from the raw response panel or from the
 * session's recorded events.
 */
#include "core/jsonparser.h"
#include "core/session/sessionregistry.h"
#include "tests/ui/workbenchfixture.h"
#include "ui/prompts/argumentcompleter.h"
#include "ui/prompts/promptlistmodel.h"
#include "ui/prompts/promptsexplorer.h"
#include "ui/theme/theme.h"
#include "ui/theme/themeapplier.h"
#include "ui/results/jsonviewer.h"
#include "ui/shell/explorerview.h"
#include "ui/tools/toollistmodel.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QAbstractItemView>
#include <QCompleter>

using namespace Ostrakon;
using namespace Ostrakon::Core;
using namespace Ostrakon::Gui;

namespace {

// Builds a connected page with the prompts tab open and its first page listed. Each test makes its
// own, so no connection or typed argument carries over from one test to the next.
struct Prompts {
    WorkbenchFixture f;
    // Borrowed from the page's widget tree, which the fixture holds; never deleted here.
    PromptsExplorer *prompts = nullptr;

    // The default flags leave out the completions capability, so tests that need suggestions pass
    // their own string. The server has to be set before connect(), and the tab chosen before its
    // explorer is looked up.
    explicit Prompts(const QString &flags = QStringLiteral("prompts caps=tools,prompts"))
    {
        f.pointAtFixture(flags);
        f.connect();
        f.page->explorer()->chooseTab(QStringLiteral("prompts"));
        // QTRY_VERIFY evaluates its condition again and again, so the assignment is repeated until
        // the explorer exists. The inner parentheses mark the assignment as meant.
        QTRY_VERIFY((prompts = f.page->findChild<PromptsExplorer *>()));
        QTRY_VERIFY(!prompts->isLoading());
    }
    // Rows are found by the text they show, so this also presses the "Load more" row. QVERIFY
    // leaves with a plain return, which suits a void function but not raw() below.
    void clickRow(const QString &text) { QVERIFY(clickRowShowing(prompts->list(), text)); }
    // The raw response panel's value, as JSON.
    Json raw() const
    {
        return panelValue(prompts->findChild<JsonViewer *>(QStringLiteral("rawResponse")));
    }
};

} // namespace

class TestPromptsExplorer : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::failOnWarnings(); }

    // One page listed; arguments keyed only once edited; the messages, the raw response.
    void gettingAPrompt()
    {
        Prompts p;
        QCOMPARE(p.prompts->model()->prompts().size(), size_t(2)); // the second page waits
        QCOMPARE(p.prompts->findChild<QLabel *>(QStringLiteral("promptCount"))->text(),
            QStringLiteral("2 prompts"));
        QVERIFY(p.prompts->findChild<QWidget *>(QStringLiteral("selectPromptState"))->isVisible());
        p.clickRow(QStringLiteral("Greeting"));
        // Fields are looked up by argument name; the result is null when the selected prompt has
        // no such argument, as with "plain" further down.
        QLineEdit *who = p.prompts->argumentField(QStringLiteral("who"));
        QVERIFY(who);
        // Typing a letter and deleting it leaves the field empty but edited, so "tone" is sent as
        // an empty string while the untouched "who" is left out.
        QTest::keyClicks(p.prompts->argumentField(QStringLiteral("tone")), QStringLiteral("x"));
        QTest::keyClick(p.prompts->argumentField(QStringLiteral("tone")), Qt::Key_Backspace);
        // The extra parentheses keep the commas inside the braces from being taken for separators
        // of macro arguments.
        QCOMPARE(p.prompts->argumentValues(), (Json {{"tone", ""}})); // who untouched: absent
        p.prompts->getButton()->click();
        // messages() is null until a get has succeeded, so it serves as the signal that the answer
        // is in.
        QTRY_VERIFY(p.prompts->messages());
        // The server echoes the arguments it received as a JSON text: shown as a JSON panel.
        QCOMPARE(p.raw(),
            (Json {{"description", "A greeting"},
                {"messages",
                    Json::array({Json {{"role", "user"},
                        {"content", {{"type", "text"}, {"text", "{\"tone\":\"\"}"}}}}})}}));
        QVERIFY(!p.prompts->findChild<JsonViewer *>(QStringLiteral("rawResponse"))->isExpanded());
        QCOMPARE(p.prompts->findChild<QLabel *>(QStringLiteral("messagesDescription"))->text(),
            QStringLiteral("A greeting"));
        // The panel made for the message text is looked for by its label among all JSON panels,
        // since the raw response is a JsonViewer too.
        bool jsonPanel = false;
        for (JsonViewer *panel : p.prompts->findChildren<JsonViewer *>())
            jsonPanel |= panel->label() == u"JSON Result";
        QVERIFY(jsonPanel);

        // Without arguments: an empty object; no messages: a raw list that is empty.
        p.clickRow(QStringLiteral("plain"));
        QVERIFY(!p.prompts->argumentField(QStringLiteral("who")));
        p.prompts->getButton()->click();
        // Choosing another prompt has cleared the earlier result, so a non-null pointer here
        // belongs to this get. An empty list of messages still counts as a result.
        QTRY_VERIFY(p.prompts->messages());
        QCOMPARE(p.raw(), (Json {{"description", nullptr}, {"messages", Json::array()}}));
        // The session's record holds both gets in the order they were made: "Greeting" first,
        // "plain" second. Only the second is compared as text, which also fixes that "arguments"
        // is sent as {} and not left out.
        int gets = 0;
        for (const SharedEventEntry &entry :
            p.f.sessions.registry.session(*p.f.store.runtime(p.f.activeId())->connectionId)
                ->notifications())
            if (entry->method == u"prompts/get") {
                ++gets;
                if (gets == 2)
                    QCOMPARE(toJsonText(*entry->request),
                        std::string(R"({"name":"plain","arguments":{}})"));
            }
        // Without this count the comparison inside the loop could be skipped unnoticed.
        QCOMPARE(gets, 2);
    }

    // "Load more" fetches the next page and appends it; a cursor offered again ends it.
    void loadMore()
    {
        Prompts p;
        QVERIFY(p.prompts->model()->hasMore());
        p.clickRow(QStringLiteral("Load more"));
        // The first page held two prompts and the next adds one. The new one is at the back, so
        // earlier rows keep their places.
        QTRY_COMPARE(p.prompts->model()->prompts().size(), size_t(3));
        QCOMPARE(p.prompts->model()->prompts().back().at("name").get<std::string>(), "third");
        QVERIFY(!p.prompts->model()->hasMore()); // "second-page" again: not followed
        QCOMPARE(p.prompts->findChild<QLabel *>(QStringLiteral("promptCount"))->text(),
            QStringLiteral("3 prompts"));
    }

    // Each prompt keeps its arguments and its last messages while the connection lives.
    void promptsKeepTheirState()
    {
        Prompts p;
        p.clickRow(QStringLiteral("Greeting"));
        QTest::keyClicks(p.prompts->argumentField(QStringLiteral("who")), QStringLiteral("Ada"));
        p.prompts->getButton()->click();
        QTRY_VERIFY(p.prompts->messages());
        // Copied by value, because the pointer from messages() goes null once another prompt is
        // chosen.
        const Json messages = *p.prompts->messages();
        p.clickRow(QStringLiteral("plain"));
        // "plain" has not been fetched yet, so nothing may show under it.
        QVERIFY(!p.prompts->messages());
        p.clickRow(QStringLiteral("Greeting"));
        // The field is looked up again after the switch; a pointer from before it may belong to a
        // form that is gone.
        QCOMPARE(p.prompts->argumentField(QStringLiteral("who"))->text(), QStringLiteral("Ada"));
        QCOMPARE(p.prompts->argumentValues(), (Json {{"who", "Ada"}}));
        // The get button was not pressed again, so these messages are the kept ones.
        QVERIFY(p.prompts->messages());
        QCOMPARE(*p.prompts->messages(), messages);
    }

    // With the completions capability, fields offer the server's suggestions, the arguments
    // given so far passed as context.
    void completions()
    {
        {
            // The inner block ends this connection before the second one, with completions, is
            // made.
            Prompts p; // no completions offered: no completer
            p.clickRow(QStringLiteral("Greeting"));
            QVERIFY(
                !p.prompts->argumentField(QStringLiteral("who"))->findChild<ArgumentCompleter *>());
        }
        Prompts p(QStringLiteral("prompts caps=tools,prompts,completions"));
        p.clickRow(QStringLiteral("Greeting"));
        QLineEdit *who = p.prompts->argumentField(QStringLiteral("who"));
        // The completer is a child of the line edit it serves, so each field is asked for its own.
        auto *whoCompleter = who->findChild<ArgumentCompleter *>();
        QVERIFY(whoCompleter);
        QTest::keyClicks(who, QStringLiteral("a"));
        QTRY_COMPARE(whoCompleter->suggestions(),
            (QStringList {QStringLiteral("Ada"), QStringLiteral("Alan")}));
        // The field now reads "ada" in lower case. The suggestion for "tone" repeats it as
        // "ada-friendly", which shows that the typed value was passed as context.
        QTest::keyClicks(who, QStringLiteral("da"));
        QLineEdit *tone = p.prompts->argumentField(QStringLiteral("tone"));
        QTest::keyClicks(tone, QStringLiteral("f"));
        QTRY_COMPARE(tone->findChild<ArgumentCompleter *>()->suggestions(),
            QStringList {QStringLiteral("ada-friendly")});

        // A value picked from the list (Down, Return) is what is sent, in the context of the
        // next completion and in the get.
        p.f.page->activateWindow();
        // Keyboard focus and the drop-down need an active window, so the picking part starts only
        // after this wait.
        QVERIFY(QTest::qWaitForWindowActive(p.f.page.get()));
        who->clear();
        who->setFocus();
        QTest::keyClicks(who, QStringLiteral("a"));
        QAbstractItemView *popup = who->completer()->popup();
        // Both conditions are needed: the popup may be visible before its two rows are in, and the
        // keys below count on them.
        QTRY_VERIFY(popup->isVisible() && popup->model()->rowCount() == 2);
        // The first Down marks "Ada", the second "Alan".
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QCOMPARE(popup->currentIndex().data().toString(), QStringLiteral("Alan"));
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(who->text(), QStringLiteral("Alan"));
        // The completer filled the field without typing, and the value must still count as edited,
        // or it would be missing from the arguments.
        QCOMPARE(p.prompts->argumentValues().at("who"), Json("Alan"));
        tone->clear();
        QTest::keyClicks(tone, QStringLiteral("g"));
        // "Alan-friendly" holds no "g", so suggestions() gives the server's answer and does not
        // filter it by the typed text.
        QTRY_COMPARE(tone->findChild<ArgumentCompleter *>()->suggestions(),
            QStringList {QStringLiteral("Alan-friendly")});
    }

    // The suggestions drop down on the theme's popover colours, in both themes (the
    // platform's list drew them dark on near-black in the light theme).
    void suggestionsTakeTheTheme()
    {
        Prompts p(QStringLiteral("prompts caps=tools,prompts,completions"));
        ThemeApplier applier(&p.f.theme, qApp);
        p.clickRow(QStringLiteral("Greeting"));
        QLineEdit *who = p.prompts->argumentField(QStringLiteral("who"));
        QAbstractItemView *popup = who->completer()->popup();
        QVERIFY(QTest::qWaitForWindowActive(p.f.page.get()));
        for (const auto preference : {Theme::Preference::Light, Theme::Preference::Dark}) {
            p.f.theme.setPreference(preference);
            // Typing afresh in each round makes the popup open again under the theme just set.
            who->clear();
            who->setFocus();
            QTest::keyClicks(who, QStringLiteral("a"));
            QTRY_VERIFY(popup->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(popup));
            const QImage image = popup->grab().toImage();
            // Three pixels in from the right edge at half height lies inside the frame and beyond
            // the short words, so the sample is plain ground.
            const QColor ground(image.pixel(image.width() - 3, image.height() / 2));
            QCOMPARE(ground.name(), p.f.theme.tokens().popover.name());
            // Hidden so that the visibility wait in the next round cannot pass on the old popup.
            popup->hide();
        }
    }

    // A get's outcome never shows under another prompt than its own.
    void lateOutcomeIsDropped()
    {
        // The fixture leaves prompts/get unanswered under this flag, so the get is still under way
        // when the other prompt is chosen. Neither messages nor an error may then show there.
        Prompts p(QStringLiteral("prompts caps=tools,prompts silent=prompts/get"));
        p.clickRow(QStringLiteral("Greeting"));
        p.prompts->getButton()->click();
        QVERIFY(p.prompts->isGetting());
        QVERIFY(!p.prompts->getButton()->isEnabled());
        p.clickRow(QStringLiteral("plain"));
        QVERIFY(!p.prompts->messages());
        QVERIFY(p.prompts->getError().isEmpty());
    }

    // The reference server: a required argument the server insists on.
    void referenceServer()
    {
        WorkbenchFixture f;
        // Only the stdio part of the configuration is patched, and this has to happen before
        // connect().
        ConfigPatch patch;
        patch.stdio = SessionFixture::everything().stdio;
        f.store.updateConfig(f.activeId(), patch);
        f.connect();
        f.page->explorer()->chooseTab(QStringLiteral("prompts"));
        PromptsExplorer *prompts = nullptr;
        QTRY_VERIFY((prompts = f.page->findChild<PromptsExplorer *>()));
        QTRY_VERIFY(prompts->model()->prompt(QStringLiteral("args-prompt")));
        prompts->select(QStringLiteral("args-prompt"));
        prompts->getButton()->click();
        // isGetting() is true as soon as click() returns, so waiting for false really waits for
        // the outcome.
        QTRY_VERIFY(!prompts->isGetting());
        QVERIFY(!prompts->getError().isEmpty()); // city is required
        QTest::keyClicks(prompts->argumentField(QStringLiteral("city")), QStringLiteral("Oslo"));
        prompts->getButton()->click();
        QTRY_VERIFY(prompts->messages());
        // Looks for the city anywhere in the messages, so the server's wording around it does not
        // matter.
        QVERIFY(QString::fromStdString(toJsonText(*prompts->messages()))
                    .contains(QStringLiteral("Oslo")));
    }
};

QTEST_MAIN(TestPromptsExplorer)
#include "tst_promptsexplorer.moc"
