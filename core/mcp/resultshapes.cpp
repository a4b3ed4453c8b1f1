/*
 * Describes, as trees of Shape objects, what the client accepts as results from an MCP server.
 * Small private builders for icons, annotations, content blocks and tools are combined into one
 * public function per result. Apart from meta() and paginated(), each function keeps its tree in a
 * function-local static: it is built on the first call, the language makes that initialization
 * thread-safe, and later calls share the same immutable object. Because a builder runs when
 * another first needs it, no order of calls is required, but a builder must not reach itself again
 * during its own initialization.
 */
#include "resultshapes.h"

namespace Ostrakon::Core::ResultShapes {

namespace {

using S = Shape;
using Extra = Shape::Extra;

// An object with no known members and Extra::Keep: whatever the server puts in "_meta" survives
// the check. StatelessEra::fromDiscover() depends on this to find the server's identity there.
std::shared_ptr<const Shape> meta()
{
    return S::object({}, Extra::Keep);
}

std::shared_ptr<const Shape> icons()
{
    // "theme" accepts just the two listed words; another one fails the icon, and with it the
    // object that carries the icon.
    static const auto shape = S::arrayOf(S::object({
        required("src", S::string()),
        optional("mimeType", S::string()),
        optional("sizes", S::arrayOf(S::string())),
        optional("theme", S::oneOf({"light", "dark"})),
    }));
    return shape;
}

// Shared by content blocks, resources and resource templates. The "annotations" of a tool have
// other members and are spelled out in tool().
std::shared_ptr<const Shape> annotations()
{
    static const auto shape = S::object({
        optional("audience", S::arrayOf(S::oneOf({"user", "assistant"}))),
        optional("priority", S::number()),
        optional("lastModified", S::string()),
    });
    return shape;
}

std::shared_ptr<const Shape> resourceContents()
{
    // Neither alternative has a "type" literal, so they are tried in order and "text" or "blob"
    // tells them apart. An entry with only a "uri" is refused with two problems, one for each
    // missing member.
    static const auto shape = S::unionOf({
        S::object({required("uri", S::string()), optional("mimeType", S::string()),
            required("text", S::string()), optional("_meta", meta())}),
        S::object({required("uri", S::string()), optional("mimeType", S::string()),
            required("blob", S::string()), optional("_meta", meta())}),
    });
    return shape;
}

// Each alternative begins with a "type" literal, which lets the union check pick the variant
// directly and report only that variant's problems. A new kind of block needs such a literal as
// well.
std::shared_ptr<const Shape> contentBlock()
{
    static const auto shape = S::unionOf({
        S::object({required("type", S::literal("text")), required("text", S::string()),
            optional("annotations", annotations()), optional("_meta", meta())}),
        S::object({required("type", S::literal("image")), required("data", S::string()),
            required("mimeType", S::string()), optional("annotations", annotations()),
            optional("_meta", meta())}),
        S::object({required("type", S::literal("audio")), required("data", S::string()),
            required("mimeType", S::string()), optional("annotations", annotations()),
            optional("_meta", meta())}),
        S::object({required("type", S::literal("resource_link")), required("uri", S::string()),
            required("name", S::string()), optional("title", S::string()),
            optional("description", S::string()), optional("mimeType", S::string()),
            optional("size", S::number()), optional("annotations", annotations()),
            optional("icons", icons()), optional("_meta", meta())}),
        S::object(
            {required("type", S::literal("resource")), required("resource", resourceContents()),
                optional("annotations", annotations()), optional("_meta", meta())}),
    });
    return shape;
}

// A JSON Schema for tool input or output: an object schema, kept whole.
std::shared_ptr<const Shape> objectSchema()
{
    // {"type":"string"} is refused because the literal must be "object". Extra::Keep at both
    // levels lets other schema keywords and the property definitions through unexamined.
    static const auto shape = S::object(
        {
            required("type", S::literal("object")),
            optional("properties", S::object({}, Extra::Keep)),
            optional("required", S::arrayOf(S::string())),
        },
        Extra::Keep);
    return shape;
}

// "inputSchema" is required even for a tool without parameters. One bad tool fails the entire
// list: if the third lacks its schema, the problem reads "tools.2.inputSchema: required member is
// missing".
std::shared_ptr<const Shape> tool()
{
    static const auto shape = S::object({
        required("name", S::string()),
        optional("title", S::string()),
        optional("description", S::string()),
        required("inputSchema", objectSchema()),
        optional("outputSchema", objectSchema()),
        optional("annotations",
            S::object({
                optional("title", S::string()),
                optional("readOnlyHint", S::boolean()),
                optional("destructiveHint", S::boolean()),
                optional("idempotentHint", S::boolean()),
                optional("openWorldHint", S::boolean()),
            })),
        optional("execution",
            S::object({optional("taskSupport", S::oneOf({"required", "optional", "forbidden"}))})),
        optional("icons", icons()),
        optional("_meta", meta()),
    });
    return shape;
}

// Not cached, since the result depends on the arguments; callers hold it in their own static. With
// "tools" as the name it describes {"tools":[...],"nextCursor":"..."}, where the cursor may be
// absent.
std::shared_ptr<const Shape> paginated(const char *listName, std::shared_ptr<const Shape> item)
{
    return S::object({required(listName, S::arrayOf(std::move(item))),
                         optional("nextCursor", S::string()), optional("_meta", meta())},
        Extra::Keep);
}

} // namespace

// "supportedVersions" and "capabilities" are required because fromDiscover() reads them without
// testing for them. The capabilities are only checked to be an object, unlike those in
// initialize().
std::shared_ptr<const Shape> discover()
{
    static const auto shape = S::object(
        {
            required("supportedVersions", S::arrayOf(S::string())),
            required("capabilities", S::object({}, Extra::Keep)),
            optional("instructions", S::string()),
            optional("_meta", meta()),
        },
        Extra::Keep);
    return shape;
}

// The "resultType" literal is what sets this apart from an ordinary result. The members of
// "inputRequests" pass through unchecked here; inputRequest() describes a single one of them.
std::shared_ptr<const Shape> inputRequired()
{
    static const auto shape = S::object(
        {
            required("resultType", S::literal("input_required")),
            optional("inputRequests", S::object({}, Extra::Keep)),
            optional("requestState", S::string()),
            optional("_meta", meta()),
        },
        Extra::Keep);
    return shape;
}

std::shared_ptr<const Shape> inputRequest()
{
    // The three methods match the elicitation, sampling and roots capabilities declared by
    // StatelessEra::clientCapabilities(). A method added to one belongs in the other.
    static const auto shape
        = S::object({required("method",
                         S::oneOf({"elicitation/create", "sampling/createMessage", "roots/list"})),
                        optional("params", S::object({}, Extra::Keep))},
            Extra::Keep);
    return shape;
}

std::shared_ptr<const Shape> initialize()
{
    // Builds an object whose named members are optional booleans. For "tools", both {} and
    // {"listChanged":true} pass, while {"listChanged":"yes"} gives
    // "capabilities.tools.listChanged: expected boolean, got string".
    static const auto flags = [](std::vector<const char *> names) {
        std::vector<Shape::Member> members;
        for (const char *name : names)
            members.push_back(optional(name, S::boolean()));
        return S::object(std::move(members), Extra::Keep);
    };
    // StatefulEra::handshake() reads the three required members with at(), so none of them can
    // become optional without a change there. A server must give both name and version here,
    // whereas discovery fills in empty ones.
    static const auto shape = S::object(
        {
            required("protocolVersion", S::string()),
            required("capabilities",
                S::object({
                    optional("experimental", S::object({}, Extra::Keep)),
                    optional("logging", S::object({}, Extra::Keep)),
                    optional("completions", S::object({}, Extra::Keep)),
                    optional("prompts", flags({"listChanged"})),
                    optional("resources", flags({"subscribe", "listChanged"})),
                    optional("tools", flags({"listChanged"})),
                    optional("tasks", S::object({}, Extra::Keep)),
                    optional("extensions", S::object({}, Extra::Keep)),
                })),
            required("serverInfo",
                S::object({
                    required("name", S::string()),
                    required("version", S::string()),
                    optional("title", S::string()),
                    optional("description", S::string()),
                    optional("websiteUrl", S::string()),
                    optional("icons", icons()),
                })),
            optional("instructions", S::string()),
            optional("_meta", meta()),
        },
        Extra::Keep);
    return shape;
}

// The element shape is itself shared, so listing tools again builds nothing new.
std::shared_ptr<const Shape> listTools()
{
    static const auto shape = paginated("tools", tool());
    return shape;
}

// A result without "content" is accepted and comes out with an empty array, so readers can count
// on the member. The default covers absence only: a "content" that is null or not an array is
// still an error.
std::shared_ptr<const Shape> callTool()
{
    static const auto shape = [] {
        // optional() sets no default, so the member is made first and its default assigned before
        // it goes into the object.
        Shape::Member content = optional("content", S::arrayOf(contentBlock()));
        content.defaultValue = Json::array();
        return S::object({content, optional("structuredContent", S::object({}, Extra::Keep)),
                             optional("isError", S::boolean()), optional("_meta", meta())},
            Extra::Keep);
    }();
    return shape;
}

// Describes the listing alone; what a resource holds is checked by readResource().
std::shared_ptr<const Shape> listResources()
{
    static const auto shape = paginated("resources",
        S::object({
            required("uri", S::string()),
            required("name", S::string()),
            optional("title", S::string()),
            optional("description", S::string()),
            optional("mimeType", S::string()),
            optional("annotations", annotations()),
            optional("size", S::number()),
            optional("icons", icons()),
            optional("_meta", meta()),
        }));
    return shape;
}

// Like a listed resource, but with "uriTemplate" in place of "uri" and without "size".
std::shared_ptr<const Shape> listResourceTemplates()
{
    static const auto shape = paginated("resourceTemplates",
        S::object({
            required("uriTemplate", S::string()),
            required("name", S::string()),
            optional("title", S::string()),
            optional("description", S::string()),
            optional("mimeType", S::string()),
            optional("annotations", annotations()),
            optional("icons", icons()),
            optional("_meta", meta()),
        }));
    return shape;
}

// "contents" must be present, yet an empty array passes because no minimum is set.
std::shared_ptr<const Shape> readResource()
{
    static const auto shape = S::object(
        {required("contents", S::arrayOf(resourceContents())), optional("_meta", meta())},
        Extra::Keep);
    return shape;
}

// An argument's "required" is an ordinary optional boolean sent by the server and has nothing to
// do with the required() helper.
std::shared_ptr<const Shape> listPrompts()
{
    static const auto shape = paginated("prompts",
        S::object({
            required("name", S::string()),
            optional("title", S::string()),
            optional("description", S::string()),
            optional("arguments",
                S::arrayOf(S::object({
                    required("name", S::string()),
                    optional("title", S::string()),
                    optional("description", S::string()),
                    optional("required", S::boolean()),
                }))),
            optional("icons", icons()),
            optional("_meta", meta()),
        }));
    return shape;
}

// Each message carries exactly one content block, not an array of them as a tool result does. An
// empty "messages" array is accepted.
std::shared_ptr<const Shape> getPrompt()
{
    static const auto shape = S::object(
        {
            optional("description", S::string()),
            required("messages",
                S::arrayOf(S::object({
                    required("role", S::oneOf({"user", "assistant"})),
                    required("content", contentBlock()),
                }))),
            optional("_meta", meta()),
        },
        Extra::Keep);
    return shape;
}

std::shared_ptr<const Shape> complete()
{
    // The limit is inclusive: 100 values pass, and 101 give "completion.values: expected at most
    // 100 items, got 101". The list is refused, not shortened.
    static const auto shape = S::object(
        {
            required("completion",
                S::object(
                    {
                        required("values", S::arrayOf(S::string(), 100)),
                        optional("total", S::integer()),
                        optional("hasMore", S::boolean()),
                    },
                    Extra::Keep)),
            optional("_meta", meta()),
        },
        Extra::Keep);
    return shape;
}

// The one shape in this file that rejects unknown members: {} and {"_meta":{}} pass, while
// {"ok":true} fails with "ok: unexpected member".
std::shared_ptr<const Shape> empty()
{
    static const auto shape = S::object({optional("_meta", meta())}, Extra::Reject);
    return shape;
}

} // namespace Ostrakon::Core::ResultShapes
