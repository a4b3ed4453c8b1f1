/*
 * Works the resources tab of a workbench page: listing, reading, templates, paging, update notices
 * and subscriptions. The Resources helper connects to a fixture server set up by flags, opens the
 * tab and waits for the list; tests then click rows, edit the URI field or call read(). The text
 * of that field is the centre of the pane: the marked row and the bell follow it, while the
 * contents change only when a read is answered. Reads and subscriptions are answered later, so
 * their results are awaited.
 */
#include "core/session/sessionregistry.h"
#include "tests/ui/workbenchfixture.h"
#include "ui/prompts/argumentcompleter.h"
#include "ui/resources/resourcelistmodel.h"
#include "ui/resources/resourcesexplorer.h"
#include "ui/results/jsonviewer.h"
#include "ui/shell/explorerview.h"
#include "ui/theme/themeapplier.h"
#include "ui/widgets/noticebar.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>

using namespace Ostrakon;
using namespace Ostrakon::Core;
using namespace Ostrakon::Gui;

namespace {

// Holds the page and a pointer to its resources pane. row(), click() and shownText() all go
// through that pointer, so a test that makes the page build a new pane has to set it again.
struct Resources {
    WorkbenchFixture f;
    ResourcesExplorer *pane = nullptr;

    // Connecting comes after the fixture is chosen, and the wait for loading comes last, since the
    // row helpers need a filled list.
    explicit Resources(const QString &flags)
    {
        f.pointAtFixture(flags);
        f.connect();
        f.page->explorer()->chooseTab(QStringLiteral("resources"));
        QTRY_VERIFY((pane = f.page->findChild<ResourcesExplorer *>()));
        QTRY_VERIFY(!pane->isLoading());
    }
    // Gives an invalid index when no row shows the text, which the tests use to check that a row
    // is absent.
    QModelIndex row(const QString &text) const { return rowShowing(pane->list(), text); }
    void click(const QString &text) { QVERIFY(clickRowShowing(pane->list(), text)); }
    // Covers only the first item of the contents. It gives an empty string before a read is
    // answered, for an empty resource and for an item without "text", so it can be polled without
    // a null check.
    QString shownText() const
    {
        return pane->contents() && !pane->contents()->empty()
            ? QString::fromStdString(pane->contents()->at(0).value("text", std::string()))
            : QString();
    }
};

} // namespace

class TestResourcesExplorer : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::failOnWarnings(); }

    // Two resources and no template support; a row click reads and marks; typing marks only.
    void listingAndReading()
    {
        Resources r(QStringLiteral("resources caps=tools,resources"));
        QCOMPARE(r.pane->headerText(), QStringLiteral("2 resources · 0 templates"));
        QVERIFY(!r.row(QStringLiteral("Templates")).isValid());
        QVERIFY(r.pane->findChild<QWidget *>(QStringLiteral("readResourceState")));
        // The URI field is still empty, so there is nothing to read.
        QVERIFY(!r.pane->readButton()->isEnabled());
        QVERIFY(!r.pane->bell()->isVisible()); // no subscriptions offered
        r.click(QStringLiteral("First note"));
        // The URI is set within the click itself, while the text below has to be awaited.
        QCOMPARE(r.pane->uri(), QStringLiteral("note://one"));
        QVERIFY(r.row(QStringLiteral("First note")).data(ResourceListModel::SelectedRole).toBool());
        QTRY_COMPARE(r.shownText(), QStringLiteral("text of note://one"));
        auto *raw = r.pane->findChild<JsonViewer *>(QStringLiteral("rawResponse"));
        QVERIFY(raw && !raw->isExpanded());
        // Changing the field moves the mark to the row with that URI, although no row was clicked.
        r.pane->uriField()->setText(QStringLiteral("note://two"));
        QVERIFY(r.row(QStringLiteral("two")).data(ResourceListModel::SelectedRole).toBool());
        QCOMPARE(r.shownText(), QStringLiteral("text of note://one")); // typing reads nothing
        // No contents: "Empty resource." and an empty raw list.
        r.pane->read(QStringLiteral("empty://x"));
        // contents() is null before an answer and an empty array for an empty resource; the two
        // conditions tell these apart.
        QTRY_VERIFY(r.pane->contents() && r.pane->contents()->empty());
        // The message is looked for by its text among all the pane's labels.
        bool said = false;
        for (QLabel *label : r.pane->findChildren<QLabel *>())
            said |= label->text() == u"Empty resource.";
        QVERIFY(said);
    }

    // An update of the resource on screen offers to read it again; others do not.
    void updatedOnTheServer()
    {
        Resources r(QStringLiteral("resources subscribe caps=tools,resources"));
        r.click(QStringLiteral("First note"));
        QTRY_VERIFY(r.pane->contents());
        // The notice bar exists from the start; an empty text means that nothing is announced.
        auto *notice = r.pane->findChild<NoticeBar *>(QStringLiteral("resourceUpdated"));
        // Has the fixture's echo tool send the notification, and waits until the tool call itself
        // is answered. The notification is a separate message, so its effect still has to be
        // awaited or given time.
        const auto announce = [&](const char *uri) {
            QVERIFY(TestSupport::await(r.f.gateway.request(QStringLiteral("tools/call"),
                Json {{"name", "echo"},
                    {"arguments",
                        {{"announce", "notifications/resources/updated"},
                            {"params", {{"uri", uri}}}}}})));
        };
        announce("note://two");
        // That nothing happens cannot be waited for, so a notice for the wrong resource gets 50 ms
        // to appear.
        QTest::qWait(50);
        QVERIFY(notice->text().isEmpty());
        announce("note://one");
        QTRY_COMPARE(notice->text(), QStringLiteral("Updated on the server."));
        QCOMPARE(notice->actionButton()->text(), QStringLiteral("Read again"));
        notice->actionButton()->click();
        // Reading again clears the notice, and the check comes after the answer so that a notice
        // left behind would be seen.
        QTRY_VERIFY(!r.pane->isReading());
        QVERIFY(notice->text().isEmpty());
    }

    // A template's variables fill the URI, with the server's completions.
    void templateVariables()
    {
        Resources r(QStringLiteral("resources templates caps=tools,resources,completions"));
        // Clicking a template puts its raw text in the field, with {id} still unfilled, and shows
        // one input for each variable.
        r.click(QStringLiteral("note"));
        QLineEdit *id = r.pane->variableField(QStringLiteral("id"));
        QVERIFY(id && id->isVisible());
        QCOMPARE(r.pane->uri(), QStringLiteral("note://{id}"));
        QTest::keyClicks(id, QStringLiteral("1"));
        QCOMPARE(r.pane->uri(), QStringLiteral("note://1"));
        auto *completer = id->findChild<ArgumentCompleter *>();
        QVERIFY(completer);
        QTRY_COMPARE(
            completer->suggestions(), (QStringList {QStringLiteral("1"), QStringLiteral("12")}));
        // The field now holds "1/x". The slash would start a new path segment, so it goes into the
        // URI as %2F.
        QTest::keyClicks(id, QStringLiteral("/x"));
        QCOMPARE(r.pane->uri(), QStringLiteral("note://1%2Fx")); // reserved characters encoded
        r.pane->readButton()->click();
        // The server echoes the URI it was asked for, which shows that the encoded form is what
        // was sent.
        QTRY_COMPARE(r.shownText(), QStringLiteral("text of note://1%2Fx"));
        r.click(QStringLiteral("two"));
        // A plain resource has no variables, so the input disappears.
        QVERIFY(!id->isVisible());
    }

    // The reference server: its resources read and subscribed to.
    void referenceServer()
    {
        WorkbenchFixture f;
        // Only the stdio part of the configuration changes, and it has to be in place before
        // connect().
        ConfigPatch patch;
        patch.stdio = SessionFixture::everything().stdio;
        f.store.updateConfig(f.activeId(), patch);
        f.connect();
        f.page->explorer()->chooseTab(QStringLiteral("resources"));
        ResourcesExplorer *pane = nullptr;
        QTRY_VERIFY((pane = f.page->findChild<ResourcesExplorer *>()));
        // Loading may read as finished before any row has arrived, so the count is required as
        // well.
        QTRY_VERIFY(!pane->isLoading() && pane->model()->resourceCount() > 0);
        QVERIFY(pane->listError().isEmpty());
        // Takes whichever resource is listed first, so the test does not rest on a certain URI of
        // that server.
        const QString first = pane->model()->index(0).data(ResourceListModel::UriRole).toString();
        pane->read(first);
        QTRY_VERIFY(!pane->isReading());
        // On failure the pane's own read error is printed, which says more than the bare
        // condition.
        QVERIFY2(pane->contents() && !pane->contents()->empty(), qPrintable(pane->readError()));
        QVERIFY(pane->offersSubscriptions());
        QVERIFY(pane->bell()->isVisible());
        pane->bell()->click();
        // The subscribed state changes on the server's answer, not on the click.
        QTRY_VERIFY(pane->isSubscribed(first));
    }

    // The next page adds one resource to the first two. The template row stays in the list, and
    // with no further cursor hasMore() turns false.
    void loadMore()
    {
        Resources r(QStringLiteral("resources templates caps=tools,resources"));
        QVERIFY(r.pane->model()->hasMore());
        r.click(QStringLiteral("Load more"));
        QTRY_COMPARE(r.pane->headerText(), QStringLiteral("3 resources · 1 template"));
        QVERIFY(!r.pane->model()->hasMore());
        QVERIFY(r.row(QStringLiteral("three")).isValid());
        QVERIFY(r.row(QStringLiteral("Templates")).isValid());
    }

    // A newer read supersedes one still under way.
    void supersededRead()
    {
        Resources r(QStringLiteral("resources caps=tools,resources"));
        // The fixture does not answer this URI, so the read stays open for the rest of the test.
        r.pane->read(QStringLiteral("slow://never"));
        QVERIFY(r.pane->isReading());
        QVERIFY(!r.pane->readButton()->isEnabled());
        // The read button is disabled during a read, but a row click still starts a new one.
        r.click(QStringLiteral("two"));
        QTRY_COMPARE(r.shownText(), QStringLiteral("text of note://two"));
        // isReading() covers every read still open, not just the one whose text is shown.
        QVERIFY(r.pane->isReading()); // the slow one is still out
    }

    // The raw response is a JSON panel like the others, framed on its own ground, and the
    // resource's address is in the monospaced face.
    void rawResponseIsAFramedPanel()
    {
        Resources r(QStringLiteral("resources caps=tools,resources"));
        ThemeApplier applier(&r.f.theme, qApp);
        r.click(QStringLiteral("First note"));
        QTRY_VERIFY(r.pane->contents());
        auto *raw = r.pane->findChild<JsonViewer *>(QStringLiteral("rawResponse"));
        QVERIFY(raw);
        // The panel has to be laid out and visible before grab() gives a picture worth sampling.
        QTRY_VERIFY(raw->isVisible());
        const QImage image = raw->grab().toImage();
        // The sample lies three pixels in from the right edge at half height, inside the frame and
        // away from the label.
        QCOMPARE(QColor(image.pixel(image.width() - 3, image.height() / 2)).name(),
            r.f.theme.jsonPanelBackground().name());
        auto *uri = r.pane->findChild<QLabel *>(QStringLiteral("resourceUri"));
        QVERIFY(uri);
        // QFontInfo tells which font is really used, while QFont would only repeat the request. A
        // face that failed to load shows up here as its substitute.
        QCOMPARE(QFontInfo(uri->font()).family(), QStringLiteral("Geist Mono"));
        QCOMPARE(QFontInfo(uri->font()).pixelSize(), 12);
    }

    // Templates only fill the field; the bell and the badge follow the field's text.
    void templatesAndSubscriptions()
    {
        Resources r(QStringLiteral("resources templates subscribe caps=tools,resources"));
        QCOMPARE(r.pane->headerText(), QStringLiteral("2 resources · 1 template"));
        QVERIFY(r.row(QStringLiteral("Templates")).isValid());
        r.click(QStringLiteral("note"));
        QCOMPARE(r.pane->uri(), QStringLiteral("note://{id}"));
        // A template is not a resource that can be read as it stands, so the click must not start
        // a read.
        QVERIFY(!r.pane->contents());
        QVERIFY(r.pane->bell()->isVisible());
        // With an empty field there is no URI to subscribe to, so the bell goes.
        r.pane->uriField()->clear();
        QVERIFY(!r.pane->bell()->isVisible());
        r.click(QStringLiteral("First note"));
        QTRY_VERIFY(r.pane->contents());
        // The bell is a toggle: this click subscribes, the next one unsubscribes, and each takes
        // effect with the server's answer.
        r.pane->bell()->click();
        QTRY_VERIFY(r.pane->isSubscribed(QStringLiteral("note://one")));
        QVERIFY(r.pane->findChild<QWidget *>(QStringLiteral("subscribedBadge")));
        r.pane->bell()->click();
        QTRY_VERIFY(!r.pane->isSubscribed(QStringLiteral("note://one")));
        // The badge is taken out of the pane, not just hidden, since findChild() would still find
        // a hidden widget.
        QVERIFY(!r.pane->findChild<QWidget *>(QStringLiteral("subscribedBadge")));
    }

    // The bell shows the connection's subscriptions: after another resource, another tab and
    // back it still reads "Unsubscribe", the list marks the resource, and it is asked once.
    void subscriptionsOutliveTheView()
    {
        Resources r(QStringLiteral("resources subscribe caps=tools,resources"));
        r.click(QStringLiteral("First note"));
        QTRY_VERIFY(r.pane->contents());
        r.pane->bell()->click();
        QTRY_VERIFY(r.pane->isSubscribed(QStringLiteral("note://one")));
        r.click(QStringLiteral("two"));
        QCOMPARE(r.pane->bell()->accessibleName(), QStringLiteral("Subscribe to updates"));
        r.f.page->explorer()->chooseTab(QStringLiteral("tools"));
        r.f.page->explorer()->chooseTab(QStringLiteral("resources"));
        // Coming back to the tab may give a new pane, so the helper's pointer is set again before
        // row() and click() use it.
        QTRY_VERIFY((r.pane = r.f.page->findChild<ResourcesExplorer *>()));
        QTRY_VERIFY(!r.pane->isLoading());
        // The mark is read from the list loaded after the return, so it has to come from the
        // connection and not from the earlier view.
        QVERIFY(
            r.row(QStringLiteral("First note")).data(ResourceListModel::SubscribedRole).toBool());
        QVERIFY(!r.row(QStringLiteral("two")).data(ResourceListModel::SubscribedRole).toBool());
        r.click(QStringLiteral("First note"));
        QCOMPARE(r.pane->bell()->accessibleName(), QStringLiteral("Unsubscribe from updates"));
        r.pane->bell()->click();
        QTRY_VERIFY(!r.pane->isSubscribed(QStringLiteral("note://one")));
        // Each comparison adds 0 or 1. Unsubscribing is another method and does not count, so the
        // total of 1 shows that returning to the tab sent no second request.
        int subscribes = 0;
        for (const SharedEventEntry &entry :
            r.f.sessions.registry.session(*r.f.store.runtime(r.f.activeId())->connectionId)
                ->notifications())
            subscribes += entry->method == u"resources/subscribe";
        QCOMPARE(subscribes, 1);
    }
};

QTEST_MAIN(TestResourcesExplorer)
#include "tst_resourcesexplorer.moc"
