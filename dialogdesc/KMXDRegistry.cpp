/*
 * Finds the plug that makes the handler for an element's keyword. The plugs sit in one list, built
 * on first use and sorted by keyword; a lookup tries a cache of keywords found before and then
 * searches the list. The list owns the plugs, while the cache and the callers hold plain pointers.
 * The module start-up merely builds the list early.
 */
#include "dialogdesc/KMXDRegistry.h"

#include "dialogdesc/KMXDElements.h"
#include "dialogdesc/KMXDLex.h"

#include <wx/log.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

using PlugList = std::vector<std::unique_ptr<KMXDHandler::plug>>;

void InsertSorted(PlugList& list, std::unique_ptr<KMXDHandler::plug> p)
{
    const std::string_view key(p->GetKeyword(), p->GetLength());
    // The comparison is by bytes and must match the one in KMXDFindPlug(), whose binary search
    // relies on this order.
    const auto at = std::lower_bound(list.begin(), list.end(), key,
        [](const std::unique_ptr<KMXDHandler::plug>& e, std::string_view k) {
            return std::string_view(e->GetKeyword(), e->GetLength()) < k;
        });
    list.insert(at, std::move(p));
}

struct NameCache
{
    std::mutex mutex;
    std::unordered_map<std::string, const KMXDHandler::plug*> map;
    NameCache() { map.reserve(100); }
};

NameCache& TheNameCache()
{
    static NameCache cache;
    return cache;
}

} // namespace

const PlugList& KMXDRegistry()
{
    // The language runs this initialiser once even when threads race for the first call. The list
    // does not change afterwards, so it is read without a lock.
    static const PlugList registry = [] {
        PlugList list;
        InsertSorted(list, std::make_unique<KMXDHBoxSizer::plug>());
        InsertSorted(list, std::make_unique<KMXDHGridSizer::plug>());
        InsertSorted(list, std::make_unique<KMXDHNotebook::plug>());
        InsertSorted(list, std::make_unique<KMXDHNBPage::plug>());
        InsertSorted(list, std::make_unique<KMXDHChoice::plug>());
        InsertSorted(list, std::make_unique<KMXDHText::plug>());
        InsertSorted(list, std::make_unique<KMXDHInput::plug>());
        InsertSorted(list, std::make_unique<KMXDHDate::plug>());
        InsertSorted(list, std::make_unique<KMXDHTime::plug>());
        InsertSorted(list, std::make_unique<KMXDHCheck::plug>());
        InsertSorted(list, std::make_unique<KMXDHSpin::plug>());
        InsertSorted(list, std::make_unique<KMXDHButton::plug>());
        InsertSorted(list, std::make_unique<KMXDHOption::plug>());
        return list;
    }();
    return registry;
}

const KMXDHandler::plug* KMXDFindPlug(const char* pos)
{
    const std::string keyword(pos, KMXDTokenEnd(pos));
    // Fetched before the cache, so the registry's static is finished first and destroyed last, and
    // cached pointers do not outlive their plugs.
    const PlugList& registry = KMXDRegistry();
    NameCache& cache = TheNameCache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        const auto it = cache.map.find(keyword);
        if (it != cache.map.end())
            return it->second;
    }
    const auto at = std::lower_bound(registry.begin(), registry.end(), keyword,
        [](const std::unique_ptr<KMXDHandler::plug>& e, const std::string& k) {
            return std::string_view(e->GetKeyword(), e->GetLength()) < std::string_view(k);
        });
    // lower_bound gives the first keyword not less than the one sought, so "TEX" would stop at a
    // later one such as "TEXT"; only equality is a hit.
    if (at != registry.end() &&
        std::string_view((*at)->GetKeyword(), (*at)->GetLength()) == keyword) {
        // Only hits are cached, so unknown keywords cannot grow the map. Two threads that both
        // missed hold the same pointer, and emplace() keeps the first entry.
        std::lock_guard<std::mutex> lock(cache.mutex);
        cache.map.emplace(keyword, at->get());
        return at->get();
    }
    // A keyword longer than any registered one is shown cut, so that a hostile text cannot
    // flood the log with one line.
    const std::size_t shown = std::min(keyword.size(), KMXD_MAX_NAME);
    wxString text = KMXDFromLatin1(keyword.data(), keyword.data() + shown);
    if (shown < keyword.size())
        text += wxS("...");
    wxLogError(wxS("handler for element '%s' not found!"), text);
    return nullptr;
}

wxIMPLEMENT_DYNAMIC_CLASS(wxKMXDescMod, wxModule);

bool wxKMXDescMod::OnInit()
{
    KMXDRegistry();
    return true;
}

void wxKMXDescMod::OnExit()
{
    // The plugs belong to the registry's static and go at program end: a description parsed
    // after toolkit clean-up (a late destructor) must still find them.
}
