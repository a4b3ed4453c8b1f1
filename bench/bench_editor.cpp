// Typing in the connection manager with many saved connections: the time from a key press in
// the name field to the end of everything it causes (the store's new record, the list, the
// selector, the manager's title), per key, and how many times the file is written for the
// whole word. The offscreen platform unless a display is given.
//
//   bench_editor [connections]   (default 50)

#include "core/session/activeconnectiongateway.h"
#include "core/session/sessionregistry.h"
#include "core/store/connectionstore.h"
#include "core/store/localstorage.h"
#include "platform/httpclient.h"
#include "platform/permissiontables.h"
#include "platform/processrunner.h"
#include "ui/manager/connectionmanagerdialog.h"
#include "ui/shell/headerbar.h"
#include "ui/shell/workbenchpage.h"
#include "ui/theme/theme.h"
#include "ui/theme/themeapplier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Ostrakon;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int connections = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 50;

    QTemporaryDir dir;
    Platform::ProcessRunner runner(Platform::PermissionTables::standard());
    Platform::HttpClient http(Platform::PermissionTables::standard());
    Core::SessionRegistry sessions({&runner, &http});
    Core::LocalStorage storage(dir.path());
    Core::ConnectionStore store(&sessions, &storage, nullptr);
    Core::ActiveConnectionGateway gateway(&sessions, &store);
    QCoro::waitFor(store.load());
    for (int i = 1; i < connections; ++i)
        store.addConfig(QStringLiteral("Server %1").arg(i));
    store.flush();
    Gui::ThemeApplier::loadFonts();
    Gui::Theme theme(&storage);
    Gui::ThemeApplier applier(&theme, &app);
    Gui::WorkbenchPage page(Gui::WorkbenchServices {&store, &sessions, &gateway, &theme});
    page.resize(1280, 832);
    page.show();
    page.headerBar()->findChild<QToolButton *>(QStringLiteral("managerButton"))->click();
    QApplication::processEvents();
    auto *name = page.manager()->findChild<QLineEdit *>(QStringLiteral("nameField"));
    name->setFocus();
    QTest::keyClick(name, Qt::Key_End);

    const QString path = storage.pathOf(QString::fromLatin1(Core::ConnectionStore::kStorageKey));
    const QDateTime before = QFileInfo(path).lastModified();
    int writes = 0;
    std::vector<double> perKey;
    const QString word = QStringLiteral(" renamed while typing");
    for (const QChar c : word) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(name, c.toLatin1());
        QApplication::processEvents(); // the repaint it causes
        perKey.push_back(timer.nsecsElapsed() / 1e6);
        if (QFileInfo(path).lastModified() != before)
            ++writes;
    }
    std::sort(perKey.begin(), perKey.end());
    QTest::qWait(Core::ConnectionStore::kWriteDelayMs + 100);
    const bool written = QFileInfo(path).lastModified() != before;
    std::printf(
        "typing in the editor with %d saved connections: median %.1f ms a key, worst %.1f ms; "
        "%d file writes during %lld keys, %s after the burst\n",
        connections, perKey[perKey.size() / 2], perKey.back(), writes, qlonglong(perKey.size()),
        written ? "one" : "none");
    return 0;
}
