#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace Ostrakon::Core {

// The parameters of a Bearer WWW-Authenticate challenge that the transports use.
struct WwwAuthenticate {
    std::optional<QUrl> resourceMetadata;
    std::optional<QString> scope;
    std::optional<QString> error;

    static WwwAuthenticate parse(const QByteArray &header);
};

} // namespace Ostrakon::Core
