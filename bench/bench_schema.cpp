// Cost of the output-schema validator: compiling the schemas of 1,000 tools, and checking a
// 10 MB structured result; each in the 2020-12 dialect (the default) beside the same schema
// read as draft-07 (what the program did before it knew 2020-12), and with
// "unevaluatedProperties", which makes the validator note what every keyword looked at.

#include "core/jsonparser.h"
#include "core/mcp/jsonschemavalidator.h"

#include <QElapsedTimer>

#include <cstdio>
#include <string>

using namespace Ostrakon::Core;

namespace {

// Builds schemas and data in memory, then times two steps of the validator apart: compile, which
// turns a schema into a validator, and validate, which runs that validator over a value.
// toolSchema feeds the first and rowSchema the second, both giving the same shape under different
// dialect keywords. Schemas and rows are finished before a clock starts, so building them stays
// out of the figures. A failed compile, or a problem found in the rows, ends the run with exit
// code 1.
Json toolSchema(int tool, bool draft7)
{
    Json properties = Json::object();
    const char *kinds[] = {"string", "integer", "number", "boolean"};
    // The four kinds repeat, so field_5 is an integer (5 % 4 = 1) and field_0, the required one, a
    // string.
    for (int p = 0; p < 30; ++p)
        properties["field_" + std::to_string(p)] = Json {{"type", kinds[p % 4]},
            {"description", "Field " + std::to_string(p) + " of tool " + std::to_string(tool)}};
    properties["where"] = Json {{"$ref", "#/$defs/place"}};
    properties["tags"] = Json {{"type", "array"}, {"items", {{"type", "string"}}}};
    Json schema {{"type", "object"}, {"properties", properties}, {"required", {"field_0"}},
        {draft7 ? "definitions" : "$defs",
            {{"place",
                {{"type", "object"},
                    {"properties",
                        {{"lat", {{"type", "number"}}}, {"lon", {{"type", "number"}}}}}}}}}};
    if (draft7) {
        schema["$schema"] = "http://json-schema.org/draft-07/schema#";
        // The shared type sits under "definitions" here, so the reference set earlier to
        // "#/$defs/place" would point at nothing.
        schema["properties"]["where"] = Json {{"$ref", "#/definitions/place"}};
    }
    return schema;
}

Json rowSchema(const char *dialect)
{
    Json row {{"type", "object"},
        {"properties",
            {{"id", {{"type", "integer"}}}, {"name", {{"type", "string"}, {"minLength", 1}}},
                {"email", {{"type", "string"}, {"format", "email"}}},
                {"score", {{"type", "number"}, {"minimum", 0}}},
                {"tags", {{"type", "array"}, {"items", {{"type", "string"}}}}},
                {"active", {{"type", "boolean"}}}}},
        {"required", {"id", "name"}}};
    // A std::string makes the comparisons below compare text rather than pointers. Plain "2020-12"
    // matches neither test and gets the two defaults.
    const std::string which = dialect;
    if (which == "2020-12 unevaluated")
        row["unevaluatedProperties"] = false;
    else
        row["additionalProperties"] = false;
    Json schema {
        {"type", "object"}, {"properties", {{"rows", {{"type", "array"}, {"items", row}}}}}};
    if (which == "draft-07")
        schema["$schema"] = "http://json-schema.org/draft-07/schema#";
    return schema;
}

} // namespace

int main()
{
    for (const bool draft7 : {true, false}) {
        std::vector<Json> schemas;
        for (int i = 0; i < 1000; ++i)
            schemas.push_back(toolSchema(i, draft7));
        QElapsedTimer timer;
        timer.start();
        for (const Json &schema : schemas) {
            // The compiled result is a temporary, so destroying it is part of the measured time.
            if (!JsonSchemaValidator::compile(schema))
                return 1;
        }
        std::printf("compile 1,000 tool schemas (%s): %.1f ms\n", draft7 ? "draft-07" : "2020-12",
            timer.nsecsElapsed() / 1e6);
    }

    Json rows = Json::array();
    std::string text;
    for (int i = 0; text.size() < 10 * 1024 * 1024; ++i) {
        Json row {{"id", i}, {"name", "Person number " + std::to_string(i)},
            {"email", "person" + std::to_string(i) + "@example.com"}, {"score", i * 0.5},
            {"tags", {"alpha", "beta", "gamma"}}, {"active", i % 2 == 0}};
        // Serialised just to count bytes towards the limit, and before the move below empties the
        // row.
        text += toJsonText(row);
        rows.push_back(std::move(row));
    }
    const Json value {{"rows", rows}};
    std::printf("structured result: %zu rows, %.1f MB\n", rows.size(), text.size() / 1048576.0);
    for (const char *dialect : {"draft-07", "2020-12", "2020-12 unevaluated"}) {
        auto validator = JsonSchemaValidator::compile(rowSchema(dialect));
        if (!validator)
            return 1;
        // Larger than a real time in milliseconds, so the first run replaces it; the fastest of
        // three is kept.
        double best = 1e18;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            auto problems = (*validator)->validate(value);
            // The rows carry just the six declared properties, with scores from 0 upwards, so a
            // correct pass reports no problems under the three schemas.
            if (!problems || !problems->isEmpty())
                return 1;
            best = std::min(best, timer.nsecsElapsed() / 1e6);
        }
        std::printf("validate 10 MB (%s): %.1f ms\n", dialect, best);
    }
    return 0;
}
