#include "plugin/framework/WTPlugArgs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace ovk {

namespace {

std::optional<long> ToNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0')
        return std::nullopt;
    return n;
}

} // namespace

std::vector<std::optional<std::string>> WTPlugArgs::ValuesOf(const char* option) const
{
    std::vector<std::optional<std::string>> values;
    const std::string opt(option);
    for (size_t i = 0; i < m_args.size(); ++i) {
        const std::string& a = m_args[i];
        if (a.compare(0, opt.size(), opt) != 0)
            continue;
        if (a.size() > opt.size())
            values.emplace_back(a.substr(opt.size()));
        else if (i + 1 < m_args.size())
            values.emplace_back(m_args[i + 1]);
        else
            values.emplace_back(std::nullopt);
    }
    return values;
}

int WTPlugArgs::GetPort() const
{
    int port = kDefaultPort;
    for (const auto& v : ValuesOf("-p")) {
        const std::optional<long> n = v ? ToNumber(*v) : std::nullopt;
        if (n && *n > 0 && *n <= 65535)
            port = static_cast<int>(*n);
    }
    return port;
}

std::vector<int> WTPlugArgs::GetSlots() const
{
    std::vector<int> slots;
    for (const auto& v : ValuesOf("-c")) {
        const std::optional<long> n = v ? ToNumber(*v) : std::nullopt;
        if (n && *n >= INT_MIN && *n <= INT_MAX)
            slots.push_back(static_cast<int>(*n));
    }
    return slots;
}

std::string WTPlugArgs::GetExecutablePath() const
{
    if (m_args.empty())
        return {};
    const std::string& a0 = m_args[0];
    if (!a0.empty() && a0[0] == '/')
        return a0;
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (!ec) {
        const std::string joined = cwd.string() + "/" + a0;
        if (std::filesystem::exists(joined, ec))
            return joined;
    }
    return a0;
}

std::string WTPlugArgs::GetExecutableDir() const
{
    const std::string path = GetExecutablePath();
    if (path.empty() || path[0] != '/')
        return {};
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    return dir.string();
}

} // namespace ovk
