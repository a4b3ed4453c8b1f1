#pragma once

#include "cli/cliarguments.h"

#include <QCoro/QCoroTask>

#include <QTextStream>

namespace Ostrakon::Cli {

// Runs one command line: connect, send each request in turn, print results, disconnect.
class CliRunner
{
public:
    enum ExitStatus { Ok = 0, RequestFailed = 1, BadUsage = 2, ConnectFailed = 3, ToolError = 4 };

    explicit CliRunner(CliArguments arguments);
    QCoro::Task<int> run();

private:
    CliArguments m_arguments;
};

} // namespace Ostrakon::Cli
