#pragma once

#include "cli/cliarguments.h"
#include "core/session/sessionregistry.h"
#include "platform/httpclient.h"
#include "platform/loopbacklistener.h"
#include "platform/processrunner.h"
#include "platform/urlopener.h"

#include <QCoro/QCoroTask>

#include <QTextStream>

namespace Ostrakon::Cli {

// Runs one command line: connect, send each request in turn, print results, disconnect.
class CliRunner
{
public:
    enum ExitStatus {
        Ok = 0,
        RequestFailed = 1,
        BadUsage = 2,
        ConnectFailed = 3,
        ToolError = 4,
        InputRequired = 5
    };

    explicit CliRunner(CliArguments arguments);
    QCoro::Task<int> run();
    // Closes every connection and ends every server's process group at once, for a program
    // that is about to end by a signal.
    void closeEverything();

private:
    // --import and --export: the saved connections and other hosts' server lists.
    QCoro::Task<int> serverList();

    CliArguments m_arguments;
    Platform::PermissionTables m_tables = Platform::PermissionTables::standard();
    Platform::ProcessRunner m_processRunner {m_tables};
    Platform::HttpClient m_httpClient {m_tables};
    Platform::UrlOpener m_urlOpener {m_tables};
    Platform::LoopbackListener m_loopbackListener;
    Core::SessionRegistry m_registry;
};

} // namespace Ostrakon::Cli
