/*
 * Turns raw bytes into a text, parses it as a description and walks the resulting tree from its
 * top element downwards, aborting at the first broken invariant. A failed parse must leave no top
 * element, while a successful one may still give none, and then nothing is walked. The walk
 * carries the document along because it looks up each nonzero ID in the document's map.
 */
#include "dialogdesc/fuzz/KMXDFuzzInput.h"

#include "dialogdesc/KMXDDocument.h"
#include "dialogdesc/KMXDElements.h"

#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void Walk(const KMXDDocument& doc, const KMXDHandler& element, int depth)
{
    Require(element.GetDepth() == depth && depth <= KMXD_MAX_DEPTH);
    Require(element.GetId() >= 0 && element.GetId() <= KMXD_MAX_ID);
    if (element.GetId() != 0)
        Require(doc.FindHandler(element.GetId()) == &element);
    // The casts below are unchecked, so the kind has to decide first: an option leaves before the
    // cast to a sizable, and a kind numbered above KMXD_CHOICE leaves before the cast to a
    // container.
    if (element.kind() == KMXD_OPTION)
        return;
    const auto& sizable = static_cast<const KMXDHSizable&>(element);
    Require(sizable.GetW() >= 0 && sizable.GetH() >= 0 && sizable.GetBorder() >= 0);
    if (element.kind() > KMXD_CHOICE)
        return;
    const auto& container = static_cast<const KMXDHContainer&>(element);
    Require(container.GetChildCount() == container.GetChildrenCount());
    for (std::size_t i = 0; i < container.GetChildCount(); ++i) {
        Require(container.GetChild(i)->GetParent() == &element);
        Walk(doc, *container.GetChild(i), depth + 1);
    }
    if (element.kind() == KMXD_NOTEBOOK) {
        const auto& nb = static_cast<const KMXDHNotebook&>(element);
        Require(nb.GetActive() >= 0 &&
                static_cast<std::size_t>(nb.GetActive()) < nb.GetChildCount());
    }
    if (element.kind() == KMXD_CHOICE) {
        const auto& choice = static_cast<const KMXDHChoice&>(element);
        Require(choice.GetActive() == -1 || choice.GetOption(choice.GetActive()) != nullptr);
    }
}

} // namespace

void KMXDFuzzInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KMXDDocument doc;
    const bool ok = doc.Parse(text);
    if (!ok) {
        Require(doc.GetTopElement() == nullptr);
        return;
    }
    if (doc.GetTopElement())
        Walk(doc, *doc.GetTopElement(), 0);
}
