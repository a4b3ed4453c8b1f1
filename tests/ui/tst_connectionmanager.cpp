/*
 * Drives the connection manager through its real widgets and checks what reaches the store, what
 * the texts say and, where looks matter, the pixels of grabbed widgets. ManagerFixture opens the
 * manager from the page's header; tests then type, click or patch the store, and read the result
 * back from the other side. Tests of fonts, colours and wrapping also create a ThemeApplier, which
 * has to live as long as the look is examined. A record patched behind the editor is selected anew
 * where a fresh editor is wanted. The connection tests start a fixture server with `node`, and
 * their results arrive through the event loop, hence the QTRY checks.
 */
#include "core/session/activeconnectiongateway.h"
#include "core/store/connectionstore.h"
#include "core/store/localstorage.h"
#include "tests/ui/workbenchfixture.h"
#include "ui/manager/connectioneditor.h"
#include "ui/manager/connectioninfocard.h"
#include "ui/manager/connectionlist.h"
#include "ui/widgets/messagedialog.h"
#include "ui/manager/connectionmanagerdialog.h"
#include "ui/manager/namepromptdialog.h"
#include "ui/manager/serverinfoview.h"
#include "ui/shell/headerbar.h"
#include "ui/shell/workbenchpage.h"
#include "ui/theme/theme.h"
#include "ui/theme/themeapplier.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/models/connectionrowdelegate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QTextDocument>
#include <QtTest>

using namespace Ostrakon::Gui;

namespace {

// Every wrapped text under `root` that is shown has the height its lines need (none cut off).
bool wrappedTextsShownWhole(QWidget *root, QString *which)
{
    // Compares the height each label has with the height its text needs at its present width. Only
    // the first label that fails is written to `which`; on success it is left as it was. Labels
    // hidden within `root` are passed over, as they may never have been laid out.
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->wordWrap() && label->isVisibleTo(root)
            && label->height() < label->heightForWidth(label->width())) {
            *which = label->text();
            return false;
        }
    }
    return true;
}

// The page with the manager opened from the header, as a person opens it.
struct ManagerFixture : WorkbenchFixture {
    // The base class is built first, so the page and its header exist by the time the button is
    // clicked.
    ManagerFixture()
    {
        page->headerBar()->findChild<QToolButton *>(QStringLiteral("managerButton"))->click();
    }
    // Asked of the page each time and not kept, because it turns null once the manager has closed.
    // editor() and in() go through it, so they may be used only while the manager is open.
    ConnectionManagerDialog *manager() const { return page->manager(); }
    ConnectionEditor *editor() const { return manager()->editor(); }
    // Searches the editor alone, so a widget of the same name elsewhere on the page is not found.
    // Null if there is none of this name and type.
    template<class T> T *in(const QString &name) const { return editor()->findChild<T *>(name); }
};

} // namespace

class TestConnectionManager : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function. The rule holds for the running test only, so it
    // has to be set again every time.
    void init() { TestSupport::failOnWarnings(); }

    void opensOnTheActiveConnectionAndCloses()
    {
        ManagerFixture f;
        QVERIFY(f.manager());
        QCOMPARE(f.manager()->headerTitle(), QStringLiteral("New connection"));
        QCOMPARE(f.manager()->selectedId(), f.active().id);
        QTest::keyClick(f.manager(), Qt::Key_Escape);
        // Closing is finished through the event loop, so the pointer is polled until it is null.
        QTRY_VERIFY(!f.manager());
    }

    // With no active connection, the page's " New connection" opens the manager on its empty
    // state, not on a blank column.
    void opensWithoutAnActiveConnection()
    {
        ManagerFixture f;
        QTest::keyClick(f.manager(), Qt::Key_Escape);
        QTRY_VERIFY(!f.manager());
        // An empty id means that no connection is active; the saved ones stay in the store.
        f.store.setActiveConfig(QString());
        QVERIFY(f.page->showsNoConnection());
        // The button is found by its text, which begins with a space; leaving that out would find
        // nothing.
        QPushButton *create = nullptr;
        for (QPushButton *button : f.page->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral(" New connection"))
                create = button;
        }
        QVERIFY(create);
        create->click();
        QVERIFY(f.manager());
        QCOMPARE(f.manager()->headerTitle(), QStringLiteral("Untitled connection"));
        // It is not enough that the label exists: it must also be shown within the manager.
        bool emptyStateShown = false;
        for (QLabel *label : f.manager()->findChildren<QLabel *>())
            emptyStateShown = emptyStateShown
                || (label->text() == QStringLiteral("Manage your MCP connections")
                    && label->isVisibleTo(f.manager()));
        QVERIFY(emptyStateShown);
        // The theme's fonts decide how the texts wrap, so it is applied before the window is made
        // small and the heights are measured.
        ThemeApplier applier(&f.theme, qApp);
        f.page->resize(880, 600);
        QString cut;
        // The layout settles over several events, so the check is repeated. `cut` then names the
        // text that was still too short.
        QTRY_VERIFY2(wrappedTextsShownWhole(f.manager(), &cut), qPrintable(cut));
    }

    // A long name is ended with "…" at the smallest window, not cut off.
    void longTitlesAreElided()
    {
        ManagerFixture f;
        ThemeApplier applier(&f.theme, qApp);
        f.page->resize(880, 600);
        const QString name = QStringLiteral(
            "A connection with a name far too long to fit into the header of the manager at this size");
        // The patch carries the name alone.
        ConfigPatch patch;
        patch.name = name;
        f.store.updateConfig(f.active().id, patch);
        // Lets the header lay itself out at the new size before its title is read.
        QTest::qWait(50);
        // headerTitle() gives the whole name, whereas the label's text() gives what is shown,
        // already shortened.
        QCOMPARE(f.manager()->headerTitle(), name);
        auto *title = f.manager()->findChild<ElidedLabel *>();
        QVERIFY(title);
        QTRY_VERIFY(title->text().endsWith(QChar(0x2026)));
        // Ending in an ellipsis is not enough: the shortened text must also fit the label, and the
        // label must end inside the manager.
        QVERIFY(
            title->fontMetrics().horizontalAdvance(title->text()) <= title->contentsRect().width());
        QVERIFY(title->mapTo(f.manager(), QPoint(title->width(), 0)).x() <= f.manager()->width());
        // The list row too: it looks exactly like the row of the name already cut to its
        // space and ended with "…" (the ellipsis is drawn; nothing runs under the badge).
        QCOMPARE(f.manager()->list()->rowTexts(), QStringList {name});
        QListView *view = f.manager()->list()->view();
        // Renames the active connection to `shown` and photographs its row. The selection is
        // cleared first, so that both pictures are drawn in the same state and can differ only in
        // the name.
        const auto rowImage = [&](const QString &shown) {
            ConfigPatch rename;
            rename.name = shown;
            f.store.updateConfig(f.active().id, rename);
            view->clearSelection();
            return view->viewport()->grab(view->visualRect(view->model()->index(0, 0))).toImage();
        };
        const QImage full = rowImage(name);
        // Rebuilds the option for the first row, so that the delegate can say how wide the space
        // for the name is there.
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.rect = view->visualRect(view->model()->index(0, 0));
        const auto *delegate = qobject_cast<ConnectionRowDelegate *>(view->itemDelegate());
        QVERIFY(delegate);
        const int space = delegate->nameRect(option, view->model()->index(0, 0)).width();
        // Shortened by the test itself with the view's font. If the delegate clipped the name or
        // let it run under the badge, the picture of the full name would differ from that of this
        // one.
        const QString cut = view->fontMetrics().elidedText(name, Qt::ElideRight, space);
        QVERIFY(cut.endsWith(QChar(0x2026)));
        // Evaluating the second picture renames the connection once more, so `full` had to be
        // taken before.
        QCOMPARE(full, rowImage(cut));
    }

    // Long saved values open showing their beginning, where a person starts reading.
    void longValuesShowTheirStart()
    {
        // Built by hand instead of with ManagerFixture, because the long values must be in the
        // store before the editor is created. The page holds pointers to the store, gateway and
        // theme, so it is declared last and destroyed first.
        QTemporaryDir dir;
        SessionFixture sessions;
        LocalStorage storage {dir.path()};
        ConnectionStore store {&sessions.registry, &storage, nullptr};
        // activeConfigId() is dereferenced below, so loading has to be complete by then.
        TestSupport::await(store.load());
        const QString longText = QStringLiteral(
            "a value far longer than any field of the editor can show at once, so that it scrolls");
        ConfigPatch patch;
        patch.name = longText;
        // Together with the name this puts the long text in four places: the arguments, the value
        // of KEY and the last member. The command and the key stay short and are not counted.
        patch.stdio = StdioSettings {
            QStringLiteral("node"), longText, {{QStringLiteral("KEY"), longText}}, longText};
        store.updateConfig(*store.activeConfigId(), patch);
        ActiveConnectionGateway gateway {&sessions.registry, &store};
        Theme theme {nullptr};
        WorkbenchPage page(WorkbenchServices {&store, &sessions.registry, &gateway, &theme});
        page.resize(880, 600);
        page.show();
        page.headerBar()->findChild<QToolButton *>(QStringLiteral("managerButton"))->click();
        const auto edits = page.manager()->editor()->findChildren<QLineEdit *>();
        int long_ = 0;
        for (QLineEdit *edit : edits) {
            if (edit->text() != longText)
                continue;
            ++long_;
            // A field that shows its start has the cursor in its left half. One scrolled to the
            // end of so long a text would have it at the right edge.
            QVERIFY2(
                edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() < edit->width() / 2,
                qPrintable(edit->objectName()));
        }
        // Without the count, the loop would also pass if no field held the text.
        QCOMPARE(long_, 4);
    }

    // Commands, arguments and URLs are 12 px monospaced, not the sheet's 14 px.
    void monospacedFieldsAreSmall()
    {
        ManagerFixture f;
        ThemeApplier applier(&f.theme, qApp);
        QTest::qWait(20);
        auto *command = f.in<QLineEdit>(QStringLiteral("commandField"));
        QVERIFY(command);
        // QFontInfo describes the font really in use, not the one asked for, so a fallback face or
        // size is noticed.
        QCOMPARE(QFontInfo(command->font()).pixelSize(), 12);
        QVERIFY(QFontInfo(command->font()).fixedPitch());
        // The program's own face, whatever the system calls its monospace.
        QCOMPARE(QFontInfo(command->font()).family(), QStringLiteral("Geist Mono"));

        // The combo box's pop-up takes the theme's popover colour.
        auto *combo = f.editor()->findChild<QComboBox *>(QStringLiteral("transportSelector"));
        combo->showPopup();
        // The pop-up is a window of its own and is not found below the combo box; it may also take
        // some events to appear.
        QTRY_VERIFY(QApplication::activePopupWidget());
        const QImage popup = QApplication::activePopupWidget()->grab().toImage();
        // A point six pixels in from the lower right corner, away from the outermost edge.
        QCOMPARE(popup.pixelColor(popup.width() - 6, popup.height() - 6), f.theme.tokens().popover);
        combo->hidePopup();
    }

    // " Delete" in the context menu is drawn in the destructive colour.
    void deleteLooksDestructive()
    {
        ManagerFixture f;
        ThemeApplier applier(&f.theme, qApp);
        QListView *list = f.manager()->list()->view();
        QVERIFY(list);
        // Stays -1 if no menu came up and becomes 0 once one was found, so the failure message
        // tells a missing menu from a wrong colour.
        int destructive = -1;
        // The signal emitted below does not return while the menu is open, so the inspection is
        // queued beforehand and runs from the menu's own event loop.
        QTimer::singleShot(200, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (menu) {
                const QImage image = menu->grab().toImage();
                const QRect row = menu->actionGeometry(menu->actions().last());
                destructive = 0;
                // Counts the pixels of exactly the destructive colour in the last action's row.
                // The first 24 columns are skipped, so that the count rests on the label and not
                // on what stands at the left edge.
                for (int y = row.top(); y < row.bottom(); ++y) {
                    for (int x = row.left() + 24; x < row.right(); ++x)
                        destructive += image.pixelColor(x, y) == f.theme.tokens().destructive;
                }
                // Closing the menu lets the emit below return; otherwise the test would hang
                // there.
                menu->close();
            }
        });
        // Emitted directly, with the position in the view's coordinates that a right click on the
        // first row would give.
        emit list->customContextMenuRequested(
            list->visualRect(list->model()->index(0, 0)).center());
        QVERIFY2(destructive > 5, qPrintable(QString::number(destructive)));
    }

    // Tab never leaves the open manager (Space on a control behind it would act there), and
    // Escape still closes it afterwards.
    void focusStaysInsideTheManager()
    {
        ManagerFixture f;
        // Focus moves by keyboard only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
        for (int i = 0; i < 40; ++i) {
            // The key goes to whatever has the focus, as the window system would send it; the
            // manager is the fallback when nothing has it.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.manager(),
                Qt::Key_Tab);
            // No focus at all counts as a failure too, because isAncestorOf() is false for a null
            // pointer.
            QVERIFY2(f.manager()->isAncestorOf(QApplication::focusWidget()),
                qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                       : QStringLiteral("none")));
        }
        // The way back is a case of its own: from the first field it could step out of the
        // manager.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(f.manager()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!f.manager());
    }

    // A dialog of its own window takes the theme's background, in both themes (not the black
    // of a transparent window).
    void dialogsTakeTheTheme()
    {
        ManagerFixture f;
        ThemeApplier applier(&f.theme, qApp);
        for (const auto preference : {Theme::Preference::Light, Theme::Preference::Dark}) {
            // Set while the applier is alive, so the application is restyled before the prompt is
            // built.
            f.theme.setPreference(preference);
            // Without a parent the dialog is a window of its own and has nothing behind it to show
            // through.
            NamePromptDialog prompt(QStringLiteral("New connection"), nullptr);
            prompt.show();
            QVERIFY(QTest::qWaitForWindowExposed(&prompt));
            const QImage image = prompt.grab().toImage();
            // Names are compared because they leave out the alpha value. An unpainted, transparent
            // pixel would come out as black.
            QCOMPARE(QColor(image.pixel(4, 4)).name(), f.theme.tokens().background.name());
        }
    }

    // "Create" looks disabled while the name is empty (half strength), not like a live button.
    void disabledPrimaryLooksDisabled()
    {
        ManagerFixture f;
        ThemeApplier applier(&f.theme, qApp);
        NamePromptDialog prompt(QStringLiteral("New connection"), nullptr, QStringLiteral("Name"),
            QString(), QStringLiteral("Create"));
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        QPushButton *create = prompt.confirmButton();
        QVERIFY(!create->isEnabled());
        const QImage disabled = create->grab().toImage();
        // Half way across and four pixels down lies the button's fill, above its caption. The same
        // point is compared again once the button is enabled.
        QVERIFY(disabled.pixelColor(disabled.width() / 2, 4) != f.theme.tokens().primary);
        QTest::keyClicks(prompt.field(), QStringLiteral("Mine"));
        QVERIFY(create->isEnabled());
        const QImage enabled = create->grab().toImage();
        QCOMPARE(enabled.pixelColor(enabled.width() / 2, 4), f.theme.tokens().primary);
    }

    void newConnectionThroughThePrompt()
    {
        ManagerFixture f;
        // The prompt does not block: the call returns and the prompt is then found as a child of
        // the list.
        f.manager()->list()->requestNew();
        auto *prompt
            = f.manager()->list()->findChild<NamePromptDialog *>(QStringLiteral("namePrompt"));
        QVERIFY(prompt);
        // Blanks alone are no name, so the button stays disabled.
        QTest::keyClicks(prompt->field(), QStringLiteral("   "));
        QVERIFY(!prompt->confirmButton()->isEnabled());
        // This is added to the three blanks already typed. The field then holds four blanks,
        // \"Mine\" and two more blanks, and the store gets \"Mine\".
        QTest::keyClicks(prompt->field(), QStringLiteral(" Mine  "));
        prompt->confirmButton()->click();
        QCOMPARE(f.active().name, QStringLiteral("Mine"));
        // The new connection becomes both the active one and the selected one, and the header
        // follows.
        QCOMPARE(f.manager()->selectedId(), f.active().id);
        QCOMPARE(f.manager()->headerTitle(), QStringLiteral("Mine"));
    }

    void duplicateAndDelete()
    {
        ManagerFixture f;
        const QString first = f.active().id;
        // The copy is active and selected at once, so the next call to active() gives the copy and
        // not the original.
        f.manager()->list()->duplicate(first);
        QCOMPARE(f.active().name, QStringLiteral("New connection (copy)"));
        QCOMPARE(f.manager()->selectedId(), f.active().id);
        f.manager()->list()->remove(f.active().id);
        // This removes the last connection. The store is not left empty, and the selection moves
        // to the replacement, so the editor always has a record here.
        f.manager()->list()->remove(first);
        QCOMPARE(f.store.configs().size(), 1); // the default one, at once
        QCOMPARE(f.manager()->selectedId(), f.active().id);
        QVERIFY(f.editor());
    }

    void editsGoStraightToTheStore()
    {
        ManagerFixture f;
        // Moves the cursor behind the existing text; a field opens showing its start, and the
        // \"!\" must land at the end.
        QTest::keyClick(f.in<QLineEdit>(QStringLiteral("nameField")), Qt::Key_End);
        QTest::keyClicks(f.in<QLineEdit>(QStringLiteral("nameField")), QStringLiteral("!"));
        // No button is pressed and no focus is moved: each keystroke has already reached the store
        // and the header.
        QCOMPARE(f.active().name, QStringLiteral("New connection!"));
        QCOMPARE(f.manager()->headerTitle(), QStringLiteral("New connection!"));
        auto *command = f.in<QLineEdit>(QStringLiteral("commandField"));
        command->clear();
        QTest::keyClicks(command, QStringLiteral("uvx"));
        QCOMPARE(f.active().stdio.command, QStringLiteral("uvx"));

        // Switching the transport keeps both groups.
        auto *transport = f.in<QComboBox>(QStringLiteral("transportSelector"));
        // QComboBox emits activated() only for a person's choice, not for setCurrentIndex(), so
        // the test emits it itself. Entry 2 is Streamable HTTP.
        transport->setCurrentIndex(2);
        emit transport->activated(2);
        QCOMPARE(f.active().transport, Transport::StreamableHttp);
        QVERIFY(!command->isVisibleTo(f.editor()));
        transport->setCurrentIndex(0);
        emit transport->activated(0);
        QVERIFY(command->isVisibleTo(f.editor()));
        // The command was hidden, not cleared: both the store and the field still hold what was
        // typed before the switch.
        QCOMPARE(f.active().stdio.command, QStringLiteral("uvx"));
        QCOMPARE(command->text(), QStringLiteral("uvx"));

        // The protocol revision: automatic (absent from the document) or the one chosen.
        auto *protocol = f.in<QComboBox>(QStringLiteral("protocolSelector"));
        QCOMPARE(protocol->currentText(), QStringLiteral("Automatic"));
        // Entry 1 stores its revision as text in the document. Going back to entry 0 removes the
        // key altogether and does not write a word for automatic.
        protocol->setCurrentIndex(1);
        emit protocol->activated(1);
        QCOMPARE(f.active().protocol, std::optional<QString>(QStringLiteral("2026-07-28")));
        QVERIFY(f.store.document().contains("\"protocol\":\"2026-07-28\""));
        protocol->setCurrentIndex(0);
        emit protocol->activated(0);
        QVERIFY(!f.active().protocol);
        QVERIFY(!f.store.document().contains("\"protocol\""));

        // The request time-out: 60 seconds unless changed, and then stored.
        auto *timeout = f.in<QSpinBox>(QStringLiteral("requestTimeoutField"));
        QCOMPARE(timeout->value(), 60);
        // Unlike activated(), the spin box's change signal also fires for setValue(), so nothing
        // is emitted by hand. 300 is stored as a number, while 60, the default, removes the key
        // again.
        timeout->setValue(300);
        QCOMPARE(f.active().requestTimeout, std::optional<int>(300));
        QVERIFY(f.store.document().contains("\"requestTimeout\":300"));
        timeout->setValue(60);
        QVERIFY(!f.active().requestTimeout);
        QVERIFY(!f.store.document().contains("\"requestTimeout\""));
    }

    // Scrolling the editor over a drop-down or the time-out leaves them as they are; once the
    // field has the focus the wheel turns it.
    void wheelTurnsOnlyFocusedFields()
    {
        ManagerFixture f;
        QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
        // Sends one notch of the wheel downwards, an angle of -120, to the middle of the field and
        // tells whether the event was accepted.
        const auto wheel = [](QWidget *field) {
            const QPointF at(field->width() / 2.0, field->height() / 2.0);
            QWheelEvent event(at, field->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(field, &event);
            return event.isAccepted();
        };
        // The whole document is compared after each turn, so a change to any stored setting is
        // noticed, not just one to the field under the wheel.
        const QByteArray document = f.store.document();
        const QString fields[]
            = {QStringLiteral("transportSelector"), QStringLiteral("protocolSelector"),
                QStringLiteral("requestTimeoutField"), QStringLiteral("authModeSelector")};
        for (const QString &name : fields) {
            auto *field = f.in<QWidget>(name);
            QVERIFY2(field, qPrintable(name));
            // A wheel-focus field would be handed the focus by the wheel itself.
            QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
            // Takes the focus away from the field, which is the state this part is about.
            f.manager()->setFocus();
            // The event must be left unaccepted, so that it can go on to scroll the editor.
            QVERIFY2(!wheel(field), qPrintable(name));
            QCOMPARE(f.store.document(), document);
        }
        auto *timeout = f.in<QSpinBox>(QStringLiteral("requestTimeoutField"));
        timeout->setFocus();
        QVERIFY(timeout->hasFocus());
        // One notch down takes one second off: 60 becomes 59 and, being no longer the default, is
        // stored.
        wheel(timeout);
        QCOMPARE(timeout->value(), 59);
        QCOMPARE(f.active().requestTimeout, std::optional<int>(59));
    }

    // Import… asks before adding what a server list holds and names what it leaves out;
    // Export… writes the saved connections with secrets as placeholders.
    void importAndExport()
    {
        ManagerFixture f;
        ConnectionList *list = f.manager()->list();
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("hosts.jsonc"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file has a comment and trailing commas, which strict JSON forbids. Of its three
        // entries two are usable; \"broken\" has neither a command nor a URL.
        file.write(
            "{\n"
            "  // what another host keeps\n"
            "  \"mcpServers\": {\n"
            "    \"files\": {\"command\": \"npx\", \"args\": [\"-y\", \"server files\"], \"env\": {\"API_TOKEN\": \"planted-7f3a\"}},\n"
            "    \"remote\": {\"url\": \"https://example.com/mcp\", \"headers\": {\"Authorization\": \"Bearer planted-9c1d\"}},\n"
            "    \"broken\": {\"args\": [\"no command\"]},\n"
            "  },\n"
            "}\n");
        file.close();

        list->importFrom(dir.filePath(QStringLiteral("missing.json")));
        MessageDialog *failed = nullptr;
        // The dialog appears later, so the search is repeated until it gives a pointer. The extra
        // parentheses mark the assignment as meant.
        QTRY_VERIFY((failed = list->findChild<MessageDialog *>(QStringLiteral("importFailed"))));
        QVERIFY(failed->text().startsWith(QStringLiteral("missing.json could not be read: ")));
        failed->close();

        const qsizetype before = f.store.configs().size();
        list->importFrom(source);
        MessageDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = list->findChild<MessageDialog *>(QStringLiteral("importConfirm"))));
        // Only the usable entries are counted, two of three; the third is listed in the details
        // with its reason.
        QCOMPARE(confirm->text(), QStringLiteral("Add 2 servers from hosts.jsonc?"));
        QVERIFY(confirm->details().contains(QStringLiteral("Not imported:\n\u2022 broken: ")));
        QCOMPARE(f.store.configs().size(), before); // nothing before the answer
        confirm->findChild<QPushButton *>(QStringLiteral("importAccept"))->click();
        QCOMPARE(f.store.configs().size(), before + 2);
        // Entries are added in the order of the file, so \"remote\" is the last, and the list
        // selects it.
        const auto imported = f.store.configs().last();
        QCOMPARE(imported->name, QStringLiteral("remote"));
        QCOMPARE(list->selectedId(), imported->id);
        // The entry names no transport; having a URL is what makes it Streamable HTTP.
        QTRY_COMPARE(f.in<QComboBox>(QStringLiteral("transportSelector"))->currentText(),
            QStringLiteral("Streamable HTTP"));
        // Import keeps the real value. Placeholders come in only on export.
        QCOMPARE(imported->http.headers.first().second, QStringLiteral("Bearer planted-9c1d"));

        const QString target = dir.filePath(QStringLiteral("out.json"));
        list->exportTo(target);
        MessageDialog *done = nullptr;
        QTRY_VERIFY((done = list->findChild<MessageDialog *>(QStringLiteral("exportDone"))));
        // All saved connections are written, not only the imported ones: with one present at the
        // start, the text says 3 servers.
        QCOMPARE(done->text(),
            QString::number(before + 2) + QStringLiteral(" servers written to out.json."));
        // The details name the server and the variable whose value was left out, so a person knows
        // what to fill in.
        QVERIFY(done->details().contains(QStringLiteral("files: API_TOKEN")));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        // Both secret values in the source begin with or contain this word, so one search covers
        // the variable and the header.
        QVERIFY(!text.contains("planted"));
        QVERIFY(text.contains("${API_TOKEN}"));
        // What was exported imports again, under new names.
        const QPointer<MessageDialog> first = confirm;
        // The new dialog has the same object name as the first. Until the first has been deleted,
        // the search below could find it again, with its old details.
        QTRY_VERIFY(!first);
        list->importFrom(target);
        QTRY_VERIFY((confirm = list->findChild<MessageDialog *>(QStringLiteral("importConfirm"))));
        // The name \"files\" is taken by the first import, so the second is numbered.
        QVERIFY(confirm->details().contains(QStringLiteral("files (2)")));
    }

    void maskingAndAuthentication()
    {
        ManagerFixture f;
        // Fills both groups of settings, so the masking of variables and of headers can be checked
        // on one record.
        ConfigPatch patch;
        patch.transport = Transport::StreamableHttp;
        HttpSettings http = defaultHttpSettings();
        http.authMode = AuthMode::OAuth;
        http.headers = {{QStringLiteral("X-Team"), QStringLiteral("blue")},
            {QStringLiteral("Authorization"), QStringLiteral("Basic c2VjcmV0")}};
        // The JSON objects stand for a completed authorization: a registered client and a token.
        http.oauth = StoredAuthorization {Json {{"client_id", "c"}}, Json {{"access_token", "a"}}};
        patch.http = http;
        patch.stdio = StdioSettings {QStringLiteral("node"), QString(),
            {{QStringLiteral("TOKEN"), QStringLiteral("x")}}, std::nullopt};
        f.store.updateConfig(f.active().id, patch);
        f.manager()->select(QString());
        f.manager()->select(f.active().id); // a fresh editor for the changed record

        // Masked although OAuth is the chosen mode: the field exists whichever mode is selected.
        QCOMPARE(f.in<QLineEdit>(QStringLiteral("bearerField"))->echoMode(), QLineEdit::Password);
        QCOMPARE(f.editor()
                     ->findChild<QWidget *>(QStringLiteral("envEditor"))
                     ->findChild<QLineEdit *>(QStringLiteral("value"))
                     ->echoMode(),
            QLineEdit::Password);
        // Header values are readable, but for those that carry a credential.
        const auto headerValues = f.editor()
                                      ->findChild<QWidget *>(QStringLiteral("headersEditor"))
                                      ->findChildren<QLineEdit *>(QStringLiteral("value"));
        // The fields come in the order of the stored headers: X-Team is plain text, Authorization
        // is masked.
        QCOMPARE(headerValues.size(), 2);
        QCOMPARE(headerValues[0]->echoMode(), QLineEdit::Normal);
        QCOMPARE(headerValues[1]->echoMode(), QLineEdit::Password);
        QVERIFY(f.in<QCheckBox>(QStringLiteral("forceConsent"))->isChecked()); // never set: on
        QVERIFY(f.in<QLabel>(QStringLiteral("authorizedBadge"))->isVisibleTo(f.editor()));
        // Clearing drops the stored authorization as a whole, and the hint takes the place of the
        // badge.
        f.in<QPushButton>(QStringLiteral("clearTokens"))->click();
        QVERIFY(!f.active().http.oauth);
        QVERIFY(f.in<QLabel>(QStringLiteral("oauthHint"))->isVisibleTo(f.editor()));
        QVERIFY(!f.in<QLabel>(QStringLiteral("authorizedBadge"))->isVisibleTo(f.editor()));
    }

    // The OAuth section as a person sees it at the smallest window: the consent text wraps and
    // is shown whole, a click on it toggles the box, the box is drawn (filled when on), and the
    // scope field is as tall as the others.
    void oauthSectionIsReadable()
    {
        ManagerFixture f;
        ThemeApplier applier(&f.theme, qApp);
        f.page->resize(880, 600);
        ConfigPatch patch;
        patch.transport = Transport::StreamableHttp;
        // Starts from the stored settings, so only the authentication mode changes and consent
        // stays unset, which counts as on.
        HttpSettings http = f.active().http;
        http.authMode = AuthMode::OAuth;
        patch.http = http;
        f.store.updateConfig(f.active().id, patch);
        // Selecting nothing and then the same id replaces the editor, so the one examined below
        // was built from the patched record.
        f.manager()->select(QString());
        f.manager()->select(f.active().id);
        QTest::qWait(50);

        auto *text = f.in<QLabel>(QStringLiteral("forceConsentText"));
        QVERIFY(text && text->isVisibleTo(f.editor()));
        QVERIFY(text->height() >= text->heightForWidth(text->width())); // every line shown
        QVERIFY(text->geometry().right() <= f.editor()->width());
        auto *box = f.in<QCheckBox>(QStringLiteral("forceConsent"));
        QVERIFY(box->isChecked());
        // The text is a label apart from the box, so the click has to be passed on to it.
        QTest::mouseClick(text, Qt::LeftButton);
        QVERIFY(!box->isChecked());
        // Off is stored as an explicit false, because an absent value means on.
        QCOMPARE(f.active().http.forceConsent, std::optional<bool>(false));
        // Turns the box on again, since the filled look is what the picture has to show.
        QTest::mouseClick(text, Qt::LeftButton);
        const QImage image = box->grab().toImage();
        int primary = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                primary += image.pixelColor(x, y) == f.theme.tokens().primary;
        }
        QVERIFY2(
            primary >= 40, qPrintable(QString::number(primary))); // a filled box, not a bare tick

        auto *scope = f.in<QLineEdit>(QStringLiteral("scopeField"));
        QVERIFY(scope->height() >= 30);

        // Combo boxes: the arrow drawn in the muted colour, and no frame of its own around it.
        auto *combo = f.editor()->findChild<QComboBox *>();
        QVERIFY(combo);
        const QImage picture = combo->grab().toImage();
        const QColor muted = f.theme.tokens().mutedForeground;
        const QColor border = f.theme.tokens().input;
        int arrow = 0, frame = 0;
        // Looks at a strip 22 pixels wide at the right end, where the arrow is, and leaves out
        // four pixels on each side so that the box's own outline is not counted.
        for (int y = 4; y < picture.height() - 4; ++y) {
            for (int x = picture.width() - 26; x < picture.width() - 4; ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Smoothed edges are never exactly the muted colour, so near shades count too. A
                // pixel 10 off in each channel sums to 30 and counts; one 20 off sums to 60 and
                // does not.
                arrow += std::abs(c.red() - muted.red()) + std::abs(c.green() - muted.green())
                        + std::abs(c.blue() - muted.blue())
                    < 40;
                frame += c == border;
            }
        }
        QVERIFY2(arrow >= 4, qPrintable(QString::number(arrow)));
        // A line down the strip would add one pixel for every row examined. At a height of 36 that
        // is 28 rows, and the count has to stay below 28.
        QVERIFY2(frame < picture.height() - 8, qPrintable(QString::number(frame)));
    }

    // A local server that dies during the test says why under the outcome.
    void testOfADyingServer()
    {
        ManagerFixture f;
        ConfigPatch patch;
        // The path is quoted within the argument string, so that a directory with blanks in it
        // stays one argument. The other words tell the fixture to write two lines to standard
        // error and to exit with status 7.
        patch.stdio = StdioSettings {QStringLiteral("node"),
            u'"' + TestSupport::fixture(QStringLiteral("mcp-fixture.mjs"))
                + QStringLiteral("\" stderr-lines=2 die-on-init=7"),
            {}, std::nullopt};
        f.store.updateConfig(f.active().id, patch);
        f.editor()->test();
        QTRY_VERIFY(f.editor()->testState() == ConnectionEditor::TestState::Error);
        // What the server wrote comes first, in order, and the exit status is added as the last
        // line.
        QCOMPARE(f.editor()->testServerOutput(),
            QStringLiteral("problem 0\nproblem 1\n(the server exited with status 7)"));
        auto *output = f.editor()->findChild<QLabel *>(QStringLiteral("testServerOutput"));
        QVERIFY(output && output->isVisible());
    }

    void testAgainstRealServers()
    {
        ManagerFixture f;
        ConfigPatch patch;
        patch.stdio = StdioSettings {QStringLiteral("node"),
            u'"' + TestSupport::fixture(QStringLiteral("mcp-fixture.mjs")) + u'"', {},
            std::nullopt};
        f.store.updateConfig(f.active().id, patch);
        f.editor()->test();
        // The state changes within the call, before any answer from the server can have come.
        QVERIFY(f.editor()->testState() == ConnectionEditor::TestState::Testing);
        QTRY_VERIFY(f.editor()->testState() == ConnectionEditor::TestState::Ok);
        QCOMPARE(f.editor()->testMessage(), QStringLiteral("Connected to fixture"));
        // The test uses a connection of its own, so the runtime state of the saved connection does
        // not move.
        QCOMPARE(f.store.runtime(f.active().id)->status,
            RuntimeStatus::Disconnected); // the header is untouched
        // What the server said about itself is kept with the saved connection, and the card is
        // built from it a little later.
        QVERIFY(f.active().info);
        QTRY_VERIFY(f.editor()->findChild<ConnectionInfoCard *>());
        QVERIFY(f.editor()->findChild<ConnectionInfoCard *>()->visibleTexts().contains(
            QStringLiteral("Fixture Server")));
        // The caption has its boxes icon.
        auto *captionIcon = f.editor()->findChild<ConnectionInfoCard *>()->findChild<QLabel *>(
            QStringLiteral("captionIcon"));
        QVERIFY(captionIcon && !captionIcon->pixmap().isNull());
        QCOMPARE(
            f.sessions.registry.connectionIds(), QStringList()); // the test connection was closed

        // `node` is allowed by name, but its full path is not, so the test ends in an error
        // without a process being started.
        patch.stdio = StdioSettings {QStringLiteral("/usr/bin/node"), QString(), {}, std::nullopt};
        f.store.updateConfig(f.active().id, patch);
        f.editor()->test();
        QTRY_VERIFY(f.editor()->testState() == ConnectionEditor::TestState::Error);
        QCOMPARE(f.editor()->testMessage(),
            QStringLiteral("program not allowed on the configured shell scope: /usr/bin/node"));
        QVERIFY(!f.in<QLabel>(QStringLiteral("testOutcomeIcon"))->pixmap().isNull()); // the cross

        // A long message without spaces wraps inside the box instead of running past it.
        patch.stdio = StdioSettings {
            QStringLiteral("/usr/lib/") + QString(120, u'x'), QString(), {}, std::nullopt};
        f.store.updateConfig(f.active().id, patch);
        f.page->resize(880, 600);
        f.editor()->test();
        QTRY_VERIFY(f.editor()->testState() == ConnectionEditor::TestState::Error);
        auto *text = f.in<QLabel>(QStringLiteral("testOutcomeText"));
        QTRY_VERIFY(text->isVisible());
        // Either the text fits on one line or it has become taller than one line; a single line
        // wider than the label fails.
        QVERIFY(text->sizeHint().width() <= text->width()
            || text->heightForWidth(text->width()) > text->fontMetrics().height());
        // The label's right edge, in the editor's coordinates, must not pass the editor's own.
        QVERIFY(text->mapTo(f.editor(), QPoint(text->width(), 0)).x() <= f.editor()->width());
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
    }

    void serverInfoOfALiveConnection()
    {
        ManagerFixture f;
        ConfigPatch patch;
        // The argument string mixes both quotes: double ones around the path, single ones around
        // the instructions, whose blanks and line breaks must arrive as one argument.
        patch.stdio = StdioSettings {QStringLiteral("node"),
            u'"' + TestSupport::fixture(QStringLiteral("mcp-fixture.mjs"))
                + QStringLiteral(
                    "\" 'instructions=# Read first\n\nSee [the docs](https://example.com/docs).'"),
            {}, std::nullopt};
        f.store.updateConfig(f.active().id, patch);
        // The view below copies or reads the runtime of a connection, so connecting has to be
        // finished first.
        TestSupport::await(f.store.connect(f.active().id));
        QStringList opened;
        // Links are handed to this function, so a click is noted in `opened` and no browser is
        // started.
        ServerInfoView live(*f.store.runtime(f.active().id), &f.theme,
            [&](const QString &address) { opened << address; });
        QStringList texts = live.visibleTexts();
        QVERIFY(texts.contains(QStringLiteral("Fixture Server")));
        QVERIFY(texts.contains(QStringLiteral("fixture")));
        // The instructions are a document: the heading without its mark, a live link.
        auto *instructions
            = live.findChild<Docview::MarkdownViewer *>(QStringLiteral("instructions"));
        QVERIFY(instructions);
        QVERIFY2(instructions->toPlainText().startsWith(QStringLiteral("Read first")),
            qPrintable(instructions->toPlainText()));
        // The link's position on screen is needed for the click, so the view is given a size and
        // shown first.
        live.resize(640, 600);
        live.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live));
        // find() selects the words. The cursor is then set one character into them, so that its
        // rectangle lies inside the link and not on its edge.
        QTextCursor link = instructions->document()->find(QStringLiteral("the docs"));
        link.setPosition(link.selectionStart() + 1);
        QTest::mouseClick(
            instructions->viewport(), Qt::LeftButton, {}, instructions->cursorRect(link).center());
        QCOMPARE(opened, QStringList {QStringLiteral("https://example.com/docs")});
        // The raw capabilities exist from the start but are hidden until asked for.
        QVERIFY(!live.findChild<QWidget *>(QStringLiteral("rawCapabilities"))->isVisibleTo(&live));

        // A runtime with nothing in it: every part of the view has to fall back to its own
        // wording.
        ServerInfoView offline(EMPTY_RUNTIME, &f.theme);
        texts = offline.visibleTexts();
        QVERIFY(texts.contains(QStringLiteral("Connected server")));
        QVERIFY(texts.contains(QStringLiteral("None advertised.")));
        QVERIFY(texts.contains(QStringLiteral("This server provided no instructions")));
        {
            // The block ends the theme's hold on the application before the dialog below is
            // opened.
            ThemeApplier applier(&f.theme, qApp);
            offline.resize(640, 600);
            offline.show();
            QVERIFY(QTest::qWaitForWindowExposed(&offline));
            QString cut;
            QTRY_VERIFY2(wrappedTextsShownWhole(&offline, &cut), qPrintable(cut));
        }

        // The dialog is there as soon as the call returns, so it does not block.
        f.manager()->list()->showServerInfo(f.active().id);
        QVERIFY(f.manager()->list()->findChild<QDialog *>(QStringLiteral("serverInfoDialog")));
        // Ends the session opened above while the store and the registry still exist.
        TestSupport::await(f.store.disconnect());
    }

    void infoCard_data()
    {
        // `expected` lists texts the card must show, `absent` those it must not. An empty name
        // stands for a server that gave no information about itself.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("capabilities");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("name only")
            << QStringLiteral("srv") << QString() << QByteArray(R"({"tools":{},"logging":{}})")
            << QStringList {QStringLiteral("srv"), QStringLiteral("tools"),
                   QStringLiteral("logging")}
            << QStringList {QStringLiteral("None advertised.")};
        QTest::newRow("title and name")
            << QStringLiteral("srv") << QStringLiteral("Server") << QByteArray("{}")
            << QStringList {QStringLiteral("Server"), QStringLiteral("srv"),
                   QStringLiteral("None advertised.")}
            << QStringList {};
        // The capabilities are JSON null here, not an empty object; both have to read as none
        // advertised.
        QTest::newRow("no server info")
            << QString() << QString() << QByteArray("null")
            << QStringList {QStringLiteral("Connected server"), QStringLiteral("None advertised.")}
            << QStringList {};
    }

    void infoCard()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QByteArray, capabilities);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        Theme theme(nullptr);
        ConnectionInfo info;
        // An empty title becomes no title at all, so the first row tests a missing title and not a
        // blank one.
        if (!name.isEmpty())
            info.serverInfo = ServerIdentity {name, QStringLiteral("1.0"),
                title.isEmpty() ? std::nullopt : std::optional<QString>(title)};
        info.capabilities = Json::parse(capabilities.toStdString());
        // A fixed time, so the card does not depend on when the test runs.
        info.testedAt = 1'700'000'000'000;
        ConnectionInfoCard card(info, &theme);
        const QStringList texts = card.visibleTexts();
        for (const QString &text : expected)
            QVERIFY2(texts.contains(text), qPrintable(texts.join(u" | ")));
        for (const QString &text : absent)
            QVERIFY(!texts.contains(text));
        // The name must appear exactly once. Without a title it is the heading and must not be
        // repeated below; with one, as in \"Server\" and \"srv\", it stands beside the title.
        QCOMPARE(texts.count(name.isEmpty() ? QStringLiteral("Connected server") : name), 1);
    }
};

// The widgets need a full QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestConnectionManager)
#include "tst_connectionmanager.moc"
