/*
 * Keeps JSON and near-JSON texts as compile-time char arrays: server lists under two different
 * keys, texts without a usable list, small objects with awkward commas, and bare key-value
 * fragments.
 */
#pragma once

// Texts of the server list tests (kept apart: moc cannot read raw string literals).

inline constexpr char kSample0[] = R"({
  // Servers of another host
  "mcpServers": {
    "files": {"command": "npx", "args": ["-y", "@modelcontextprotocol/server-filesystem", "/my dir", "it's"],
              "env": {"API_KEY": "k1",}, "cwd": "/tmp"},
    /* remote ones */
    "remote": {"url": "https://example.com/mcp", "headers": {"Authorization": "Bearer t"}},
    "legacy": {"type": "sse", "url": "https://example.com/sse"},
    "streaming": {"transport": "streamable-http", "url": "https://example.com/s"},
    "broken": {"args": ["x"]},
    "odd": {"type": "websocket", "url": "wss://x"},
    "quotes": {"command": "node", "args": ["a \"b\" 'c'"]},
    "files ": {"command": "uvx", "args": [],},
  },
})";
// The list sits under "servers" here, and both entries state their type.
inline constexpr char kSample1[]
    = R"({"servers": {"gh": {"type": "http", "url": "https://api.example/mcp"},
                                                 "local": {"type": "stdio", "command": "node", "args": ["s.js"]}}})";
inline constexpr char kSample2[] = R"({"other": {}})";
inline constexpr char kSample3[] = R"({"mcpServers": []})";
// The comment marks are inside a string value. kSample5 is this text with the trailing comma
// turned into a space, so the length stays the same.
inline constexpr char kSample4[] = R"({"a": "// not a comment, /* nor this */",})";
inline constexpr char kSample5[] = R"({"a": "// not a comment, /* nor this */" })";
// The escaped quote does not end the string, so the first comma still belongs to the value.
inline constexpr char kSample6[] = R"({"a": "\"," , "b": 1})";
inline constexpr char kSample7[] = R"({"a": "\"," , "b": 1})";
inline constexpr char kSample8[] = R"("GITHUB_TOKEN":"${GITHUB_TOKEN}")";
inline constexpr char kSample9[] = R"("X-Team":"blue")";
