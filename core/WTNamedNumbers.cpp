/*
 * Cuts the text at commas and passes each item to the callback before checking the next, so items
 * ahead of a bad one have already taken effect.
 */
#include "core/WTNamedNumbers.h"

namespace ovk {

bool ReadNamedNumbers(const std::string& text, const std::function<bool(const std::string& name, int value)>& take)
{
    // The value stays at or below 999999, so std::stoi cannot overflow and throw.
    constexpr size_t kMostDigits = 6;
    if (text.empty())
        return true;
    size_t at = 0;
    for (;;) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(at, end - at);
        const size_t eq = item.find('=');
        if (eq == std::string::npos || eq + 1 >= item.size() || item.size() - eq - 1 > kMostDigits ||
            item.find_first_not_of("0123456789", eq + 1) != std::string::npos)
            return false;
        if (!take(item.substr(0, eq), std::stoi(item.substr(eq + 1))))
            return false;
        // "a=1," goes round once more and fails on its empty last item.
        if (end == text.size())
            return true;
        at = end + 1;
    }
}

} // namespace ovk
