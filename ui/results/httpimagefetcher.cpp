/*
 * Wraps an HTTP client in a callback that downloads a picture in a detached coroutine and hands
 * over its bytes. Client and context are held as QPointers, because either may be destroyed while
 * a download waits.
 */
#include "httpimagefetcher.h"

#include "base/detachedtask.h"
#include "platform/httpclient.h"

#include <QPointer>

namespace Ostrakon::Gui {

namespace {

QCoro::Task<> fetch(QPointer<Platform::HttpClient> http, QString address, QPointer<QObject> context,
    std::function<void(const QByteArray &)> done)
{
    QByteArray bytes;
    if (http) {
        Platform::HttpRequest request;
        request.url = QUrl(address);
        AbortSignal abort;
        auto response = co_await http->fetch(std::move(request), abort);
        if (response && response->ok() && response->body) {
            while (true) {
                auto chunk = co_await response->body->read();
                if (!chunk) {
                    bytes.clear(); // a broken transfer is no picture
                    break;
                }
                // A successful read without a chunk marks the end of the body.
                if (!*chunk)
                    break;
                bytes += **chunk;
                // The size is tested after appending, so the buffer can pass the limit by up to
                // one chunk before it is dropped.
                if (bytes.size() > Docview::MarkdownViewer::kImageLimit) {
                    response->body->cancel();
                    bytes.clear();
                    break;
                }
            }
        }
    }
    // Failures also arrive here, with empty bytes; only a destroyed context suppresses the call.
    if (context)
        done(bytes);
}

} // namespace

Docview::MarkdownViewer::ImageFetcher httpImageFetcher(Platform::HttpClient *http)
{
    QPointer<Platform::HttpClient> client(http);
    return [client](const QString &address, QObject *context,
               std::function<void(const QByteArray &)> done) {
        runDetached(
            fetch(client, address, context, std::move(done)), QStringLiteral("fetching a picture"));
    };
}

} // namespace Ostrakon::Gui
