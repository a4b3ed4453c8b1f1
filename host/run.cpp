/*
 * Carries the desktop program from its command line to its exit status. Checks that can end it
 * early come first, then the services are built as locals of one function, each layer being handed
 * the addresses of those before it. Loading the saved connections is a coroutine that goes on
 * inside the event loop and shows the window when it is done. After the loop, edits are flushed
 * and pending secrets get a limited time to be stored. Start-up failures leave through an
 * immediate exit that runs no destructors.
 */
#include "run.h"

#include "appcontext.h"
#include "platform/fixpathenv.h"
#include "base/detachedtask.h"
#include "base/version.h"
#include "platform/httpclient.h"
#include "platform/loopbacklistener.h"
#include "platform/processrunner.h"
#include "platform/terminationsignals.h"
#include "platform/urlopener.h"
#include "core/session/sessionregistry.h"
#include "core/store/connectionstore.h"
#include "core/store/credentialstore.h"
#include "core/store/localstorage.h"
#include "core/session/activeconnectiongateway.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/workbenchpage.h"
#include "ui/theme/systemcolorscheme.h"
#include "ui/theme/theme.h"
#include "ui/theme/themeapplier.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <pthread.h>

using namespace Qt::StringLiterals;

namespace Ostrakon::Host {

using namespace Platform;

namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// _Exit skips destructors and exit handlers, which makes it usable while other objects are half
// built, but it need not flush streams either, hence the explicit flush.
[[noreturn]] void fatal(const char *message)
{
    std::fprintf(stderr, "ostrakon: %s\n", message);
    std::fflush(stderr);
    std::_Exit(kFatalExitStatus);
}

// Lives on the starting thread's stack and carries the result back from the new thread.
struct ContextJob {
    std::unique_ptr<AppContext> context;
    bool failed = false;
};

// An exception leaving a thread's start function would terminate the process, so a failure is
// turned into a flag that the joining thread reads.
void *createContext(void *argument)
{
    auto *job = static_cast<ContextJob *>(argument);
    try {
        job->context = AppContext::create();
    } catch (const std::exception &) {
        job->failed = true;
    }
    return nullptr;
}

// Uses pthreads directly because std::thread offers no way to choose a stack size.
std::unique_ptr<AppContext> createContextOnOwnThread()
{
    ContextJob job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread;
    // pthread_create returns its error number and does not set errno, so the message below is
    // built from the returned value.
    const int error = pthread_create(&thread, &attributes, createContext, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "ostrakon: unable to create thread with 8MiB stack: %s\n",
            std::strerror(error));
        std::fflush(stderr);
        std::_Exit(kFatalExitStatus);
    }
#ifdef Q_OS_LINUX
    // Linux allows thread names of at most 15 characters, and this one has exactly 15; a longer
    // one would be refused.
    pthread_setname_np(thread, "gen-app-context");
#endif
    // The join must come before job is read or goes out of scope, as the thread writes into it
    // through a pointer.
    pthread_join(thread, nullptr);
    if (job.failed || !job.context)
        fatal("the generated application context failed during creation");
    return std::move(job.context);
}

// Qt ends the process with an abort (and a core dump) when it cannot reach a display; a
// desktop program should say what is missing and exit with its own status instead.
bool startingUp = true;
// The handler that was active before ours; messages that are not taken over are passed on to it.
QtMessageHandler previousHandler = nullptr;

// Qt aborts once the handler returns from a fatal message, so during start-up the process has to
// end in here to keep its own status and wording.
void startupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg && startingUp) {
        const QByteArray message = "the application could not be run: " + text.toLocal8Bit();
        fatal(message.constData());
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

// An unset QT_QPA_PLATFORM, or a value such as "wayland;xcb", leads to the check of the two
// display variables, where an empty value counts as unset. With "offscreen" neither is needed.
bool displayAvailable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true; // offscreen, vnc, eglfs …: no desktop session needed
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
#else
    return true;
#endif
}

constexpr char kHelp[] = R"(Usage: ostrakon [options]

The Ostrakon workbench for Model Context Protocol servers: keep a list of saved connections
(local servers started as child processes, remote ones over HTTP), connect, and inspect what
a server offers: tools, resources, prompts, its self-description and the connection's traffic.

Options:
  -h, --help      Show this help.
  -v, --version   Show the version.
  Qt's own options (-platform NAME, -style NAME, ...) are accepted too.

The saved connections are kept in $XDG_DATA_HOME/Ostrakon (~/.local/share/Ostrakon), their
secrets in the desktop's credential store. For scripts and CI, use ostrakon-cli.
)";

// --help and --version answer without a display.
std::optional<int> answerInformationOptions(int argc, char **argv)
{
    // Starts after the program name, and the first match decides: "-v --help" prints only the
    // version.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "-h" || argument == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (argument == "-v" || argument == "--version") {
            std::printf("ostrakon %s\n", kVersion);
            return 0;
        }
    }
    // No value means the program should start; a contained 0 is an exit status.
    return std::nullopt;
}

} // namespace

int run(int argc, char **argv)
{
    // The condition tests whether a value is present, so a status of 0 ends the program as well.
    if (const std::optional<int> status = answerInformationOptions(argc, argv))
        return *status;
    // Done before the context thread and Qt exist, because setenv must not run while another
    // thread reads the environment.
    fix_path_env();

    if (!displayAvailable())
        fatal("a graphical session is needed, but no display was found (neither DISPLAY nor "
              "WAYLAND_DISPLAY is set). Start Ostrakon from a desktop session; for scripts, "
              "use ostrakon-cli.");

    const std::unique_ptr<AppContext> context = createContextOnOwnThread();

    // Has to be installed before QApplication is constructed, since that is where Qt connects to
    // the display and may raise its fatal message.
    previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    QApplication::setApplicationName(context->identity.productName);
    QApplication::setApplicationVersion(context->identity.version);
    QApplication::setOrganizationDomain(u"ostrakon.dev"_s);
    QApplication::setDesktopFileName(context->identity.bundleIdentifier);
    QApplication::setWindowIcon(QIcon(u":/ostrakon/logo.svg"_s));

    // The host services, in the order the connection core relies on them.
    ProcessRunner processRunner(context->permissions);
    HttpClient httpClient(context->permissions);
    UrlOpener urlOpener(
        context->permissions, [](const QUrl &url) { return QDesktopServices::openUrl(url); });
    LoopbackListener loopbackListener;

    // These objects are handed plain addresses. Locals are destroyed in reverse order, so the host
    // services outlive the registry, and the registry outlives the store and the gateway; keep the
    // declarations in this order.
    Core::SessionRegistry sessions({&processRunner, &httpClient, &urlOpener, &loopbackListener});
    Core::LocalStorage storage(Core::LocalStorage::defaultDirectory());
    Core::CredentialStore credentials;
    Core::ConnectionStore store(&sessions, &storage, &credentials);

    Core::ActiveConnectionGateway gateway(&sessions, &store);

    // Ctrl-C, a hang-up or a kill end the servers too: each runs in a session of its own,
    // where the signal never reaches it.
    TerminationSignals terminations;
    // The closings are started but not awaited; killAll follows at once for children still
    // running. The flush has to stay ahead of exitBy.
    QObject::connect(&terminations, &TerminationSignals::received, &app, [&](int signal) {
        for (const QString &id : sessions.connectionIds())
            runDetached(sessions.closeConnection(id), u"closing a connection"_s);
        processRunner.killAll();
        store.flush(); // the last edits are not lost to Ctrl-C
        TerminationSignals::exitBy(signal);
    });

    // The theme is applied before anything is drawn.
    Gui::ThemeApplier::loadFonts();
    Gui::Theme theme(&storage);
    Gui::SystemColorScheme systemScheme;
    // The signal reports changes only, so the present value is read once by hand.
    theme.setSystemDark(systemScheme.isDark());
    QObject::connect(
        &systemScheme, &Gui::SystemColorScheme::darkChanged, &theme, &Gui::Theme::setSystemDark);
    new Gui::ThemeApplier(&theme, &app);

    // The saved connections (with their credentials) are in place before the window shows.
    Gui::MainWindow window(context->window);
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // It is therefore a named local that lasts through app.exec(); calling a temporary lambda
    // would leave the resumed coroutine with dangling references.
    const auto loadThenShow = [&]() -> QCoro::Task<> {
        try {
            co_await store.load();
        } catch (const std::exception &error) {
            // A failed load is only logged, and the window still opens.
            qCritical("The saved connections could not be loaded: %s", error.what());
        }
        window.setCentralWidget(new Gui::WorkbenchPage(
            Gui::WorkbenchServices {&store, &sessions, &gateway, &theme, &urlOpener, &httpClient}));
        window.show();
    };
    // QCoro tasks begin running when called, so loading starts here and resumes once the event
    // loop turns.
    runDetached(loadThenShow(), u"start-up"_s);
    // From now on a fatal message takes Qt's usual course again.
    startingUp = false;
    const int status = app.exec();
    store.flush();

    // Secrets still on their way to the credential store are not dropped at exit.
    if (credentials.pending() > 0) {
        // The main loop has ended, so a local one is needed to deliver the store's signals. It
        // stops on settled or after 3000 ms, so a store that never answers cannot hold up the exit
        // for longer.
        QEventLoop drain;
        QObject::connect(&credentials, &Core::CredentialStore::settled, &drain, &QEventLoop::quit);
        QTimer::singleShot(3000, &drain, &QEventLoop::quit);
        drain.exec();
    }
    return status;
}

} // namespace Ostrakon::Host
