#pragma once

#include "core/error.h"
#include "core/json.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace Ostrakon::Core {

// A compiled JSON Schema (draft-07 semantics): every error is collected, string formats are
// checked, unknown keywords are tolerated. A schema that would apply itself to the same value
// without end does not compile; keywords of the wrong kind are reported when compiling.
class JsonSchemaValidator
{
public:
    // Fetches a remote schema document referenced by "$ref"; none by default, so that
    // compiling a schema never reaches the network.
    using DocumentFetcher = std::function<std::optional<Json>(const std::string &uri)>;

    static Result<std::shared_ptr<JsonSchemaValidator>> compile(
        const Json &schema, DocumentFetcher fetcher = {});
    ~JsonSchemaValidator();

    // The problems found, each as "<path>: <reason>"; empty when the instance is valid.
    // Fails only when validation itself could not run.
    Result<QStringList> validate(const Json &instance) const;

    // The compiled form; details of the implementation.
    struct Node;
    struct Private;

private:
    JsonSchemaValidator();
    std::unique_ptr<Private> d;
};

// Whether `value` is valid for the named string format; formats that are not known pass.
bool checkStringFormat(const std::string &format, const std::string &value);

} // namespace Ostrakon::Core
