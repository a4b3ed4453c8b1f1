// The window at rest, and the window switching its theme.
//
// Idle: how often the GUI thread's event loop wakes up while nothing happens, counted over
// three seconds after a settling second: without a connection, connected to a local server,
// and connected with the events dock open. Nothing on screen moves, so the aim is none.
//
// Theme: the time one switch takes (the change applied and the window painted again) with the
// dock open and 50 event cards shown, over 10 switches.
//
// The offscreen platform unless a display is given.

#include "bench/benchsupport.h"
#include "core/session/activeconnectiongateway.h"
#include "core/session/sessionregistry.h"
#include "core/store/connectionstore.h"
#include "core/store/localstorage.h"
#include "platform/httpclient.h"
#include "platform/permissiontables.h"
#include "platform/processrunner.h"
#include "ui/events/eventspanel.h"
#include "ui/shell/headerbar.h"
#include "ui/shell/workbenchpage.h"
#include "ui/theme/theme.h"
#include "ui/theme/themeapplier.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Ostrakon;

namespace {

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Wake-ups per second of the GUI thread over `ms`, the measuring timer's own taken away.
double wakeUps(int ms)
{
    int woken = 0;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const auto counting = QObject::connect(
        dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [&woken] { ++woken; });
    settle(ms);
    QObject::disconnect(counting);
    return std::max(0, woken - 1) * 1000.0 / ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Gui::ThemeApplier::loadFonts();

    QTemporaryDir dir;
    Platform::ProcessRunner runner(Platform::PermissionTables::standard());
    Platform::HttpClient http(Platform::PermissionTables::standard());
    Core::SessionRegistry sessions({&runner, &http});
    Core::LocalStorage storage(dir.path());
    Core::ConnectionStore store(&sessions, &storage, nullptr);
    Core::ActiveConnectionGateway gateway(&sessions, &store);
    QCoro::waitFor(store.load());
    Core::ConfigPatch patch;
    patch.stdio = Core::StdioSettings {QStringLiteral("node"),
        QStringLiteral("\"%1/mcp-fixture.mjs\"").arg(QStringLiteral(OSTRAKON_FIXTURES_DIR)), {},
        std::nullopt};
    const QString id = *store.activeConfigId();
    store.updateConfig(id, patch);
    Gui::Theme theme(&storage);
    new Gui::ThemeApplier(&theme, &app);
    Gui::WorkbenchPage page(Gui::WorkbenchServices {&store, &sessions, &gateway, &theme});
    page.resize(1280, 832);
    page.show();

    settle(1000);
    std::printf("idle, no connection: %.1f wake-ups per second\n", wakeUps(3000));

    QCoro::waitFor(store.connect(id));
    settle(1000);
    std::printf("idle, connected: %.1f wake-ups per second\n", wakeUps(3000));

    page.setEventsVisible(true);
    settle(1000);
    std::printf("idle, connected, events dock open: %.1f wake-ups per second\n", wakeUps(3000));

    // 50 cards in the dock, then the theme switched back and forth.
    Core::ConnectionSession *session = sessions.session(*store.runtime(id)->connectionId);
    for (int i = 0; i < 50; ++i) {
        Core::EventEntry entry;
        entry.direction = Core::EventDirection::Incoming;
        entry.method = QStringLiteral("notifications/message");
        entry.params = std::make_shared<const Core::Json>(
            Core::Json {{"level", "info"}, {"data", {{"step", i}, {"text", "some words"}}}});
        session->appendEvent(std::move(entry));
    }
    page.eventsPanel()->flush();
    settle(500);
    std::vector<double> switches;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer clock;
        clock.start();
        theme.setPreference(
            i % 2 == 0 ? Gui::Theme::Preference::Dark : Gui::Theme::Preference::Light);
        page.repaint();
        switches.push_back(clock.nsecsElapsed() / 1e6);
        settle(100);
    }
    std::sort(switches.begin(), switches.end());
    std::printf("theme switch with the dock open and 50 cards: median %.0f ms, worst %.0f ms\n",
        switches[switches.size() / 2], switches.back());
    QCoro::waitFor(store.disconnect());
    return 0;
}
