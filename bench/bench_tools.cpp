// The tools explorer against the scripted fixture server over stdio: listing 5,000 tools in
// pages of 100 until the list is drawn (and the share of that spent on the view once the tools
// are there), then switching between tools whose input schemas are about 1 MB each (the time
// of each switch, and the longest turn of the event loop meanwhile), and a tool call that
// reports its progress 100,000 times in a burst. The offscreen platform unless a display is
// given.

#include "bench/benchsupport.h"
#include "core/session/activeconnectiongateway.h"
#include "core/session/sessionregistry.h"
#include "core/store/connectionstore.h"
#include "core/store/localstorage.h"
#include "platform/httpclient.h"
#include "platform/permissiontables.h"
#include "platform/processrunner.h"
#include "ui/shell/workbenchpage.h"
#include "ui/theme/theme.h"
#include "ui/theme/themeapplier.h"
#include "ui/tools/jsonfield.h"
#include "ui/tools/toollistmodel.h"
#include "ui/tools/toolsexplorer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QListView>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Ostrakon;

namespace {

// Puts the tools page on top of a real store, session registry and fixture process, and lets main
// drive it like a user: pick a tool, type, run. The constructor loads the store, points its active
// connection at the fixture with the given flags and shows the page; connect() must follow before
// a ToolsExplorer is used. Each part of main builds its own Workbench, so parts share no
// connection or list. Waiting is done by turning the event loop in short slices until a state
// changes.
struct Workbench {
    QTemporaryDir dir;
    Platform::ProcessRunner runner {Platform::PermissionTables::standard()};
    Platform::HttpClient http {Platform::PermissionTables::standard()};
    Core::SessionRegistry sessions {{&runner, &http}};
    Core::LocalStorage storage {dir.path()};
    Core::ConnectionStore store {&sessions, &storage, nullptr};
    Core::ActiveConnectionGateway gateway {&sessions, &store};
    Gui::Theme theme {&storage};
    // Declared last, so the widgets are destroyed before the store, sessions, gateway and theme
    // they were given pointers to.
    std::unique_ptr<Gui::WorkbenchPage> page;

    explicit Workbench(const QString &flags)
    {
        // Has to finish first: the code below dereferences the active configuration's id.
        QCoro::waitFor(store.load());
        Core::ConfigPatch patch;
        patch.stdio = Core::StdioSettings {QStringLiteral("node"),
            QStringLiteral("\"%1/mcp-fixture.mjs\" %2")
                .arg(QStringLiteral(OSTRAKON_FIXTURES_DIR), flags),
            {}, std::nullopt};
        store.updateConfig(*store.activeConfigId(), patch);
        page = std::make_unique<Gui::WorkbenchPage>(
            Gui::WorkbenchServices {&store, &sessions, &gateway, &theme});
        page->resize(1280, 832);
        page->show();
        QApplication::processEvents();
    }
    Gui::ToolsExplorer *connect()
    {
        QCoro::waitFor(store.connect(*store.activeConfigId()));
        Gui::ToolsExplorer *tools = nullptr;
        // The explorer is looked up again after each slice, because the page may create it some
        // turns after the connection is made. The page keeps ownership; the pointer is good while
        // the Workbench lives.
        while (!(tools = page->findChild<Gui::ToolsExplorer *>()))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return tools;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so this must come before it.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Gui::ThemeApplier::loadFonts();
    // bench_tools [list|switch|progress]: one part alone.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // With no argument each part runs; an unknown name matches none and the program prints
    // nothing.
    const auto wants
        = [&only](const char *part) { return only.isEmpty() || only == QLatin1StringView(part); };

    if (wants("list")) {
        Workbench bench(QStringLiteral("tools=5000 page=100"));
        Gui::ToolsExplorer *tools = bench.connect();
        QElapsedTimer timer;
        timer.start();
        // Started before the refresh so that the turns spent receiving pages are watched as well.
        BenchSupport::StallWatch stalls;
        tools->refresh();
        double viewMs = 0;
        QElapsedTimer view;
        // The clock restarts at each model reset, so the view's share runs from the last reset to
        // the paint, leaving out the time spent fetching.
        QObject::connect(tools->model(), &QAbstractItemModel::modelAboutToBeReset, tools,
            [&view] { view.start(); });
        // Relies on refresh() having marked the list as loading by the time it returns; otherwise
        // this loop would end at once.
        while (tools->isLoading())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        BenchSupport::FirstPaint painted;
        // Item views paint on their viewport, so the filter goes there. It is installed after
        // loading, which keeps paints of a half-filled list from counting, and update() makes sure
        // that one more paint comes.
        tools->list()->viewport()->installEventFilter(&painted);
        tools->list()->viewport()->update();
        while (!painted.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        viewMs = view.nsecsElapsed() / 1e6;
        const double listedMs = timer.nsecsElapsed() / 1e6;
        std::printf(
            "5000 tools in pages of 100 over stdio: listed and drawn in %.0f ms, of which "
            "the view %.1f ms (model, groups, first paint); longest event-loop turn %.0f ms\n",
            listedMs, viewMs, stalls.longest());
        timer.restart();
        // No events are processed before the clock is read, so the figure is the work done inside
        // setText itself, without the repaint.
        tools->findChild<QLineEdit *>(QStringLiteral("toolFilter"))
            ->setText(QStringLiteral("thing 42"));
        std::printf("filtering 5000 tools: %.1f ms\n", timer.nsecsElapsed() / 1e6);
    }

    if (wants("switch")) {
        Workbench bench(QStringLiteral("tools=8 big-schemas"));
        Gui::ToolsExplorer *tools = bench.connect();
        // Both conditions are needed: before the first listing starts, nothing is loading but the
        // list is still empty.
        while (tools->isLoading() || tools->model()->tools().empty())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        BenchSupport::StallWatch stalls;
        std::vector<double> switches;
        for (int round = 0; round < 3; ++round) {
            // Seven tools in three rounds give 21 switches, so index 10 of the sorted times is the
            // true median.
            for (int i = 1; i < 8; ++i) {
                QElapsedTimer timer;
                timer.start();
                tools->select(QStringLiteral("tool-%1").arg(i));
                // Takes in the events the selection has posted, such as layout and repaint, so
                // they count in the switch.
                QApplication::processEvents();
                switches.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        std::sort(switches.begin(), switches.end());
        std::printf("switching between tools with 1 MB input schemas (200 fields): median %.0f ms, "
                    "worst %.0f ms; longest event-loop turn %.0f ms\n",
            switches[switches.size() / 2], switches.back(), stalls.longest());
    }
    if (wants("progress")) {
        Workbench bench(QStringLiteral("steps-tool"));
        Gui::ToolsExplorer *tools = bench.connect();
        while (tools->isLoading() || tools->model()->tools().empty())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // The tool is selected first, then the raw editor is opened, then the text is set, so the
        // arguments belong to the tool that will run.
        tools->select(QStringLiteral("steps"));
        tools->findChild<QToolButton *>(QStringLiteral("rawArguments"))->click();
        tools->rawField()->editor()->setPlainText(
            QStringLiteral("{\"steps\": 100000, \"burst\": true}"));
        // Settles the effects of the edit before the memory baseline is taken, so they do not
        // appear as growth caused by the call.
        QApplication::processEvents();
        const long before = BenchSupport::residentKiB();
        BenchSupport::StallWatch stalls;
        QElapsedTimer timer;
        timer.start();
        // As its name allows for both, this is called once, while no call is running.
        tools->runOrCancel();
        while (tools->isRunning())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // The rate uses the 100,000 steps asked for, not a count of arrivals: 2,000 ms would give
        // 50,000 a second. Memory is this process's own, without the fixture's, and its sign is
        // printed because it can also shrink.
        std::printf("a tool call reporting progress 100,000 times in a burst: done in %.0f ms "
                    "(%.0f notifications a second); longest event-loop turn %.0f ms; "
                    "resident memory %+.1f MB\n",
            timer.nsecsElapsed() / 1e6, 100000 / (timer.nsecsElapsed() / 1e9), stalls.longest(),
            (BenchSupport::residentKiB() - before) / 1024.0);
    }
    return 0;
}
