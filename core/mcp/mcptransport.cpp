/*
 * Raises the transport's signals on behalf of its subclasses.
 */
#include "mcptransport.h"

#include <QMetaMethod>

namespace Ostrakon::Core {

void McpTransport::emitMessage(Json message)
{
    // The signal takes a non-const reference, so receivers may empty this local copy.
    emit messageReceived(message);
}

void McpTransport::emitError(const Error &error)
{
    emit errorOccurred(error);
}

void McpTransport::emitClose()
{
    emit closed();
}

void McpTransport::emitMessageLost(const std::optional<Json> &id, const Error &error)
{
    // Without a receiver the error still goes out, but the id is dropped.
    if (isSignalConnected(QMetaMethod::fromSignal(&McpTransport::messageLost)))
        emit messageLost(id, error);
    else
        emitError(error);
}

void McpTransport::emitWarning(const QString &text)
{
    emit warningIssued(text);
}

} // namespace Ostrakon::Core
