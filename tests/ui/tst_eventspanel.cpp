/*
 * Runs the events panel, its cards and the dock around them against a workbench joined to a test
 * server, and checks what they show. Most tests build an Events helper, which opens the dock,
 * connects and waits for the first requests to settle, so that later counts start from a steady
 * log. Entries reach the panel through the active session, by real requests or by appending to its
 * log, and are read back from the panel. Updates may arrive late, so checks either flush the panel
 * first or retry until they hold.
 */
#include "core/jsonparser.h"
#include "core/session/sessionregistry.h"
#include "tests/ui/workbenchfixture.h"
#include "ui/events/eventcard.h"
#include "ui/events/eventsdock.h"
#include "ui/events/eventsdockbadge.h"
#include "ui/events/eventsdockcover.h"
#include "ui/events/eventsdockhandle.h"
#include "ui/events/eventspanel.h"

#include <QComboBox>
#include <QLabel>

using namespace Ostrakon;
using namespace Ostrakon::Core;
using namespace Ostrakon::Gui;

namespace {

// The fixture must stay the first member: panel and dock are initialised from its page, and
// members are built in the order of declaration. Both pointers are borrowed from that page and are
// not deleted here.
struct Events {
    WorkbenchFixture f;
    EventsPanel *panel;
    EventsDock *dock;

    explicit Events(const QString &flags = {})
        : panel(f.page->eventsPanel()), dock(f.page->eventsDock())
    {
        f.page->setEventsVisible(true);
        f.pointAtFixture(flags);
        f.connect();
        // The Tools tab lists the tools as it opens: let that settle first.
        QTRY_VERIFY(methods().contains(QStringLiteral("tools/list")));
        panel->flush();
    }
    // Looks the session up anew on each call, so it follows a switch of the active connection. The
    // active connection must be connected, since its connectionId is dereferenced unchecked.
    ConnectionSession *session() const
    {
        return f.sessions.registry.session(*f.store.runtime(f.activeId())->connectionId);
    }
    // Appends to the session rather than to the panel, so the entries take the same way as live
    // ones. They are numbered from 0: log(3) gives "entry 0" to "entry 2". The flush lets the
    // caller read the panel at once.
    void log(int count)
    {
        for (int i = 0; i < count; ++i) {
            EventEntry entry;
            entry.direction = EventDirection::Incoming;
            entry.method = QStringLiteral("notifications/message");
            entry.message = QStringLiteral("entry %1").arg(i);
            session()->appendEvent(std::move(entry));
        }
        panel->flush();
    }
    // Lists the methods as the panel holds them, not the session. Duplicates are kept, so a caller
    // can count how often a method was logged.
    QStringList methods() const
    {
        QStringList found;
        for (const SharedEventEntry &entry : panel->entries())
            found << entry->method;
        return found;
    }
};

} // namespace

class TestEventsPanel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so the rule holds for all of
    // them.
    void init() { TestSupport::failOnWarnings(); }

    // The session's log replayed, then each new entry as it comes.
    void replayThenLive()
    {
        Events e;
        QVERIFY(e.methods().contains(QStringLiteral("initialize")));
        const int before = int(e.panel->entries().size());
        // A request and its response share one entry: the ping adds 1, not 2, and its card has
        // both panels.
        QVERIFY(TestSupport::await(e.f.gateway.request(QStringLiteral("ping"))));
        QTRY_COMPARE(int(e.panel->entries().size()), before + 1);
        QCOMPARE(e.panel->entries().back()->method, QStringLiteral("ping"));
        QCOMPARE(e.panel->countText(), QString::number(before + 1) + QStringLiteral(" events"));
        QTRY_VERIFY(!e.panel->cards().isEmpty());
        QCOMPARE(e.panel->cards().back()->entry()->method, QStringLiteral("ping"));
        QCOMPARE(e.panel->cards().back()->panels(),
            (QStringList {QStringLiteral("Request"), QStringLiteral("Response")}));
    }

    // 501 entries keep the newest 500; 120 show 50 at a time on request.
    void windowOfEntries()
    {
        Events e;
        // The entries run from 0 to 500, so the newest is "entry 500"; those of the connection's
        // start fall out of the window too.
        e.log(501);
        QCOMPARE(e.panel->entries().size(), size_t(500));
        QCOMPARE(e.panel->countText(), QStringLiteral("500 events"));
        QCOMPARE(*e.panel->entries().back()->message, QStringLiteral("entry 500"));

        e.panel->clear();
        // Clearing the panel empties the session's own log as well, which is why a later replay
        // can't bring the entries back.
        QVERIFY(e.session()->notifications().empty());
        e.log(120);
        QTRY_COMPARE(e.panel->cards().size(), 50);
        // With 120 entries and 50 cards, 70 are hidden and the next step is a full 50. After it 20
        // are hidden, so the last step offers only those 20, and then the text is empty.
        QCOMPARE(e.panel->loadOlderText(), QStringLiteral("Load 50 older · 70 hidden"));
        QCOMPARE(*e.panel->cards().back()->entry()->message, QStringLiteral("entry 119"));
        e.panel->showOlder();
        QTRY_COMPARE(e.panel->cards().size(), 100);
        QCOMPARE(e.panel->loadOlderText(), QStringLiteral("Load 20 older · 20 hidden"));
        e.panel->showOlder();
        QTRY_COMPARE(e.panel->cards().size(), 120);
        QVERIFY(e.panel->loadOlderText().isEmpty());
    }

    // Cleared entries stay gone when the panel follows the connection again; new ones come.
    void clearThenSwitchAwayAndBack()
    {
        Events e;
        QTRY_VERIFY(!e.panel->entries().empty());
        e.panel->clear();
        QCOMPARE(e.panel->countText(), QStringLiteral("0 events"));
        const QString first = e.f.activeId();
        const QString other = e.f.store.addConfig(QStringLiteral("Other"));
        e.f.store.setActiveConfig(other);
        QTRY_VERIFY(e.panel->entries().empty());
        e.f.store.setActiveConfig(first);
        // The first connection stays up while another is active: the ping succeeds without
        // connecting again.
        QVERIFY(TestSupport::await(e.f.gateway.request(QStringLiteral("ping"))));
        QTRY_VERIFY(e.methods().contains(QStringLiteral("ping")));
        QVERIFY(!e.methods().contains(QStringLiteral("initialize"))); // cleared stays cleared
    }

    // The log of a session that ended stays to be read until its connection connects again.
    void endedSessionsLogStays()
    {
        Events e;
        const size_t before = e.panel->entries().size();
        TestSupport::await(e.f.store.disconnect());
        e.panel->flush();
        // At least as many, not equal: disconnecting may itself log entries.
        QVERIFY(e.panel->entries().size() >= before);
        QVERIFY(e.methods().contains(QStringLiteral("initialize")));
        e.f.connect();
        QTRY_VERIFY(e.methods().contains(QStringLiteral("tools/list")));
        QCOMPARE(e.methods().count(QStringLiteral("initialize")), 1); // the new session's
    }

    // The inner block destroys its workbench before the second is built. Its server offers tools
    // only, without logging, so the selector is hidden.
    void levelSelector()
    {
        {
            Events e(QStringLiteral("caps=tools"));
            QVERIFY(!e.panel->showsLevelSelector());
            QVERIFY(!e.panel->findChild<QComboBox *>(QStringLiteral("logLevel"))->isVisible());
        }
        Events e;
        auto *box = e.panel->findChild<QComboBox *>(QStringLiteral("logLevel"));
        QVERIFY(box->isVisible());
        // No level has been set: the server logs at its own.
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->placeholderText(), QStringLiteral("Server default"));
        QCOMPARE(box->count(), 8);
        // QComboBox emits activated only when the user picks an item, not when the index is set by
        // code, so the test emits it by hand.
        box->setCurrentIndex(0);
        emit box->activated(0);
        QCOMPARE(e.panel->levelSelection(), QStringLiteral("debug"));
        QTRY_VERIFY(e.methods().contains(QStringLiteral("logging/setLevel")));
        QCOMPARE(e.session()->logLevel, std::optional<QString>(QStringLiteral("debug")));
        int sent = 0;
        for (const SharedEventEntry &entry : e.session()->notifications())
            if (entry->method == u"logging/setLevel") {
                ++sent;
                QCOMPARE(toJsonText(*entry->request), std::string(R"({"level":"debug"})"));
            }
        QCOMPARE(sent, 1);

        // Another connection shows its own level: none set there.
        const QString first = e.f.activeId();
        const QString other = e.f.store.addConfig(QStringLiteral("Other"));
        e.f.store.setActiveConfig(other);
        e.f.pointAtFixture(QString());
        e.f.connect();
        QTRY_COMPARE(box->currentIndex(), -1);
        QVERIFY(e.panel->levelSelection().isEmpty());
        // The level is remembered per connection: the box goes from "debug" to no selection and
        // back to "debug".
        e.f.store.setActiveConfig(first);
        QTRY_COMPARE(box->currentText(), QStringLiteral("debug"));
    }

    // "ENTRY 1" finds "entry 1" alone among the three logged, so the match ignores case.
    void filterAndSave()
    {
        Events e;
        e.log(3);
        e.panel->setFilter(QStringLiteral("ENTRY 1"));
        QVERIFY(e.panel->countText().startsWith(QStringLiteral("1 of ")));
        QTRY_COMPARE(e.panel->cards().size(), 1);
        // The filter reads what the messages hold, not only their methods.
        e.panel->setFilter(QStringLiteral("\"clientInfo\""));
        QTRY_COMPARE(e.panel->cards().size(), 1);
        QCOMPARE(e.panel->cards().front()->entry()->method, QStringLiteral("initialize"));
        e.panel->setFilter(QString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("events.jsonl"));
        QString error;
        QVERIFY(e.panel->saveEvents(path, &error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds one JSON document a line. Trimming drops the final newline, which would
        // otherwise give an empty last line and a count one too high.
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(size_t(lines.size()), e.panel->entries().size());
        for (const QByteArray &line : lines)
            QVERIFY(JsonParser::parse(std::string_view(line.constData(), size_t(line.size()))));
        // A missing folder is not created: saving returns false and fills in the error text.
        QVERIFY(!e.panel->saveEvents(dir.filePath(QStringLiteral("missing/dir/x.jsonl")), &error));
        QVERIFY(error.startsWith(QStringLiteral("The events could not be saved")));
    }

    // A card shows what its entry holds, in the Part's order; no badge for a level that is not
    // text (the session records only text levels).
    void cards()
    {
        // The entry is made by hand, without a session. The fixture is declared before the card
        // because the card is given a pointer to its theme and must be destroyed first.
        WorkbenchFixture f;
        auto entry = std::make_shared<EventEntry>();
        entry->direction = EventDirection::Outgoing;
        entry->method = QStringLiteral("tools/call");
        entry->request = std::make_shared<const Json>(Json {{"name", "x"}});
        entry->error = Error(QStringLiteral("MCP error -32602: bad"), -32602);
        EventCard card(entry, &f.theme);
        QCOMPARE(card.panels(), (QStringList {QStringLiteral("Request"), QStringLiteral("Error")}));
        QVERIFY(!card.findChild<QWidget *>(QStringLiteral("eventLevel")));
        QVERIFY(card.findChild<QLabel *>(QStringLiteral("eventTime"))->text().contains(u':'));
    }

    // Each row starts from a dock 420 wide, with the raw width being 420 plus the pixels moved
    // left. The docked width is held between 320 and 580: -300 gives a raw 120, so 320.
    void dragRules_data()
    {
        QTest::addColumn<int>("dragLeft"); // pixels the pointer moves to the left
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("maximises");
        QTest::newRow("a little wider") << 60 << 480 << 0.0 << false;
        QTest::newRow("narrower than the least") << -300 << 320 << 0.0 << false;
        // Past 580 the surplus becomes progress, full at 220 pixels: raw 700 gives 120 / 220 =
        // 0.545, and raw 800 gives 220 / 220 = 1, where the dock maximises.
        QTest::newRow("raw 700") << 280 << 580 << 0.5454545454545454 << false;
        QTest::newRow("raw 800") << 380 << 580 << 1.0 << true;
        QTest::newRow("1000 px to the left") << 1000 << 580 << 1.0 << true;
    }
    void dragRules()
    {
        QFETCH(int, dragLeft);
        QFETCH(int, width);
        QFETCH(double, progress);
        QFETCH(bool, maximises);
        const EventsDock::Drag d = EventsDock::drag(420, 1000, 1000 - dragLeft);
        QCOMPARE(d.width, width);
        QCOMPARE(d.progress, progress);
        QCOMPARE(d.maximises, maximises);
    }

    // Pulled out to the overlay, and back by Escape, the covering layer or closing.
    void maximisingTheDock()
    {
        Events e;
        EventsDock *dock = e.dock;
        // The layout gives the dock its width only once events are processed, hence the retry.
        QTRY_COMPARE(dock->width(), 420);
        EventsDockHandle *handle = dock->handle();
        // Emits the handle's signals directly, with x positions. From 1000 to 300 is 700 to the
        // left: raw 1120, well past 800. Nothing is maximised until the release, which also resets
        // the progress.
        emit handle->pressed(1000);
        emit handle->moved(300);
        QCOMPARE(dock->dockedWidth(), 580);
        QCOMPARE(dock->pullProgress(), 1.0);
        QVERIFY(dock->badge()->isVisible());
        emit handle->released();
        QVERIFY(dock->isMaximised());
        QCOMPARE(dock->pullProgress(), 0.0);
        QVERIFY(dock->cover()->isVisible());
        const QRect body = dock->cover()->rect();
        QCOMPARE(dock->sheet()->geometry().adjusted(0, 0, 0, 0).left(), 64);
        QCOMPARE(dock->sheet()->geometry().right(), body.right() - 8);
        QTest::keyClick(dock->sheet(), Qt::Key_Escape);
        QVERIFY(!dock->isMaximised());
        // The dock returns at the 580 it was dragged to, not at the 420 it started from.
        QCOMPARE(dock->width(), 580);

        emit handle->pressed(1000);
        emit handle->moved(500);
        emit handle->released();
        QVERIFY(dock->isMaximised());
        // The sheet starts 64 pixels from the left, so a click at x = 10 lands on the cover beside
        // it.
        QTest::mouseClick(dock->cover(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!dock->isMaximised());
        QCOMPARE(dock->dockedWidth(), 580);

        emit handle->pressed(1000);
        emit handle->moved(500);
        emit handle->released();
        // Hiding the dock ends the maximised state, so it reopens docked, still 580 wide.
        e.f.page->setEventsVisible(false);
        QVERIFY(!dock->isMaximised());
        e.f.page->setEventsVisible(true);
        QVERIFY(!dock->isMaximised());
        QTRY_COMPARE(dock->width(), 580);
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp.
QTEST_MAIN(TestEventsPanel)
#include "tst_eventspanel.moc"
