#pragma once

#include "core/mcp/shape.h"

#include <memory>

namespace Ostrakon::Core::ResultShapes {

// The results the client checks, as the protocol defines them.
std::shared_ptr<const Shape> initialize();
std::shared_ptr<const Shape> discover(); // 2026-07-28
std::shared_ptr<const Shape> inputRequired(); // 2026-07-28: a result that asks for input
std::shared_ptr<const Shape> inputRequest(); // one member of its "inputRequests"
std::shared_ptr<const Shape> listTools();
std::shared_ptr<const Shape> callTool();
std::shared_ptr<const Shape> listResources();
std::shared_ptr<const Shape> listResourceTemplates();
std::shared_ptr<const Shape> readResource();
std::shared_ptr<const Shape> listPrompts();
std::shared_ptr<const Shape> getPrompt();
std::shared_ptr<const Shape> complete();
std::shared_ptr<const Shape> empty();

} // namespace Ostrakon::Core::ResultShapes
