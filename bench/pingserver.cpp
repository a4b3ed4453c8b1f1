// A minimal MCP server for the stdio benchmarks: answers initialize, ping and a "tools/call"
// whose result is a text of the requested size ("bytes"), after the requested number of log
// notifications ("flood"), and nothing else. Deliberately cheap, so
// that the figures measure the client and the pipe.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Reads standard input in chunks, cuts it into lines and answers each line that has an id by
// searching its text, without parsing JSON. Replies to the lines of one read are gathered and sent
// together through writeAll, so a burst of pings costs few system calls. The process ends when its
// input closes or a write fails, which is how a client stops it.
static std::string idOf(const std::string &line)
{
    const size_t at = line.find("\"id\":");
    if (at == std::string::npos)
        return {};
    // Five is the length of the key with its colon. From "id":7,"method" this yields 7; a string
    // id keeps its quotes, so it can be copied into the reply unchanged.
    size_t end = at + 5;
    while (end < line.size() && line[end] != ',' && line[end] != '}')
        ++end;
    return line.substr(at + 5, end - at - 5);
}

static void writeAll(const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        // A pipe may take part of a large reply, so writing goes on from where it stopped.
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n <= 0)
            std::exit(0);
        done += size_t(n);
    }
}

int main()
{
    std::string buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n <= 0)
            return 0;
        buffer.append(chunk, size_t(n));
        size_t start = 0;
        std::string out;
        for (size_t newline; (newline = buffer.find('\n', start)) != std::string::npos;
             start = newline + 1) {
            const std::string line = buffer.substr(start, newline - start);
            const std::string id = idOf(line);
            // A notification has no id and must get no reply.
            if (id.empty())
                continue;
            // The closing quote is part of the search, so "notifications/initialized" would not
            // match.
            if (line.find("\"initialize\"") != std::string::npos) {
                out += "{\"jsonrpc\":\"2.0\",\"id\":" + id
                    + ",\"result\":{\"protocolVersion\":\"2025-11-25\",\"capabilities\":{\"tools\":{}},"
                      "\"serverInfo\":{\"name\":\"pingserver\",\"version\":\"1\"}}}\n";
            } else if (line.find("\"tools/call\"") != std::string::npos) {
                const size_t at = line.find("\"bytes\":");
                // Eight is the length of the key with its colon; strtoul stops at the first
                // character that is not a digit. A missing key means 0, giving an empty text.
                const size_t bytes = at == std::string::npos
                    ? 0
                    : std::strtoul(line.c_str() + at + 8, nullptr, 10);
                const size_t floodAt = line.find("\"flood\":");
                const size_t flood = floodAt == std::string::npos
                    ? 0
                    : std::strtoul(line.c_str() + floodAt + 8, nullptr, 10);
                for (size_t i = 0; i < flood; ++i) {
                    out += "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\",\"params\":{\"level\":\"info\",\"data\":\"event "
                        + std::to_string(i) + "\"}}\n";
                    // Sends the flood in pieces of about 64 KiB, which bounds the memory used.
                    // Earlier replies in the same buffer go out first, so order is kept.
                    if (out.size() > (1 << 16)) {
                        writeAll(out);
                        out.clear();
                    }
                }
                out += "{\"jsonrpc\":\"2.0\",\"id\":" + id
                    + ",\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"";
                out.append(bytes, 'x');
                out += "\"}]}}\n";
            } else {
                out += "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"result\":{}}\n";
            }
        }
        // Removes the finished lines and keeps a partial last one, which the next read completes.
        buffer.erase(0, start);
        if (!out.empty())
            writeAll(out);
    }
}
