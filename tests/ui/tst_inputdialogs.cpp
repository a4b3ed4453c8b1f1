/*
 * Checks the dialogs that open when a server asks the user something in the middle of a tool call.
 * AskingServer starts a Node server, connects to it and runs one of its tools; the call then waits
 * until the test has answered the dialog on the page. What the server made of that answer is read
 * back from the session's log with lastAnswer(). The test for addresses needs no server: it builds
 * the dialogs directly and gives them an opener that only records what it is asked to open.
 */
#include "platform/permissiontables.h"
#include "platform/urlopener.h"
#include "tests/ui/workbenchfixture.h"
#include "ui/input/elicitationdialog.h"
#include "ui/input/inputrequestresolver.h"
#include "ui/input/samplingdialog.h"
#include "ui/tools/schemaform.h"
#include "ui/tools/toolsexplorer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace Ostrakon;
using namespace Ostrakon::Core;
using namespace Ostrakon::Gui;

namespace {

// Matches the whole text exactly and returns the first hit, or null if there is none; the tests
// use the result unchecked, so a renamed button shows up as a crash there.
QPushButton *button(QWidget *parent, const QString &text)
{
    for (QPushButton *candidate : parent->findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// The workbench connected to the TypeScript SDK v2 server, whose tools ask back.
struct AskingServer {
    WorkbenchFixture f;
    ToolsExplorer *tools = nullptr;

    AskingServer()
    {
        ConfigPatch patch;
        // The quotes are part of the argument text, so that a script path with spaces can stay one
        // argument. The patch has to be stored before connect(), which starts from the active
        // config.
        patch.stdio = StdioSettings {u"node"_s,
            u'"' + TestSupport::fixture(u"sdk2-server.mjs"_s) + u"\" stdio"_s, {}, std::nullopt};
        f.store.updateConfig(f.activeId(), patch);
        f.connect();
        QTRY_VERIFY((tools = f.page->findChild<ToolsExplorer *>()));
        // run() clicks a row of the tool list, so the list has to be loaded before a test goes on.
        QTRY_VERIFY(!tools->isLoading());
    }
    // Has to return void, because QVERIFY leaves the function with a plain return when it fails.
    // The named field must be one that the form shows as a line edit.
    void run(const QString &tool, const QString &field, const QString &value)
    {
        QVERIFY(clickRowShowing(tools->list(), tool));
        auto *line = qobject_cast<QLineEdit *>(tools->form()->field(field));
        QVERIFY(line);
        QTest::keyClicks(line, value);
        tools->runButton()->click();
    }
    // The text the last finished tools/call answered with, as the log has it.
    QString lastAnswer() const
    {
        const ConnectionSession *session
            = f.sessions.registry.session(*f.store.runtime(f.activeId())->connectionId);
        QString text;
        // A call that asks back also logs replies that are not "complete"; those are passed over.
        // Each match overwrites the one before, so the newest answer wins, and the text stays
        // empty until there is one, which lets QTRY_COMPARE poll it.
        for (const SharedEventEntry &entry : session->notifications())
            if (entry->method == u"tools/call" && entry->response
                && jsonStringMember(*entry->response, "resultType") == u"complete")
                text = jsonStringMember(entry->response->at("content").at(0), "text");
        return text;
    }
};

} // namespace

class TestInputDialogs : public QObject
{
    Q_OBJECT

private slots:
    // A tool that asks for confirmation: the form is built from the requested schema, and the
    // call goes on with the answer once the user accepts.
    void formQuestionFromATool()
    {
        AskingServer s;
        s.run(u"confirm"_s, u"what"_s, u"deploy"_s);
        ElicitationDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = s.f.page->findChild<ElicitationDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(u"elicitationMessage"_s)->text(), u"Really deploy?"_s);
        QPushButton *accept = button(dialog, u"Accept"_s);
        auto *sure = dialog->findChild<QCheckBox *>();
        QVERIFY(sure);
        sure->click();
        QVERIFY(accept->isEnabled());
        accept->click();
        QTRY_COMPARE(s.lastAnswer(), u"accept:{\"sure\":true}"_s);
        // The button reads "Run tool" again once the call is over. Clicking before that would not
        // start the second run this part depends on.
        QTRY_COMPARE(s.tools->runButton()->text(), u"Run tool"_s);

        // Cancel is an answer too.
        s.tools->runButton()->click();
        QTRY_VERIFY((dialog = s.f.page->findChild<ElicitationDialog *>()) && dialog->isVisible());
        button(dialog, u"Cancel"_s)->click();
        QTRY_COMPARE(s.lastAnswer(), u"cancel:{}"_s);
    }

    // A model turn: the user reads the question and types the reply, or declines, which gives
    // the call up with a message that says so.
    void modelTurnFromATool()
    {
        AskingServer s;
        s.run(u"ask"_s, u"question"_s, u"Why is the sky blue?"_s);
        SamplingDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = s.f.page->findChild<SamplingDialog *>()) && dialog->isVisible());
        bool shown = false;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            shown = shown || label->text() == u"user: Why is the sky blue?";
        QVERIFY(shown);
        QPushButton *send = button(dialog, u"Send reply"_s);
        // An empty reply cannot be sent; typing is what enables the button.
        QVERIFY(!send->isEnabled());
        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>(u"samplingReply"_s), u"Rayleigh"_s);
        send->click();
        QTRY_COMPARE(s.lastAnswer(), u"model said: Rayleigh"_s);

        QTRY_COMPARE(s.tools->runButton()->text(), u"Run tool"_s);
        s.tools->runButton()->click();
        QTRY_VERIFY((dialog = s.f.page->findChild<SamplingDialog *>()) && dialog->isVisible());
        button(dialog, u"Decline"_s)->click();
        // Declining gives the server no reply to work with, so the outcome is read from the
        // explorer's error label and not from lastAnswer().
        QTRY_COMPARE(s.tools->findChild<QLabel *>(u"runError"_s)->text(),
            InputRequestResolver::declinedSamplingText());
    }

    // An address to visit is shown, and opened only when the user agrees.
    void urlQuestion()
    {
        // Declared before the opener, whose callback holds a reference to it. The callback returns
        // true to report success, so no real browser is started.
        QStringList opened;
        Platform::UrlOpener opener(
            Platform::PermissionTables::standard(), [&opened](const QUrl &url) {
                opened << url.toString();
                return true;
            });
        const Json params = {{"mode", "url"}, {"message", "Sign in"},
            {"url", "https://example.com/sign-in?session=1"}};
        {
            ElicitationDialog dialog(params, nullptr, &opener);
            QCOMPARE(dialog.findChild<QLabel *>(u"elicitationUrl"_s)->text(),
                u"https://example.com/sign-in?session=1"_s);
            button(&dialog, u"Decline"_s)->click();
            QCOMPARE(dialog.response(), Json({{"action", "decline"}}));
            QVERIFY(opened.isEmpty());
        }
        ElicitationDialog dialog(params, nullptr, &opener);
        button(&dialog, u"Open in browser"_s)->click();
        QCOMPARE(dialog.response(), Json({{"action", "accept"}}));
        QCOMPARE(opened, QStringList {u"https://example.com/sign-in?session=1"_s});

        // An address the opener refuses is said, and the dialog stays for another answer.
        ElicitationDialog refused(
            Json {{"mode", "url"}, {"message", "Run"}, {"url", "file:///etc/passwd"}}, nullptr,
            &opener);
        refused.show();
        button(&refused, u"Open in browser"_s)->click();
        QVERIFY(refused.isVisible());
        QVERIFY(refused.findChild<QLabel *>(u"elicitationProblem"_s)->isVisibleTo(&refused));
        // Still the one address from the accepted dialog: the file address was refused before it
        // reached the callback.
        QCOMPARE(opened.size(), 1);
    }
};

QTEST_MAIN(TestInputDialogs)
#include "tst_inputdialogs.moc"
