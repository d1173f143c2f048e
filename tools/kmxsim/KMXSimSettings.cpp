// The simulator's writable settings: what they take, and what a test makes them refuse.
#include "tools/kmxsim/KMXSimCore.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ovk {

namespace {

// Whole numbers of a "long" setting the simulated instrument takes.
constexpr long kLongLimit = 1000000;

bool ReadsAsLong(const std::string& text)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && v >= -kLongLimit && v <= kLongLimit;
}

bool ReadsAsFloat(const std::string& text)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(v);
}

} // namespace

void KMXSimCore::SetSetting(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings[KMXSimUpper(name)] = value;
}

std::string KMXSimCore::GetSetting(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_settings.find(KMXSimUpper(name));
    return it == m_settings.end() ? "0" : it->second;
}

void KMXSimCore::RefuseSetting(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusedSettings.insert(KMXSimUpper(name));
}

bool KMXSimCore::AcceptSettingLocked(const std::string& key, const KMXSimCommand& command, const std::string& value)
{
    if (m_refusedSettings.count(KMXSimUpper(key)) || m_refusedSettings.count(KMXSimUpper(command.shortname))) {
        PushErrorLocked(-221, "Settings conflict");
        return false;
    }
    // Indexed settings carry their index after the value; only plain ones are checked.
    if (command.groups >= 1)
        return true;
    const bool ok = command.datatype == "long"    ? ReadsAsLong(value)
                    : command.datatype == "float" ? ReadsAsFloat(value)
                                                  : true;
    if (!ok)
        PushErrorLocked(-222, "Data out of range");
    return ok;
}

} // namespace ovk
