#include "plugin/framework/WTPlugConfig.h"

#include <tinyxml.h>

namespace ovk::WTPlugConfig {

TiXmlElement* Write(TiXmlDocument& doc, const Geometry& geometry,
                    const std::vector<WTRequest>& requests)
{
    doc.InsertEndChild(TiXmlDeclaration("1.0", "iso8859-1", ""));
    TiXmlElement config("config");
    TiXmlElement g("geometry");
    g.SetAttribute("x", geometry.x);
    g.SetAttribute("y", geometry.y);
    g.SetAttribute("w", geometry.w);
    g.SetAttribute("h", geometry.h);
    config.InsertEndChild(g);
    for (const WTRequest& r : requests) {
        TiXmlElement e("request");
        r.WriteXml(&e);
        config.InsertEndChild(e);
    }
    TiXmlNode* node = doc.InsertEndChild(config);
    return node ? node->ToElement() : nullptr;
}

Content Read(const TiXmlDocument& doc)
{
    Content content;
    content.config = doc.FirstChildElement("config");
    if (!content.config)
        return content;
    if (const TiXmlElement* g = content.config->FirstChildElement("geometry")) {
        Geometry geometry;
        g->QueryIntAttribute("x", &geometry.x);
        g->QueryIntAttribute("y", &geometry.y);
        g->QueryIntAttribute("w", &geometry.w);
        g->QueryIntAttribute("h", &geometry.h);
        content.geometry = geometry;
    }
    for (const TiXmlElement* e = content.config->FirstChildElement("request"); e;
         e = e->NextSiblingElement("request")) {
        WTRequest r;
        if (r.ReadXml(e) && r.HasValidRange())
            content.requests.push_back(r);
    }
    return content;
}

std::string Print(const TiXmlDocument& doc)
{
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    doc.Accept(&printer);
    return printer.Str();
}

bool Parse(TiXmlDocument& doc, const std::string& text)
{
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    return !doc.Error();
}

} // namespace ovk::WTPlugConfig
