// The JSON-RPC message reader and validator, and the result shapes: a message as a server
// would write it, then its result checked as the answer to one of the methods.
#include "core/mcp/jsonrpcmessage.h"
#include "core/mcp/resultshapes.h"
#include "fuzz/fuzzsupport.h"

#include <QStringList>

using namespace Ostrakon::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    const uint8_t which = input.byte();
    auto message = parseJsonRpcMessage(input.rest());
    if (!message)
        return 0;
    const Json *result = jsonMember(*message, "result");
    if (!result)
        return 0;
    using ShapeOf = std::shared_ptr<const Shape> (*)();
    static const ShapeOf shapes[] = {ResultShapes::initialize, ResultShapes::discover,
        ResultShapes::inputRequired, ResultShapes::inputRequest, ResultShapes::listTools,
        ResultShapes::callTool, ResultShapes::listResources, ResultShapes::listResourceTemplates,
        ResultShapes::readResource, ResultShapes::listPrompts, ResultShapes::getPrompt,
        ResultShapes::complete, ResultShapes::empty};
    QStringList problems;
    shapes[which % std::size(shapes)]()->check(*result, problems);
    return 0;
}
