#pragma once

#include "core/WTRequest.h"

#include <optional>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace ovk {

// The plug-in configuration the controller keeps in a project: a declaration and an element
// "config" with "geometry" (x, y, w, h), one "request" per requested value and whatever the
// plug-in itself adds.
namespace WTPlugConfig {

struct Geometry
{
    // -1 keeps the current coordinate (x, y) or takes the best size (w, h); so does a
    // missing attribute.
    int x = -1;
    int y = -1;
    int w = -1;
    int h = -1;
};

// Fills an empty document: the declaration and "config" with geometry and requests. Returns
// "config" (owned by the document) for the plug-in's own elements.
TiXmlElement* Write(TiXmlDocument& doc, const Geometry& geometry,
                    const std::vector<WTRequest>& requests);

struct Content
{
    const TiXmlElement* config = nullptr; // null when the document has none
    std::optional<Geometry> geometry;     // empty without "geometry"
    std::vector<WTRequest> requests;      // the "request" elements that have all attributes
};

Content Read(const TiXmlDocument& doc);

// The printed document (4-space indent, "\n").
std::string Print(const TiXmlDocument& doc);
// False (document left with its error) when the text does not parse.
bool Parse(TiXmlDocument& doc, const std::string& text);

} // namespace WTPlugConfig

} // namespace ovk
