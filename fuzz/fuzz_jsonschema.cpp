// The JSON Schema compiler and evaluator: a schema and an instance, both from the fuzzer (split
// at the first NUL), in either dialect, with formats asserted or not; and the parameters a tool
// schema marks for mirroring into headers, read from the same pair.
#include "core/jsonparser.h"
#include "core/mcp/jsonschemavalidator.h"
#include "core/transports/paramheaders.h"
#include "fuzz/fuzzsupport.h"

using namespace Ostrakon::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    const uint8_t flags = input.byte();
    const std::string_view rest = input.rest();
    const size_t split = rest.find('\0');
    auto schema = JsonParser::parse(rest.substr(0, split));
    if (!schema)
        return 0;
    auto instance = split == std::string_view::npos ? Result<Json>(Json())
                                                    : JsonParser::parse(rest.substr(split + 1));
    const ParamHeaders marks = paramHeaders(*schema);
    if (instance)
        paramHeaderValues(marks.headers, *instance);
    JsonSchemaValidator::Options options;
    options.assertFormats = flags & 1;
    options.draft7ByDefault = flags & 2;
    auto validator = JsonSchemaValidator::compile(*schema, options);
    if (!validator)
        return 0;
    if (instance)
        (*validator)->validate(*instance);
    return 0;
}
