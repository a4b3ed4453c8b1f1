#include "json.h"

namespace Ostrakon::Core {

std::string toJsonText(const Json &value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QByteArray toJsonBytes(const Json &value)
{
    const std::string text = toJsonText(value);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString toJsonString(const Json &value)
{
    const std::string text = toJsonText(value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toStdString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

Json toJson(const QString &text)
{
    return Json(toStdString(text));
}

QString jsonToQString(const Json &value)
{
    if (!value.is_string())
        return {};
    const auto &text = value.get_ref<const std::string &>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace Ostrakon::Core
