#include "core/session/sessionregistry.h"
#include "tests/ui/workbenchfixture.h"
#include "core/jsonparser.h"
#include "ui/events/eventsdock.h"
#include "ui/results/jsonviewer.h"
#include "ui/results/toolresultsection.h"
#include "ui/shell/explorerview.h"
#include "ui/tools/jsonfield.h"
#include "ui/tools/schemaform.h"
#include "ui/tools/toollistmodel.h"
#include "ui/tools/toolsexplorer.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/noticebar.h"
#include "ui/widgets/progressstrip.h"
#include "docview/markdownviewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>

using namespace Ostrakon;
using namespace Ostrakon::Core;
using namespace Ostrakon::Gui;

namespace {

struct Explorer {
    WorkbenchFixture f;
    ToolsExplorer *tools = nullptr;

    explicit Explorer(const QString &flags)
    {
        f.pointAtFixture(flags);
        f.connect();
        QTRY_VERIFY((tools = f.page->findChild<ToolsExplorer *>()));
        QTRY_VERIFY(!tools->isLoading());
    }
    ConnectionSession *session() const
    {
        return f.sessions.registry.session(*f.store.runtime(f.activeId())->connectionId);
    }
    // How often the log has seen `method` sent.
    int sent(const QString &method) const
    {
        int count = 0;
        for (const SharedEventEntry &entry : session()->notifications())
            count += entry->direction == EventDirection::Outgoing && entry->method == method;
        return count;
    }
    bool serverSaid(const QString &method) const
    {
        for (const SharedEventEntry &entry : session()->notifications())
            if (entry->method == method)
                return true;
        return false;
    }
    QStringList rows() const
    {
        QStringList texts;
        for (int row = 0; row < tools->model()->rowCount(); ++row)
            texts << tools->model()->index(row).data().toString();
        return texts;
    }
    void clickRow(const QString &text) { QVERIFY(clickRowShowing(tools->list(), text)); }
    // What the echo tool answered, shown as a JSON panel: the arguments the server received.
    Json echoed() const
    {
        auto *result = tools->findChild<ToolResultSection *>();
        return panelValue(result ? result->findChild<JsonViewer *>() : nullptr);
    }
};

} // namespace

class TestToolsExplorer : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::failOnWarnings(); }

    // Pages until no cursor or 1000 tools, never cut; and never for ever.
    void listingPages_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("asked");
        QTest::newRow("ten tools by threes") << "tools=10 page=3" << 10 << 4;
        QTest::newRow("by 300, always a further cursor") << "page=300 endless" << 1200 << 4;
        QTest::newRow("empty pages with a cursor") << "empty-pages" << 0 << 1;
        QTest::newRow("the same cursor again") << "tools=10 page=3 same-cursor" << 6 << 2;
    }
    void listingPages()
    {
        QFETCH(QString, flags);
        QFETCH(int, listed);
        QFETCH(int, asked);
        Explorer e(flags);
        QCOMPARE(int(e.tools->model()->tools().size()), listed);
        QCOMPARE(e.sent(QStringLiteral("tools/list")), asked);
        QVERIFY(e.tools->listError().isEmpty());
        QCOMPARE(e.tools->findChild<QLabel *>(QStringLiteral("toolCount"))->text(),
            QString::number(listed) + QStringLiteral(" tools"));
        if (listed == 10) // in server order
            QCOMPARE(e.tools->model()->tools().back().at("name").get<std::string>(), "tool-9");
    }

    void failedPageKeepsTheList()
    {
        Explorer e(QStringLiteral("tools=10 page=3 fail-page=6"));
        QCOMPARE(e.tools->model()->tools().size(), size_t(10));
        e.tools->refresh();
        QTRY_VERIFY(!e.tools->isLoading());
        QCOMPARE(e.tools->listError(), QStringLiteral("MCP error -32603: Page 6 failed"));
        QCOMPARE(e.tools->model()->tools().size(), size_t(10));
        auto *error = e.tools->findChild<QLabel *>(QStringLiteral("listError"));
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), e.tools->listError());
        QVERIFY(e.tools->findChild<QToolButton *>(QStringLiteral("refreshTools"))->isEnabled());
    }

    // Read-only tools under "Read", the others under "Write"; empty groups have no header;
    // without annotations on any tool, one list and no heading; the filter narrows both and
    // their counts; a header folds its group.
    void groupsAndFilter()
    {
        {
            Explorer e {QString()};
            QCOMPARE(e.rows(),
                (QStringList {QStringLiteral("echo"), QStringLiteral("typed"),
                    QStringLiteral("failing"), QStringLiteral("background")}));
        }
        {
            Explorer e(QStringLiteral("tools=1"));
            QCOMPARE(e.tools->findChild<QLabel *>(QStringLiteral("toolCount"))->text(),
                QStringLiteral("1 tool"));
        }
        {
            Explorer e(QStringLiteral("tools=2 read-only"));
            // tool-0 has no title: listed by its name.
            QCOMPARE(e.rows(),
                (QStringList {
                    QStringLiteral("Read"), QStringLiteral("tool-0"), QStringLiteral("Tool 1")}));
        }
        Explorer e(QStringLiteral("tools=12"));
        QCOMPARE(e.tools->model()->count(ToolListModel::Group::Read), 4); // 0, 3, 6, 9
        QCOMPARE(e.tools->model()->count(ToolListModel::Group::Write), 8);
        auto *filter = e.tools->findChild<QLineEdit *>(QStringLiteral("toolFilter"));
        QTest::keyClicks(filter, QStringLiteral("THING 1"));
        QCOMPARE(e.rows(),
            (QStringList {QStringLiteral("Write"), QStringLiteral("Tool 1"),
                QStringLiteral("tool-10"), QStringLiteral("Tool 11")}));
        filter->clear();
        e.clickRow(QStringLiteral("Read"));
        QVERIFY(!e.rows().contains(QStringLiteral("Tool 3")));
        QCOMPARE(e.rows().first(), QStringLiteral("Read"));
        e.clickRow(QStringLiteral("Read"));
        QVERIFY(e.rows().contains(QStringLiteral("Tool 3")));
    }

    // Required fields hold the run back; a run sends the form's arguments; running again
    // sends them again; another tool has its own form and outcome, and coming back finds the
    // arguments and the last result as they were left, even after another tab.
    void runningATool()
    {
        Explorer e(QStringLiteral(
            R"('schema={"type":"object","properties":{"message":{"type":"string"},"count":{"type":"integer"},"level":{"enum":[1,2,true]}},"required":["message","count"]}')"));
        auto *detail = e.tools->findChild<QWidget *>(QStringLiteral("selectToolState"));
        QVERIFY(detail->isVisible());
        e.clickRow(QStringLiteral("echo"));
        QPushButton *run = e.tools->runButton();
        QVERIFY(!run->isEnabled());
        QCOMPARE(run->toolTip(), QStringLiteral("Fill required fields: message, count"));
        QTest::keyClicks(e.tools->form()->field(QStringLiteral("message")), QStringLiteral("hi"));
        QCOMPARE(run->toolTip(), QStringLiteral("Fill required field: count"));
        QTest::keyClicks(e.tools->form()->field(QStringLiteral("count")), QStringLiteral("1e3"));
        auto *level = qobject_cast<QComboBox *>(e.tools->form()->field(QStringLiteral("level")));
        QCOMPARE(level->placeholderText(), QStringLiteral("Select"));
        level->setCurrentIndex(1);
        emit level->activated(1);
        QVERIFY(run->isEnabled());
        QVERIFY(run->toolTip().isEmpty());
        run->click();
        QTRY_VERIFY(!e.tools->isRunning());
        // What the server received, as it echoes it: the enum member keeps its type.
        const Json sent {{"message", "hi"}, {"count", 1000}, {"level", 2}};
        QTRY_COMPARE(e.echoed(), sent);
        QVERIFY(e.tools->findChild<QLabel *>(QStringLiteral("resultDuration"))
                    ->text()
                    .endsWith(QStringLiteral(" ms")));
        run->click();
        QVERIFY(!e.tools->result()); // the first result goes when the second run starts
        QTRY_VERIFY(!e.tools->isRunning());
        QTRY_COMPARE(e.echoed(), sent);
        QCOMPARE(e.sent(QStringLiteral("tools/call")), 2);

        e.clickRow(QStringLiteral("typed"));
        QVERIFY(!e.tools->findChild<ToolResultSection *>());
        QCOMPARE(e.tools->values(), Json::object());
        QCOMPARE(e.tools->findChild<QLabel *>(QStringLiteral("noParameters"))->text(),
            QStringLiteral("This tool takes no parameters."));
        QVERIFY(run->isEnabled());
        e.clickRow(QStringLiteral("echo"));
        QCOMPARE(
            qobject_cast<QLineEdit *>(e.tools->form()->field(QStringLiteral("message")))->text(),
            QStringLiteral("hi"));
        QCOMPARE(e.tools->values(), sent);
        QCOMPARE(e.echoed(), sent);
        e.f.page->explorer()->chooseTab(QStringLiteral("prompts"));
        e.f.page->explorer()->chooseTab(QStringLiteral("tools"));
        QTRY_VERIFY((e.tools = e.f.page->findChild<ToolsExplorer *>()));
        QTRY_VERIFY(!e.tools->isLoading());
        e.clickRow(QStringLiteral("echo"));
        QCOMPARE(e.tools->values(), sent);
        QCOMPARE(e.echoed(), sent);
        QVERIFY(e.tools->runButton()->isEnabled());
    }

    // The arguments as one JSON text, in step with the form both ways.
    // A tool whose output schema cannot be used says so; the others say nothing.
    void uncheckedOutputSchema()
    {
        Explorer e(QStringLiteral("'output-schema={\"type\":\"object\",\"$ref\":\"#/nowhere\"}'"));
        e.clickRow(QStringLiteral("typed"));
        auto *note = e.tools->findChild<QLabel *>(QStringLiteral("outputSchemaNote"));
        QVERIFY(note && note->isVisible());
        QVERIFY2(note->text().startsWith(QStringLiteral("Output schema not checked: "))
                && note->text().contains(QStringLiteral("#/nowhere")),
            qPrintable(note->text()));
        e.clickRow(QStringLiteral("failing"));
        QVERIFY(!note->isVisible());
    }

    void rawArguments()
    {
        Explorer e {QString()};
        e.clickRow(QStringLiteral("echo"));
        QTest::keyClicks(e.tools->form()->field(QStringLiteral("message")), QStringLiteral("a"));
        e.tools->setRawArguments(true);
        QVERIFY(e.tools->rawField()->isVisible());
        QVERIFY(!e.tools->form()->isVisible());
        QCOMPARE(e.tools->rawField()->text(), QStringLiteral("{\n  \"message\": \"a\"\n}"));
        e.tools->rawField()->editor()->setPlainText(QStringLiteral("{\"message\": \"from json\"}"));
        QCOMPARE(e.tools->values(), (Json {{"message", "from json"}}));
        e.tools->rawField()->editor()->setPlainText(QStringLiteral("[1]"));
        QVERIFY(!e.tools->rawField()->error().isEmpty());
        QCOMPARE(e.tools->values(), (Json {{"message", "from json"}})); // the last good one
        e.tools->setRawArguments(false);
        QCOMPARE(
            qobject_cast<QLineEdit *>(e.tools->form()->field(QStringLiteral("message")))->text(),
            QStringLiteral("from json"));
        e.tools->runButton()->click();
        QTRY_COMPARE(e.echoed(), (Json {{"message", "from json"}}));
    }

    // Cancel tells the server and ends the run; an outcome never shows under another
    // selection than the one it was run from.
    void cancelAndSelectionDuringARun()
    {
        Explorer e(QStringLiteral("slow=echo"));
        e.clickRow(QStringLiteral("echo"));
        e.tools->runButton()->click();
        QVERIFY(e.tools->isRunning());
        QCOMPARE(e.tools->runButton()->text(), QStringLiteral("Cancel"));
        e.tools->runButton()->click();
        QTRY_VERIFY(!e.tools->isRunning());
        QCOMPARE(e.tools->runError(), QStringLiteral("Cancelled."));
        QCOMPARE(e.tools->findChild<QLabel *>(QStringLiteral("runError"))->text(),
            QStringLiteral("Cancelled."));
        QTRY_VERIFY(e.serverSaid(QStringLiteral("fixture/cancelled")));
        QCOMPARE(e.tools->runButton()->text(), QStringLiteral("Run tool"));

        e.tools->runButton()->click();
        QVERIFY(e.tools->runError().isEmpty());
        e.clickRow(QStringLiteral("typed")); // the list stays usable during a run
        QVERIFY(e.tools->isRunning());
        QVERIFY(e.tools->runButton()->isEnabled()); // as Cancel
        e.tools->runOrCancel();
        QTRY_VERIFY(!e.tools->isRunning());
        QVERIFY(e.tools->runError().isEmpty()); // not shown under "typed"
        QCOMPARE(e.tools->runButton()->text(), QStringLiteral("Run tool"));
    }

    // Progress of a running call shows as a bar (moving when the total is unknown) with the
    // server's message, and goes when the call ends.
    void progressWhileRunning()
    {
        Explorer e(QStringLiteral("steps-tool"));
        e.clickRow(QStringLiteral("steps"));
        auto *strip = e.tools->progress();
        QVERIFY(!strip->isVisible());
        QTest::keyClicks(e.tools->form()->field(QStringLiteral("steps")), QStringLiteral("20"));
        QTest::keyClicks(e.tools->form()->field(QStringLiteral("every")), QStringLiteral("100"));
        e.tools->runButton()->click();
        QTRY_VERIFY(strip->isVisible());
        QCOMPARE(strip->bar()->maximum(), 1000);
        QTRY_VERIFY(strip->bar()->value() >= 100);
        QVERIFY2(
            strip->message().startsWith(QStringLiteral("Step ")), qPrintable(strip->message()));
        QVERIFY(strip->message().endsWith(QStringLiteral(" of 20")));
        QTRY_VERIFY(!e.tools->isRunning());
        QVERIFY(!strip->isVisible());

        auto *total = qobject_cast<QCheckBox *>(e.tools->form()->field(QStringLiteral("total")));
        QVERIFY(total);
        total->setChecked(true);
        total->setChecked(false); // sends "total": false
        QCOMPARE(e.tools->values().at("total"), Json(false));
        e.tools->runButton()->click();
        QTRY_VERIFY(strip->isVisible());
        QCOMPARE(strip->bar()->maximum(), 0); // moving
        QTRY_VERIFY(!e.tools->isRunning());
        QVERIFY(!strip->isVisible());
    }

    // The server says its list changed: a notice offers to list again (nothing automatic).
    void listChangedNotice()
    {
        Explorer e {QString()};
        auto *notice = e.tools->findChild<NoticeBar *>(QStringLiteral("toolsListChanged"));
        QVERIFY(notice && notice->text().isEmpty());
        QVERIFY(TestSupport::await(e.f.gateway.request(QStringLiteral("tools/call"),
            Json {{"name", "echo"},
                {"arguments", {{"announce", "notifications/tools/list_changed"}}}})));
        QTRY_COMPARE(notice->text(), QStringLiteral("The server's list changed."));
        QCOMPARE(e.sent(QStringLiteral("tools/list")), 1);
        notice->actionButton()->click();
        QTRY_COMPARE(e.sent(QStringLiteral("tools/list")), 2);
        QVERIFY(notice->text().isEmpty());
    }

    // In the smallest window a long title gives way ("…", the whole of it in the tooltip) so
    // that the Run button stays in view; a long name in its badge does the same.
    void longTitleKeepsRunInView()
    {
        Explorer e {QStringLiteral("long-title")};
        e.f.page->resize(880 - 56, 600); // the smallest window less the navigation rail
        e.tools->select(QStringLiteral("echo"));
        auto *title = e.tools->findChild<ElidedLabel *>(QStringLiteral("toolTitle"));
        QTRY_VERIFY(title->text().endsWith(u'…'));
        QCOMPARE(title->toolTip(), title->fullText());
        QVERIFY(title->fullText().startsWith(QStringLiteral("Echo everything")));
        auto *scroll = e.tools->findChild<QScrollArea *>(QStringLiteral("toolDetailScroll"));
        const QRect run(e.tools->runButton()->mapTo(scroll->viewport(), QPoint(0, 0)),
            e.tools->runButton()->size());
        QVERIFY2(scroll->viewport()->rect().contains(run),
            qPrintable(QStringLiteral("run button at %1..%2 of %3")
                           .arg(run.left())
                           .arg(run.right())
                           .arg(scroll->viewport()->width())));

        // With the events open beside it as well: the list and the badges give way, the
        // title keeps its first word, and Run stays whole in view.
        e.f.page->setEventsVisible(true);
        QTRY_VERIFY(e.f.page->eventsDock()->width() > 0);
        QTest::qWait(300); // the dock's opening
        QTRY_VERIFY([&] {
            const QRect shown(e.tools->runButton()->mapTo(scroll->viewport(), QPoint(0, 0)),
                e.tools->runButton()->size());
            return scroll->viewport()->rect().contains(shown)
                && e.tools->mapTo(e.f.page.get(), QPoint(e.tools->width(), 0)).x()
                <= e.f.page->eventsDock()->mapTo(e.f.page.get(), QPoint()).x();
        }());
        QVERIFY(title->text().startsWith(QStringLiteral("Echo")));

        // Given the room it asks for, a label shows its whole text, whatever the fractions of
        // a pixel its width has.
        ElidedLabel label;
        QFont font = label.font();
        font.setPixelSize(18);
        font.setWeight(QFont::DemiBold);
        label.setFont(font);
        label.show();
        for (const QString &text : {QStringLiteral("Arguments Prompt"),
                 QStringLiteral("Get Resource Links Tool"), QStringLiteral("Simple Prompt"),
                 QStringLiteral("il1|.,;:"), QStringLiteral("Trigger Long Running Operation")}) {
            label.setFullText(text);
            label.resize(label.sizeHint());
            QVERIFY2(label.text() == text, qPrintable(label.text()));
        }

        Badge badge(QString(), Badge::Variant::Muted);
        const QString name(80, u'n');
        badge.setElidedText(name);
        QVERIFY(badge.text().endsWith(u'…'));
        QVERIFY(badge.sizeHint().width() < Badge::kMaxTextWidth + 40);
        QCOMPARE(badge.toolTip(), name);
        QCOMPARE(badge.accessibleName(), name);
        badge.setElidedText(QStringLiteral("echo"));
        QCOMPARE(badge.text(), QStringLiteral("echo"));
        QVERIFY(badge.toolTip().isEmpty());
    }

    // A change announced while the list is being read may or may not be in the answer: the
    // list is read once more, with no notice. A server that announces a change on every reading
    // gets the notice after that second reading instead of an endless loop.
    void listChangedWhileListing_data()
    {
        QTest::addColumn<int>("announced"); // the first N listings are announced as changed
        QTest::addColumn<bool>("notice");
        QTest::newRow("once") << 1 << false;
        QTest::newRow("always") << 100 << true;
    }

    void listChangedWhileListing()
    {
        QFETCH(int, announced);
        QFETCH(bool, notice);
        Explorer e {QStringLiteral("announce-list=%1").arg(announced)};
        auto *bar = e.tools->findChild<NoticeBar *>(QStringLiteral("toolsListChanged"));
        QTRY_COMPARE(e.sent(QStringLiteral("tools/list")), 2);
        QTRY_VERIFY(!e.tools->isLoading());
        QTest::qWait(100);
        QCOMPARE(e.sent(QStringLiteral("tools/list")), 2);
        QCOMPARE(bar->text().isEmpty(), !notice);
        QCOMPARE(e.tools->model()->tools().size(), size_t(4));
    }

    // The reference server: its tools listed, echo's required message asked for, then sent.
    void referenceServer()
    {
        WorkbenchFixture f;
        ConfigPatch patch;
        patch.stdio = SessionFixture::everything().stdio;
        f.store.updateConfig(f.activeId(), patch);
        f.connect();
        ToolsExplorer *tools = nullptr;
        QTRY_VERIFY((tools = f.page->findChild<ToolsExplorer *>()));
        QTRY_VERIFY(!tools->isLoading() && tools->model()->tool(QStringLiteral("echo")));
        QVERIFY(tools->listError().isEmpty());
        tools->select(QStringLiteral("echo"));
        QCOMPARE(tools->runButton()->toolTip(), QStringLiteral("Fill required field: message"));
        // Typed as an input method commits it (QTest types ASCII only).
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("héllo"));
        QApplication::sendEvent(tools->form()->field(QStringLiteral("message")), &typed);
        tools->runButton()->click();
        QTRY_VERIFY(tools->result());
        auto *document
            = tools->findChild<ToolResultSection *>()->findChild<Docview::MarkdownViewer *>();
        QVERIFY(document);
        QVERIFY2(document->toPlainText().contains(QStringLiteral("héllo")),
            qPrintable(document->toPlainText()));
    }
};

QTEST_MAIN(TestToolsExplorer)
#include "tst_toolsexplorer.moc"
