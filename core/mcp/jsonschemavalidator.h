#pragma once

#include "core/error.h"
#include "core/json.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace Ostrakon::Core {

// A compiled JSON Schema in its own dialect: 2020-12 when "$schema" is absent or names it,
// draft-07 semantics when it names draft-07 (or draft-06/04). Every error is collected, string
// formats are checked, unknown keywords are tolerated. A schema that would apply itself to the
// same value without end does not compile; keywords of the wrong kind are reported when
// compiling. References are resolved within the schema (and the built-in meta-schemas) only.
class JsonSchemaValidator
{
public:
    // Fetches a remote schema document referenced by "$ref"; none by default, so that
    // compiling a schema never reaches the network.
    using DocumentFetcher = std::function<std::optional<Json>(const std::string &uri)>;

    struct Options {
        DocumentFetcher fetcher;
        // "format" asserts, as the program has always checked it; false makes it the
        // annotation that 2020-12 makes it by default.
        bool assertFormats = true;
        // The dialect of a schema without "$schema": 2020-12, or draft-07 when set.
        bool draft7ByDefault = false;
    };

    static Result<std::shared_ptr<JsonSchemaValidator>> compile(
        const Json &schema, DocumentFetcher fetcher = {});
    static Result<std::shared_ptr<JsonSchemaValidator>> compile(
        const Json &schema, Options options);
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
