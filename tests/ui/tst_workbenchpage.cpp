/*
 * Drives the workbench page through its real widgets and checks what a person would see: texts,
 * enabled buttons, focus, painted pixels and error strips. Most slots build a fixture holding a
 * store, sessions, a theme and the page, point its active connection at a small test server, and
 * act by clicks, keys or store changes. Results that come from a server process arrive later, so
 * they are awaited with the QTRY macros, while effects inside the window are mostly compared at
 * once. A connection has to be pointed at its server before it is connected, and a tool list has
 * to finish loading before a tool is selected. A few slots build single widgets, or a page by
 * hand, where the shared fixture would not fit.
 */
#include "core/session/activeconnectiongateway.h"
#include "core/store/connectionstore.h"
#include "core/store/localstorage.h"
#include "tests/fixtureprocess.h"
#include "tests/ui/workbenchfixture.h"
#include "ui/events/eventsdock.h"
#include "ui/models/connectionlistmodel.h"
#include "ui/shell/connectionselector.h"
#include "ui/shell/explorerview.h"
#include "ui/shell/headerbar.h"
#include "ui/shell/pingbutton.h"
#include "ui/shell/themetoggle.h"
#include "ui/shell/aboutdialog.h"
#include "ui/shell/navigationrail.h"
#include "ui/shell/shortcutsdialog.h"
#include "ui/shell/workbenchpage.h"
#include "ui/tools/schemaform.h"
#include "ui/tools/toolsexplorer.h"
#include "base/version.h"
#include "ui/theme/theme.h"
#include "ui/theme/themeapplier.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/emptystate.h"
#include "ui/widgets/skeletonrows.h"
#include "ui/widgets/spinner.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractSpinBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Ostrakon::Gui;

using namespace Qt::StringLiterals;

namespace {

using PageFixture = WorkbenchFixture;

} // namespace

// The class has no data members, so a slot passes nothing to the next one except process-wide
// state, such as environment variables. Qt Test runs the private slots in the order they are
// declared, but a slot should not count on an earlier one having run.
class TestWorkbenchPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test slot, so the rule holds for all of them. A slot that
    // provokes a warning on purpose has to announce it first, as storeWarningsAreShown() does.
    void init() { TestSupport::failOnWarnings(); }

    void firstStart()
    {
        PageFixture f;
        // A new store is not empty: it already holds one connection, and that one is active. The
        // other tests rely on this when they call activeId() straight away.
        QCOMPARE(f.store.configs().size(), 1);
        QCOMPARE(f.page->headerBar()->selector()->shownText(), QStringLiteral("New connection"));
        QVERIFY(f.page->explorer()->state() == ExplorerView::State::NotConnected);
        QVERIFY(f.page->errorText().isEmpty());
        QVERIFY(f.page->headerBar()->connectButton()->isEnabled());
        // There is no ping button at all before a connection is up, so callers have to expect null
        // here.
        QVERIFY(!f.page->headerBar()->pingButton());
        auto *hint = f.page->findChild<QLabel *>(QStringLiteral("notConnectedHint"));
        QCOMPARE(hint->text(),
            QStringLiteral(
                "Press Connect above. Tools, resources and prompt instructions will render here."));
    }

    // Covers two different fallbacks: a connection that exists but has no name, and an active id
    // that matches no connection.
    void selectorTexts()
    {
        PageFixture f;
        // The lambda is called on the spot to build the patch inline. It assigns a null string to
        // the name, and the field must count as changed for the text below to turn to "Untitled".
        f.store.updateConfig(f.activeId(), [] {
            ConfigPatch patch;
            patch.name = QString();
            return patch;
        }());
        QCOMPARE(f.page->headerBar()->selector()->shownText(), QStringLiteral("Untitled"));
        QCOMPARE(f.page->headerBar()->selector()->itemText(0), QStringLiteral("Untitled"));
        // The store takes an id it does not hold. The connection is still in the list, but none is
        // selected.
        f.store.setActiveConfig(QStringLiteral("no-such-config"));
        QCOMPARE(
            f.page->headerBar()->selector()->shownText(), QStringLiteral("Select a connection"));
        // And the box says it: the placeholder is painted, not a blank field.
        {
            ThemeApplier applier(&f.theme, qApp);
            ConnectionSelector *selector = f.page->headerBar()->selector();
            const QImage shown = selector->grab().toImage();
            // The sample starts 12 px from the left and stays 4 px off the top and bottom, so that
            // the box's frame is not mistaken for text.
            const QRect text(12, 4, 160, selector->height() - 8);
            bool ink = false;
            // Lightness runs from 0 to 255, and the field is light in this theme. One pixel under
            // 200 is enough to prove that something was drawn, and the search stops there.
            for (int x = text.left(); x < text.right() && !ink; ++x)
                for (int y = text.top(); y < text.bottom() && !ink; ++y)
                    ink = QColor(shown.pixel(x, y)).lightness() < 200;
            QVERIFY(ink);
        }
        QVERIFY(f.page->showsNoConnection());
        // Nothing to connect to: Connect cannot be pressed.
        QVERIFY(!f.page->headerBar()->connectButton()->isEnabled());
    }

    // In the drop-down a long name is cut at 200 px, and its transport label stands after it,
    // never over it.
    void dropDownNamesGiveWayToTheirLabel()
    {
        // Paints one row of the drop-down into an image and finds the name and the label by how
        // dark their columns are.
        PageFixture f;
        ThemeApplier applier(&f.theme, qApp);
        ConfigPatch patch;
        patch.name = QStringLiteral("A remarkably long connection name that will not fit at all");
        patch.transport = Transport::Sse;
        f.store.updateConfig(f.activeId(), patch);
        ConnectionSelector *selector = f.page->headerBar()->selector();
        QAbstractItemView *view = selector->view();
        // The option is filled in by hand so the delegate can paint without the popup being
        // opened. At 640 px the row has far more room than the name may use, so a name that was
        // not cut would run well past the limit checked below.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.widget = view;
        option.font = view->font();
        option.rect = QRect(0, 0, 640, 30);
        QImage row(option.rect.size(), QImage::Format_ARGB32);
        // On white, an untouched column measures 255, so the thresholds below pick out drawn
        // pixels only.
        row.fill(Qt::white);
        {
            QPainter painter(&row);
            view->itemDelegate()->paint(&painter, option, selector->model()->index(0, 0));
        }
        // The name is drawn near black, the label in the lighter placeholder grey.
        const auto darkest = [&row](int x) {
            // Takes the darkest pixel of the column, because one stroke of a letter is enough to
            // mark the column as used.
            int least = 255;
            for (int y = 0; y < row.height(); ++y)
                least = std::min(least, QColor(row.pixel(x, y)).lightness());
            return least;
        };
        // Both start at -1 for "not found". The name ends at the last column darker than 60, and
        // the label starts at the first later column darker than 200. With dark strokes up to 190
        // and grey from 205 on, they become 190 and 205.
        int nameEnd = -1, labelStart = -1;
        for (int x = 0; x < row.width(); ++x)
            if (darkest(x) < 60)
                nameEnd = x;
        for (int x = nameEnd + 1; x < row.width() && labelStart < 0; ++x)
            if (darkest(x) < 200)
                labelStart = x;
        // The limit is the 200 px cut plus 40 px for the offset at which the name begins.
        QVERIFY2(nameEnd > 0 && nameEnd < 240, qPrintable(QString::number(nameEnd)));
        // A label painted wholly over the name leaves no grey after nameEnd, so labelStart stays
        // -1 and this fails.
        QVERIFY2(labelStart > nameEnd, qPrintable(QString::number(labelStart)));
    }

    // A name too long for the selector ends in an ellipsis, as if the user had typed one there.
    void longSelectorNameIsElided()
    {
        // Works by comparison: the picture of the full name must equal the picture of the same
        // name already shortened by Qt's own elision.
        PageFixture f;
        auto *selector = f.page->headerBar()->selector();
        // Renames the active connection through the store, then takes a picture of the selector,
        // so both pictures go through the same path.
        const auto rename = [&](const QString &name) {
            ConfigPatch patch;
            patch.name = name;
            f.store.updateConfig(f.activeId(), patch);
            return selector->grab().toImage();
        };
        const QString name
            = QStringLiteral("A connection whose name is far too long for the header's selector");
        const QImage shown = rename(name);
        // The tooltip keeps the whole name, which is the one place where the cut part can still be
        // read.
        QCOMPARE(selector->toolTip(), name);
        QStyleOptionComboBox option;
        // The style is asked for the width of the text field inside the box, without frame and
        // arrow. The elision below must use this width, or it would cut at another letter than the
        // selector does.
        option.initFrom(selector);
        option.editable = false;
        const int width = selector->style()
                              ->subControlRect(QStyle::CC_ComboBox, &option,
                                  QStyle::SC_ComboBoxEditField, selector)
                              .width();
        const QString elided = selector->fontMetrics().elidedText(name, Qt::ElideRight, width);
        // Guards the comparison: if the name fitted, elided would equal name and the two pictures
        // would match without proving anything.
        QVERIFY(elided.endsWith(QChar(0x2026)));
        QCOMPARE(shown, rename(elided));
    }

    // Every control a person can reach can be named by a screen reader: its visible label, or
    // for an icon button its tooltip. Checked through the accessibility interface itself, on
    // the page connected to a server and with the manager open.
    void everyControlHasAnAccessibleName()
    {
        PageFixture f;
        f.pointAtFixture();
        f.connect();
        f.page->openManager();
        QStringList unnamed;
        // Gathers the offenders instead of failing at the first, so that one run reports them all
        // by class and object name. It runs twice and adds to the same list.
        const auto check = [&] {
            for (QWidget *widget : f.page->findChildren<QWidget *>()) {
                const bool control = qobject_cast<QAbstractButton *>(widget)
                    || qobject_cast<QComboBox *>(widget) || qobject_cast<QLineEdit *>(widget)
                    || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QTabBar *>(widget);
                // Hidden widgets are left out, and so are those with no focus policy, which the
                // keyboard cannot reach.
                if (!control || !widget->isVisibleTo(f.page.get())
                    || widget->focusPolicy() == Qt::NoFocus)
                    continue;
                QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
                if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
                    unnamed << QString::fromLatin1(widget->metaObject()->className()) + u'#'
                            + widget->objectName();
            }
        };
        check();
        // The HTTP side of the editor, with OAuth and a header row.
        ConfigPatch patch;
        patch.transport = Transport::StreamableHttp;
        // Starts from a copy of the current HTTP settings, because the patch replaces the whole
        // group and not single fields.
        HttpSettings http = f.store.config(f.activeId())->http;
        http.authMode = AuthMode::OAuth;
        http.headers = {{QStringLiteral("X-Team"), QStringLiteral("blue")}};
        patch.http = http;
        f.store.updateConfig(f.activeId(), patch);
        // Closed and opened again so that the second check sees the editor for the changed
        // connection.
        f.page->manager()->close();
        f.page->openManager();
        check();
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
    }

    // The store never runs empty through removal: taking away the last connection puts a new one
    // in its place, with a new id and the default name.
    void deletingTheOnlyConnection()
    {
        PageFixture f;
        const QString first = f.activeId();
        f.store.removeConfig(first);
        QCOMPARE(f.store.configs().size(), 1);
        QVERIFY(f.activeId() != first);
        QCOMPARE(f.page->headerBar()->selector()->shownText(), QStringLiteral("New connection"));
    }

    void connectShowsServerAndTabs()
    {
        // Follows one connection up and down again. The pane exists while connected and is null
        // afterwards, so code that holds on to it has to expect it to go.
        PageFixture f;
        f.pointAtFixture();
        f.connect();
        QCOMPARE(f.page->headerBar()->serverTitle(), QStringLiteral("Fixture Server"));
        QCOMPARE(f.page->headerBar()->versionText(), QStringLiteral("v1.2.3"));
        // The fixture advertises tools (and logging): one tab.
        QCOMPARE(f.page->explorer()->availableTabs(), QStringList {QStringLiteral("tools")});
        QCOMPARE(f.page->explorer()->shownTab(), QStringLiteral("tools"));
        QVERIFY(f.page->explorer()->pane());

        f.page->headerBar()->connectButton()->click(); // now Disconnect
        // The same button ends the session. The status is awaited because closing the connection
        // does not finish within the click.
        QTRY_COMPARE(f.store.runtime(f.activeId())->status, RuntimeStatus::Disconnected);
        QVERIFY(f.page->explorer()->state() == ExplorerView::State::NotConnected);
        QVERIFY(!f.page->explorer()->pane());
    }

    // Styled as the window is from the start, the strip is laid out and painted after Connect.
    void tabStripIsPaintedAfterConnect()
    {
        // The applier has to exist before connect(), since the case under test is a strip that was
        // styled while there was nothing to show in it.
        PageFixture f;
        ThemeApplier applier(&f.theme, qApp);
        f.pointAtFixture(QStringLiteral("caps=tools,prompts"));
        f.connect();
        auto *bar = f.page->explorer()->findChild<QTabBar *>(QStringLiteral("explorerTabs"));
        QVERIFY(bar);
        QTRY_VERIFY(bar->height() >= 24);
        // Two capabilities are asked for above so that index 1 exists. With a single tab,
        // tabRect(1) would be a null rectangle, which intersects nothing.
        QVERIFY(bar->tabRect(1).intersects(bar->rect()));
    }

    // Keyboard focus can be seen on every control of the header and the rail.
    void focusIsVisible()
    {
        PageFixture f;
        ThemeApplier applier(&f.theme, qApp);
        // Widgets get keyboard focus only in an active window; without this wait the pictures
        // below could be equal for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
        // An object name that is not found gives a null entry, which the first check in the loop
        // catches before it is used.
        const QList<QWidget *> controls {
            f.page->headerBar()->findChild<QWidget *>(QStringLiteral("connectionSelector")),
            f.page->headerBar()->connectButton(),
            f.page->headerBar()->findChild<QWidget *>(QStringLiteral("managerButton")),
            f.page->headerBar()->findChild<QWidget *>(QStringLiteral("eventsToggle")),
            f.page->findChild<QWidget *>(QStringLiteral("logoMark"))};
        for (QWidget *control : controls) {
            QVERIFY(control);
            // Moves focus to the page first, so that the first picture is without focus even if
            // the control already had it.
            f.page->setFocus();
            QTest::qWait(20);
            const QImage unfocused = control->grab().toImage();
            // The reason matters: a style may draw its focus ring only when focus came from the
            // keyboard.
            control->setFocus(Qt::TabFocusReason);
            QTest::qWait(20);
            QVERIFY2(control->grab().toImage() != unfocused, qPrintable(control->objectName()));
        }
    }

    // Tab reaches every control of the page, one after the other, and comes back round.
    void tabReachesEveryControl()
    {
        // Goes round with real key presses first and looks for controls that were missed, then
        // checks the order that the page itself reports.
        PageFixture f;
        ThemeApplier applier(&f.theme, qApp);
        f.pointAtFixture();
        f.connect();
        // The dock is opened so that its controls take part, and a tool is selected below so that
        // its form does too.
        f.page->setEventsVisible(true);
        auto *tools = f.page->findChild<ToolsExplorer *>();
        QVERIFY(tools);
        QTRY_VERIFY(!tools->isLoading());
        tools->select(QStringLiteral("echo"));
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
        f.page->headerBar()->selector()->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> reached;
        // The limit of 200 presses ends the loop, since Tab never runs out in a ring. Later rounds
        // add nothing, because the set ignores widgets it already holds. The loop also stops if
        // focus is lost altogether.
        for (int i = 0; i < 200 && QApplication::focusWidget(); ++i) {
            reached.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QStringList missed;
        for (QWidget *widget : f.page->findChildren<QWidget *>()) {
            const bool control = qobject_cast<QAbstractButton *>(widget)
                || qobject_cast<QComboBox *>(widget) || qobject_cast<QLineEdit *>(widget)
                || qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QTabBar *>(widget)
                || qobject_cast<QAbstractSpinBox *>(widget);
            // Counts as missed only what Tab should reach: visible, enabled and with Tab in its
            // focus policy. A disabled button is rightly skipped by Qt.
            if (control && widget->isVisibleTo(f.page.get()) && widget->isEnabled()
                && (widget->focusPolicy() & Qt::TabFocus) && !reached.contains(widget))
                missed << QString::fromLatin1(widget->metaObject()->className()) + u'#'
                        + widget->objectName();
        }
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(u", ")));

        // In the order of the layout: the header row from left to right, then the page, then
        // the dock; and Tab goes that way.
        const QList<QWidget *> order = f.page->tabOrder();
        QWidget *header = f.page->headerBar();
        QWidget *explorer = f.page->explorer();
        QWidget *dock = f.page->eventsDock();
        // Regions are numbered 0 for the header and whatever lies in neither of the other two, 1
        // for the explorer and 2 for the dock. lastX starts below any valid position.
        int region = 0, lastX = -1;
        for (QWidget *widget : order) {
            const int now = dock->isAncestorOf(widget) ? 2 : explorer->isAncestorOf(widget) ? 1 : 0;
            // The region may stay or grow but never fall: 0, 0, 1, 2 passes, while 0, 1, 0 fails
            // at the third widget and names it.
            QVERIFY2(now >= region, qPrintable(widget->objectName()));
            region = now;
            if (header->isAncestorOf(widget)) {
                // Positions are taken in page coordinates, because the header's controls may sit
                // in different parents and their own x values could not be compared.
                const int x = widget->mapTo(f.page.get(), QPoint()).x();
                QVERIFY2(x >= lastX, qPrintable(widget->objectName()));
                lastX = x;
            }
        }
        // Makes sure the walk got as far as the dock; an order that left it out would pass every
        // check in the loop.
        QCOMPARE(region, 2);
        order.first()->setFocus(Qt::TabFocusReason);
        // Compares key presses with the reported order for the first twelve widgets at most, which
        // means up to eleven presses.
        for (int i = 1; i < std::min<qsizetype>(order.size(), 12); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order.at(i));
        }
        // The logo, for its context menu, is in the round too.
        QVERIFY(reached.contains(f.page->findChild<QWidget *>(QStringLiteral("logoMark"))));
    }

    // An empty state's hint stands right under its title, however tall the space is.
    void emptyStateHintUnderItsTitle()
    {
        EmptyState state(u"Select a tool"_s,
            u"Pick a tool to view its instructions and run it with custom inputs."_s);
        // Much taller than the two texts need, so a layout that spread them apart would show.
        state.resize(420, 500);
        state.show();
        QVERIFY(QTest::qWaitForWindowExposed(&state));
        // The labels are told apart by their order among the children: title first, then hint. A
        // missing one gives null and is caught below.
        auto *title = state.findChildren<QLabel *>().value(0);
        auto *hint = state.findChildren<QLabel *>().value(1);
        QVERIFY(title && hint);
        // QRect::bottom() is the last row inside the rectangle, hence the 1. A title at top 100
        // with height 20 has bottom 119, and a hint placed kHintGap below it starts at 120 +
        // kHintGap, which makes the difference kHintGap + 1.
        QVERIFY(hint->geometry().top() - title->geometry().bottom() <= EmptyState::kHintGap + 1);
        QVERIFY(hint->alignment() & Qt::AlignTop); // its lines at its top, not in its middle
    }

    // Placeholder rows pulse only while they are on screen: hidden ones wake nothing.
    void placeholderRowsRestWhileHidden()
    {
        // The theme is built without storage, which is enough here as no preference is read back.
        Theme theme(nullptr);
        SkeletonRows rows(&theme);
        QVERIFY(!rows.isPulsing());
        rows.show();
        QVERIFY(rows.isPulsing());
        rows.hide();
        QVERIFY(!rows.isPulsing());
    }

    // The keyboard shortcuts of the window, each doing what Ctrl+/ says.
    void keyboardShortcuts()
    {
        PageFixture f;
        f.pointAtFixture();
        // Shortcuts are only delivered to the active window, so the key presses have to wait for
        // it.
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
        QWidget *page = f.page.get();
        // Turns the text into its first key combination and sends it to the widget that has focus,
        // as a keyboard would. The page itself takes the key when nothing has focus.
        const auto press = [page](const QString &keys) {
            const QKeyCombination combination = QKeySequence(keys)[0];
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page,
                combination.key(), combination.keyboardModifiers());
        };
        press(u"Ctrl+Shift+C"_s);
        QTRY_COMPARE(f.store.runtime(f.activeId())->status, RuntimeStatus::Connected);
        auto *tools = f.page->findChild<ToolsExplorer *>();
        QTRY_VERIFY(tools && !tools->isLoading());
        tools->select(QStringLiteral("echo"));
        press(u"Ctrl+Return"_s);
        QTRY_VERIFY(tools->result());
        // Counts the tools/list calls in the session's log, so a refresh can be proved by what was
        // recorded and not by how the list looks. It dereferences the connection id, so it may be
        // called only while connected.
        const auto listed = [&f] {
            int count = 0;
            const auto *session
                = f.sessions.registry.session(*f.store.runtime(f.activeId())->connectionId);
            for (const SharedEventEntry &entry : session->notifications())
                count += entry->method == u"tools/list";
            return count;
        };
        // Connecting has listed the tools once; each Ctrl+R below must add exactly one more.
        QCOMPARE(listed(), 1);
        press(u"Ctrl+R"_s);
        QTRY_COMPARE(listed(), 2);

        QVERIFY(!f.page->eventsVisible());
        press(u"Ctrl+E"_s);
        QVERIFY(f.page->eventsVisible());
        press(u"Ctrl+E"_s);
        QVERIFY(!f.page->eventsVisible());

        // In a text field too, where Ctrl+E, Ctrl+K and Ctrl+R are the field's own keys (as
        // X11's key bindings make them: the field claims every Ctrl key it is offered).
        struct ClaimingField : QLineEdit {
            using QLineEdit::QLineEdit;
            bool event(QEvent *event) override
            {
                if (event->type() == QEvent::ShortcutOverride
                    && static_cast<QKeyEvent *>(event)->modifiers() & Qt::ControlModifier) {
                    event->accept();
                    return true;
                }
                return QLineEdit::event(event);
            }
        };
        auto *field = new ClaimingField(tools);
        field->show();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("abc"));
        press(u"Ctrl+E"_s);
        QVERIFY(f.page->eventsVisible());
        QCOMPARE(field->text(), QStringLiteral("abc"));
        press(u"Ctrl+E"_s);
        QVERIFY(!f.page->eventsVisible());
        // The cursor goes to the start because "delete to the end of the line" would then remove
        // all of "abc". At the end of the text, a Ctrl+K that reached the field would change
        // nothing and go unnoticed.
        field->setFocus();
        field->setCursorPosition(0);
        press(u"Ctrl+R"_s);
        QTRY_COMPARE(listed(), 3);
        field->setFocus();
        press(u"Ctrl+K"_s);
        QCOMPARE(QApplication::focusWidget(), f.page->headerBar()->selector());
        QCOMPARE(field->text(), QStringLiteral("abc")); // not cut to the end of the line

        // The Events button checked as a screen reader would: the dock follows.
        auto *events
            = f.page->headerBar()->findChild<QToolButton *>(QStringLiteral("eventsToggle"));
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(events);
        QVERIFY(button && button->actionInterface());
        // Uses the accessibility action and not a click, so the dock has to follow the button's
        // checked state, whichever way that changes.
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(events->isChecked());
        QVERIFY(f.page->eventsVisible());
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!events->isChecked());
        QVERIFY(!f.page->eventsVisible());

        press(u"Ctrl+K"_s);
        QCOMPARE(QApplication::focusWidget(), f.page->headerBar()->selector());

        press(u"Ctrl+/"_s);
        ShortcutsDialog *list = nullptr;
        // The assignment is inside the macro so that it is repeated on each try, and list holds
        // the dialog as soon as there is one.
        QTRY_VERIFY((list = f.page->findChild<ShortcutsDialog *>()));
        // One key label for each entry in the page's table, so a shortcut added there without a
        // row in the dialog is noticed.
        QCOMPARE(list->findChildren<QLabel *>(QStringLiteral("shortcutKeys")).size(),
            WorkbenchPage::shortcuts().size());
        list->close();
        // Waits until the dialog is gone from the page's children, not merely hidden, since a
        // leftover would be found by the next search.
        QTRY_VERIFY(!f.page->findChild<ShortcutsDialog *>());
        page->activateWindow(); // as the window manager does when a dialog closes
        QVERIFY(QTest::qWaitForWindowActive(page));

        press(u"Ctrl+,"_s);
        QTRY_VERIFY(f.page->manager());
        QTest::keyClick(f.page->manager(), Qt::Key_Escape);
        // manager() goes back to null once the manager is closed, so callers have to check it each
        // time.
        QTRY_VERIFY(!f.page->manager());

        // The same keys that connected at the start now disconnect, because they act on the
        // current state.
        press(u"Ctrl+Shift+C"_s);
        QTRY_COMPARE(f.store.runtime(f.activeId())->status, RuntimeStatus::Disconnected);
    }

    // About, from the logo's context menu: the version, Qt's, and the licences built in.
    void aboutBox()
    {
        PageFixture f;
        auto *rail = f.page->findChild<NavigationRail *>();
        // Sends the rail's signal directly, as opening a real context menu would block the test in
        // the menu's own event loop.
        emit rail->aboutRequested();
        AboutDialog *about = nullptr;
        QTRY_VERIFY((about = f.page->findChild<AboutDialog *>()));
        QCOMPARE(about->versionText(),
            u"Version "_s + QString::fromLatin1(Ostrakon::kVersion) + u" · Qt "_s
                + QString::fromLatin1(qVersion()));
        // The licence texts are looked for by their titles, which shows that they were found and
        // loaded at run time.
        const QString licences = about->licences()->toPlainText();
        QVERIFY(licences.contains(u"SIL Open Font License"_s));
        QVERIFY(licences.contains(u"ISC License"_s));
    }

    // Icons fill their buttons as meant: the gear at 16 px, play filled.
    void headerIconsAtTheirSize()
    {
        PageFixture f;
        ThemeApplier applier(&f.theme, qApp);
        QTest::qWait(20);
        // Returns the bounding box of the icon's pixels together with their number: the box tells
        // the size, and the number tells how solid the drawing is.
        const auto inked = [&](QWidget *button) {
            // The box of the pixels drawn in the text colour.
            const QImage image = button->grab().toImage();
            const QColor ink = f.theme.tokens().foreground;
            QRect box;
            int count = 0;
            // Skips 4 px on each side, so that a frame or focus ring in the same colour does not
            // widen the box.
            for (int y = 4; y < image.height() - 4; ++y) {
                for (int x = 4; x < image.width() - 4; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Adds up the differences of the three channels. If the ink were (10, 10, 10),
                    // a pixel of (25, 25, 25) would differ by 45 and count, while (30, 30, 30)
                    // would differ by 60 and not count, which leaves out the faint edge pixels.
                    if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green())
                            + std::abs(c.blue() - ink.blue())
                        < 60) {
                        // The box starts as a null rectangle, and uniting with that simply gives
                        // the first pixel, so no special case is needed.
                        box |= QRect(x, y, 1, 1);
                        ++count;
                    }
                }
            }
            return std::pair {box, count};
        };
        const auto [gear, gearInk]
            = inked(f.page->headerBar()->findChild<QWidget *>(QStringLiteral("managerButton")));
        // Asks for 12 px and not the full 16, since a drawing does not fill its icon to the edge.
        QVERIFY2(gear.width() >= 12 && gear.height() >= 12,
            qPrintable(QStringLiteral("%1x%2").arg(gear.width()).arg(gear.height())));
        const auto [play, playInk] = inked(f.page->headerBar()->connectButton());
        QVERIFY2(play.width() >= 8, qPrintable(QString::number(play.width())));
        // A filled triangle covers about half of its box, so a third leaves room for soft edges.
        // For a box of 10 by 12 the limit is 40 pixels.
        QVERIFY2(playInk >= play.width() * play.height() / 3,
            qPrintable(QString::number(playInk))); // filled, not an outline
    }

    // Connect stays under the pointer: the header's centre group does not move between states.
    void connectButtonStaysPut()
    {
        PageFixture f;
        f.pointAtFixture();
        QPushButton *button = f.page->headerBar()->connectButton();
        QTest::qWait(20);
        // Measured against the page and not the parent, so that a shift of the whole group counts
        // as well.
        const QPoint before = button->mapTo(f.page.get(), QPoint(0, 0));
        f.connect();
        QTest::qWait(20);
        QCOMPARE(button->mapTo(f.page.get(), QPoint(0, 0)), before);
    }

    // Follows three connections with different capabilities, all left connected, to show that the
    // chosen tab is remembered apart from the tab that can be shown at the moment.
    void tabRules()
    {
        PageFixture f;
        const QString toolsAndPrompts = f.activeId();
        // Logging is advertised too, but it has no tab of its own.
        f.pointAtFixture(QStringLiteral("caps=tools,prompts,logging"));
        f.connect();
        QCOMPARE(f.page->explorer()->availableTabs(),
            (QStringList {QStringLiteral("tools"), QStringLiteral("prompts")}));
        // Chosen as the keyboard or a screen reader chooses it: the current tab changes.
        auto *tabs = f.page->explorer()->findChild<QTabBar *>(QStringLiteral("explorerTabs"));
        QVERIFY(tabs);
        tabs->setCurrentIndex(1);
        QCOMPARE(f.page->explorer()->shownTab(), QStringLiteral("prompts"));
        // The pane is built or shown after the tab has changed, so its visibility is awaited
        // before its name is read.
        QTRY_VERIFY(f.page->explorer()->pane()->isVisible());
        QCOMPARE(f.page->explorer()->pane()->objectName(), QStringLiteral("promptsPane"));

        // Another server with only resources: its first tab is shown, the choice is kept.
        const QString onlyResources = f.store.addConfig(QStringLiteral("resources only"));
        // addConfig() has made the new connection the active one, so this points that one at its
        // server and leaves the first as it was.
        f.pointAtFixture(QStringLiteral("caps=resources"));
        f.connect();
        QCOMPARE(f.page->explorer()->availableTabs(), QStringList {QStringLiteral("resources")});
        QCOMPARE(f.page->explorer()->shownTab(), QStringLiteral("resources"));

        // Back to the first one, still connected: "Prompts" again.
        f.store.setActiveConfig(toolsAndPrompts);
        QCOMPARE(f.page->explorer()->shownTab(), QStringLiteral("prompts"));

        // None of the three: the tools pane, without a tab strip.
        f.store.addConfig(QStringLiteral("bare"));
        f.pointAtFixture(QStringLiteral("caps="));
        f.connect();
        QCOMPARE(f.page->explorer()->availableTabs(), QStringList());
        QCOMPARE(f.page->explorer()->shownTab(), QStringLiteral("tools"));
        QVERIFY(!f.page->explorer()->tabStripVisible());
        Q_UNUSED(onlyResources);
    }

    void failedConnectShowsTheErrorStrip()
    {
        PageFixture f;
        ConfigPatch patch;
        // An absolute path to a program that the shell scope does not allow, so the attempt ends
        // before a server is started.
        patch.stdio = StdioSettings {QStringLiteral("/usr/bin/npx"), QString(), {}, std::nullopt};
        f.store.updateConfig(f.activeId(), patch);
        // Clicks the button itself, as the other slots do where the first attempt is meant to fail
        // or wait.
        f.page->headerBar()->connectButton()->click();
        QTRY_COMPARE(f.page->errorText(),
            QStringLiteral("program not allowed on the configured shell scope: /usr/bin/npx"));
        QVERIFY(f.page->explorer()->state() == ExplorerView::State::NotConnected);
        // Another connection has no error: the strip goes.
        f.store.addConfig(QStringLiteral("Other"));
        // The error belongs to its connection, and adding one also makes it active, so the strip
        // must empty at once.
        QVERIFY(f.page->errorText().isEmpty());
    }

    // An OAuth connect shows that it waits for the browser; Connect becomes Cancel, which ends
    // the attempt quietly. Signing in then saves the tokens with the connection.
    void oauthConnectWaitsForTheBrowser()
    {
        FixtureProcess server(TestSupport::fixture(u"oauth-fixture.mjs"_s));
        // The environment is set before the attempt, since that is when the browser script is
        // started and reads it.
        qputenv("BROWSER", TestSupport::fixture(u"browser.sh"_s).toUtf8());
        // With "ignore" the sign-in page is never followed, which holds the attempt in Authorizing
        // long enough to be looked at and cancelled.
        qputenv("OSTRAKON_TEST_BROWSER", "ignore");
        PageFixture f;
        ConfigPatch patch;
        patch.transport = Transport::StreamableHttp;
        HttpSettings http;
        // The port is read from the running server, so the test does not depend on a fixed one
        // being free.
        http.url = u"http://localhost:%1/mcp"_s.arg(server.port());
        http.authMode = AuthMode::OAuth;
        patch.http = http;
        f.store.updateConfig(f.activeId(), patch);
        QPushButton *connect = f.page->headerBar()->connectButton();
        connect->click();
        QTRY_COMPARE(f.store.runtime(f.activeId())->status, RuntimeStatus::Authorizing);
        // The button has to stay usable while waiting, because it is the way out.
        QVERIFY(connect->isEnabled());
        QCOMPARE(connect->accessibleName(), u"Cancel"_s);
        QVERIFY(f.page->explorer()
                    ->findChild<QLabel *>(u"connectingText"_s)
                    ->text()
                    .contains(u"browser"));
        connect->click();
        QTRY_COMPARE(f.store.runtime(f.activeId())->status, RuntimeStatus::Disconnected);
        // A cancelled attempt ends as Disconnected and not as Error, and leaves no message behind.
        QVERIFY(!f.store.runtime(f.activeId())->error);
        QVERIFY(f.page->errorText().isEmpty());
        // The listener that waits for the browser's return must be released, or the next attempt
        // would find it still busy.
        QVERIFY(f.sessions.listener.isIdle());
        QCOMPARE(connect->accessibleName(), u"Connect"_s);

        qputenv("OSTRAKON_TEST_BROWSER", "follow");
        // A second attempt on the same connection, this time completed, also shows that cancelling
        // left it usable.
        connect->click();
        QTRY_COMPARE(f.store.runtime(f.activeId())->status, RuntimeStatus::Connected);
        // The tokens are read from the stored connection, not from the session, so a later connect
        // can find them.
        QVERIFY(f.active().http.oauth && f.active().http.oauth->tokens);
        QVERIFY(f.sessions.listener.isIdle());
        // The variable belongs to the whole process, so it is removed for the slots that run after
        // this one.
        qunsetenv("OSTRAKON_TEST_BROWSER");
    }

    // A local server that dies while connecting: its last 20 lines of stderr and its exit
    // status under the message, which stays as it is.
    void failedServerSaysWhy()
    {
        PageFixture f;
        f.pointAtFixture(QStringLiteral("stderr-lines=25 die-on-init=3"));
        f.page->headerBar()->connectButton()->click();
        QTRY_VERIFY(!f.page->errorText().isEmpty());
        QStringList expected;
        // The server writes 25 lines, numbered 0 to 24. The last 20 of them are 5 to 24, and the
        // exit status follows as a line of its own.
        for (int i = 5; i < 25; ++i)
            expected << QStringLiteral("problem %1").arg(i);
        expected << QStringLiteral("(the server exited with status 3)");
        // Awaited separately from the message, since stderr and the exit status come from the
        // process and may arrive after it.
        QTRY_COMPARE(f.page->serverOutput(), expected.join(u'\n'));
        QVERIFY(!f.page->errorText().contains(QStringLiteral("problem")));
        f.store.addConfig(QStringLiteral("Other"));
        QVERIFY(f.page->serverOutput().isEmpty());
    }

    void pingFailure()
    {
        PageFixture f;
        f.pointAtFixture(QStringLiteral("huge-numbers")); // answers ping with an error
        f.connect();
        PingButton *ping = f.page->headerBar()->pingButton();
        // Checked before use, because the button exists only with a connection.
        QVERIFY(ping);
        ping->ping();
        QTRY_VERIFY(!ping->busy());
        QCOMPARE(ping->resultText(), QStringLiteral("ping failed"));
    }

    // What the store warns about reaches the window, not only standard error, until dismissed.
    void storeWarningsAreShown()
    {
        // Put together by hand because the storage has to be spoiled before the store loads from
        // it. The page is declared last and so destroyed first, while the objects it points to are
        // still alive.
        QTemporaryDir dir;
        SessionFixture sessions;
        LocalStorage storage {dir.path()};
        // Creates a directory at the path where the store expects its file, so that the read fails
        // whatever rights the user has.
        QVERIFY(QDir().mkpath(
            storage.pathOf(QStringLiteral("ostrakon-connections")))); // cannot be read
        ConnectionStore store {&sessions.registry, &storage, nullptr};
        // Has to come before load(). It lets this one warning through, and the test also fails if
        // the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be read")));
        TestSupport::await(store.load());
        ActiveConnectionGateway gateway {&sessions.registry, &store};
        Theme theme {&storage};
        WorkbenchPage page(WorkbenchServices {&store, &sessions.registry, &gateway, &theme});
        page.show();
        QVERIFY2(page.noticeText().contains(QStringLiteral("could not be read")),
            qPrintable(page.noticeText()));
        // The button has no object name to search for, so the loop picks it by its accessible
        // name. The first tool button is only a starting value, and the check after the loop
        // rejects it if nothing matched.
        auto *dismiss = page.findChild<QToolButton *>();
        for (QToolButton *button : page.findChildren<QToolButton *>()) {
            if (button->accessibleName() == QStringLiteral("Dismiss notice"))
                dismiss = button;
        }
        QVERIFY(dismiss && dismiss->accessibleName() == QStringLiteral("Dismiss notice"));
        dismiss->click();
        QCOMPARE(page.noticeText(), QString());
    }

    // A server that dies while connected is shown as lost, with its exit status, not left
    // green with its title.
    void lostConnectionIsShown()
    {
        PageFixture f;
        f.pointAtFixture(QStringLiteral("exit-after-init"));
        // The server exits only after the handshake, so the connection does come up before it is
        // lost.
        f.connect();
        QTRY_COMPARE(f.store.runtime(f.activeId())->status, RuntimeStatus::Error);
        QCOMPARE(f.page->errorText(),
            QStringLiteral(
                "The server connection was lost. Reconnect to continue. (the server exited with status 0)"));
        QVERIFY(f.page->explorer()->state() == ExplorerView::State::NotConnected);
        // The dead session also has to leave the registry, which happens a little later than the
        // change of status.
        QTRY_COMPARE(f.sessions.registry.connectionIds(), QStringList());
        f.connect(); // and it can be reconnected
    }

    void pingShowsTheRoundTrip()
    {
        PageFixture f;
        f.pointAtFixture();
        f.connect();
        PingButton *ping = f.page->headerBar()->pingButton();
        ping->ping();
        QTRY_VERIFY(!ping->busy());
        // The number changes from run to run, so only its unit is checked.
        QVERIFY2(
            ping->resultText().endsWith(QStringLiteral(" ms")), qPrintable(ping->resultText()));
    }

    void themeToggle()
    {
        PageFixture f;
        QVERIFY(!f.theme.isDark());
        auto *toggle = f.page->findChild<ThemeToggle *>();
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Toggle theme"));
        // The icon shows the theme that a click leads to: the moon while light, the sun while
        // dark.
        QCOMPARE(toggle->property("shows").toString(), QStringLiteral("moon"));
        toggle->click();
        QVERIFY(f.theme.isDark());
        QCOMPARE(toggle->property("shows").toString(), QStringLiteral("sun"));
        // The value is stored as JSON, so the quotation marks are part of the bytes.
        QCOMPARE(*f.storage.read(QStringLiteral("theme")), QByteArray("\"dark\""));
        // The preference survives a restart, and system changes no longer matter.
        Theme again(&f.storage);
        // Would turn a theme that follows the system light; a stored choice has to win over it.
        again.setSystemDark(false);
        QVERIFY(again.isDark());
    }

    void sharedWidgets()
    {
        PageFixture f;
        QList<int> widths;
        // The widths differ from row to row but depend on the index alone, so the placeholders
        // look the same each time they are drawn.
        for (int i = 0; i < 6; ++i)
            widths << SkeletonRows::barPercent(i);
        QCOMPARE(widths, (QList<int> {55, 68, 81, 59, 72, 85}));
        ThemeApplier applier(&f.theme, qApp);
        // Sets the preference outright, so the colours below do not depend on the machine's own
        // setting.
        f.theme.setPreference(Theme::Preference::Light);
        Badge badge(QStringLiteral("v1"), Badge::Variant::Success);
        badge.show();
        QCOMPARE(badge.height(), 20);
        QCOMPARE(badge.palette().color(QPalette::WindowText), f.theme.tokens().successText);
        f.theme.setPreference(Theme::Preference::Dark);
        // The token is read again after the switch, so the badge is compared with the dark colour
        // and not with the one it had before. The wait allows for the palette being updated later.
        QTRY_COMPARE(badge.palette().color(QPalette::WindowText),
            f.theme.tokens().successText); // follows the theme
        EmptyState empty(QStringLiteral("No tools"), QStringLiteral("This server lists none."));
        QVERIFY(empty.minimumHeight() >= 160);
        // These short labels are what tells connections apart in the selector's list, so each
        // transport needs its own.
        QCOMPARE(ConnectionListModel::transportShortLabel(Transport::StreamableHttp),
            QStringLiteral("HTTP"));
        QCOMPARE(ConnectionListModel::transportShortLabel(Transport::Sse), QStringLiteral("SSE"));
        QCOMPARE(
            ConnectionListModel::transportShortLabel(Transport::Stdio), QStringLiteral("STDIO"));
    }

    // An idle window must not use the processor: only a spinner that can be seen turns.
    void idleWindowSleeps()
    {
        PageFixture f;
        const auto turning = [&] {
            int count = 0;
            for (const Spinner *spinner : f.page->findChildren<Spinner *>())
                count += spinner->isTurning();
            return count;
        };
        // Without this check the next line would also pass on a page that had no spinners at all.
        QVERIFY(!f.page->findChildren<Spinner *>().isEmpty());
        QCOMPARE(turning(), 0);
        // Lives on the stack but has the page as parent. It is declared after the fixture and so
        // destroyed first, when it takes itself off the page's list of children and is not deleted
        // twice.
        Spinner shown(f.page.get());
        shown.show();
        QVERIFY(shown.isTurning());
        shown.hide();
        QVERIFY(!shown.isTurning());
    }

    // The small type is drawn at 12 px (a property named "size" would clash with QWidget's own).
    void smallTextIsSmall()
    {
        PageFixture f;
        ThemeApplier applier(&f.theme, qApp);
        EmptyState empty(QStringLiteral("No tools"), QStringLiteral("This server lists none."));
        empty.show();
        QLabel *hint = nullptr;
        // The hint is found by its text, so the test does not depend on the order of the labels.
        for (QLabel *label : empty.findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("This server lists none."))
                hint = label;
        }
        QVERIFY(hint);
        // QFontInfo tells the size of the font really in use, while QFont would only repeat what
        // was asked for.
        QCOMPARE(QFontInfo(hint->font()).pixelSize(), 12);
    }

    void systemPreferenceIsFollowed()
    {
        QTemporaryDir dir;
        LocalStorage storage(dir.path());
        Theme theme(&storage);
        // With nothing stored, the theme follows the system.
        QCOMPARE(theme.preference(), Theme::Preference::System);
        QSignalSpy changed(&theme, &Theme::changed);
        theme.setSystemDark(true);
        QVERIFY(theme.isDark());
        theme.setSystemDark(false);
        QVERIFY(!theme.isDark());
        // One signal for each flip, so the theme must have started light; a first call that
        // changed nothing would leave the count at 1.
        QCOMPARE(changed.size(), 2);
    }
};

// Makes the application object that widgets need and runs the slots. The moc file is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestWorkbenchPage)
#include "tst_workbenchpage.moc"
