/*
 * Prints the header parts common to the recording kinds as XML and parses them back, leaving the
 * rest to the virtual body methods, which work on the same head element. ReadXml stops at the
 * first missing part and leaves the reason in m_error; members are filled on the way, so after a
 * failure they may mix old and new values. ToXmlWithin prints repeatedly with a shorter m_comment
 * until the text fits.
 */
#include "core/WTRecordHeaderBase.h"

#include "core/WTVersion.h"
#include "core/WTXmlValue.h"

#include <cctype>
#include <ctime>

#include <tinyxml.h>
#include <wx/intl.h>

namespace ovk {

// The digits gather in 64 bits, so appending one to a value up to UINT32_MAX cannot wrap before
// the check: 4294967295 passes, 4294967296 is refused. " +12ab" gives 12, "-1" gives false, and
// `value` changes only on success.
bool ParseUnsigned(const char* text, uint32_t& value)
{
    if (!text)
        return false;
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text == '+')
        ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return false;
    uint64_t v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        v = v * 10 + uint64_t(*text - '0');
        if (v > UINT32_MAX)
            return false;
    }
    value = uint32_t(v);
    return true;
}

bool WTRecordHeaderBase::Fail(const wxString& why)
{
    m_error = why;
    return false;
}

void WTRecordHeaderBase::WriteBody(TiXmlElement*) const
{
}

bool WTRecordHeaderBase::ReadBody(const TiXmlElement*)
{
    return true;
}

// The column's offset inside its request picks the list element: for a request that starts at
// column 5, column 7 gives index 2.
wxString WTRecordHeaderBase::GetColumnTitle(int column) const
{
    const WTRequest request = GetRequest(column);
    const int index = column - GetColumnOf(request);
    return request.GetLabel(index);
}

std::string WTRecordHeaderBase::ToXml() const
{
    TiXmlDocument doc;
    doc.InsertEndChild(TiXmlDeclaration("1.0", "iso8859-1", ""));
    TiXmlElement head("head");

    TiXmlElement program("Wattora");
    program.SetAttribute("version", ToLatin1(GetVersionString()));
    head.InsertEndChild(program);

    TiXmlElement device("device");
    device.SetAttribute("idn", ToLatin1(m_deviceIdn));
    head.InsertEndChild(device);

    XmlAddDateTime(&head, m_date);

    TiXmlElement comment("comment");
    comment.SetAttribute("text", ToLatin1(m_comment));
    head.InsertEndChild(comment);

    // InsertEndChild stores a copy, so the body must go into the returned node; added to the local
    // `head` at this point it would not be printed.
    TiXmlNode* root = doc.InsertEndChild(head);
    WriteBody(root->ToElement());

    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    doc.Accept(&printer);
    return printer.Str();
}

bool WTRecordHeaderBase::ToXmlWithin(size_t limit, std::string& text)
{
    text = ToXml();
    if (text.size() <= limit || m_comment.empty())
        return text.size() <= limit;
    // Escapes make the printed length of a comment uneven; search the longest that fits.
    const wxString full = m_comment;
    // A comment longer than `hi` is known not to fit; one of `lo` characters is known to fit,
    // except for the untested 0.
    size_t lo = 0, hi = full.length();
    while (lo < hi) {
        // Rounded up: with lo 4 and hi 5, rounding down would try 4 again and never end.
        const size_t mid = (lo + hi + 1) / 2;
        m_comment = full.Left(mid);
        if (ToXml().size() <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    m_comment = full.Left(lo);
    // The last length tried may have been too long, so the text is printed again with the one
    // found.
    text = ToXml();
    return text.size() <= limit;
}

bool WTRecordHeaderBase::ReadXml(const std::string& text)
{
    m_error.clear();
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (doc.Error())
        // The parser's own words name its state, not the file: what matters is that the file
        // does not begin as a recording does.
        return Fail(_("the file does not begin with a recording header"));
    const TiXmlElement* head = doc.FirstChildElement("head");
    if (!head)
        return Fail(_("the header has no head element"));

    const TiXmlElement* program = head->FirstChildElement("Wattora");
    if (!program)
        return Fail(_("the header has no program element"));
    const char* version = program->Attribute("version");
    // Keeps the first four characters, "1.234" becoming "1.23"; a missing attribute gives an empty
    // version.
    m_version = FromLatin1(version ? std::string(version).substr(0, 4) : std::string());

    const TiXmlElement* device = head->FirstChildElement("device");
    if (!device)
        return Fail(_("the header has no device element"));
    m_deviceIdn = FromLatin1(device->Attribute("idn"));

    const TiXmlElement* date = head->FirstChildElement("date");
    const TiXmlElement* time = head->FirstChildElement("time");
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!XmlGetValue(date, "year", year) || !XmlGetValue(date, "month", month) ||
        !XmlGetValue(date, "day", day) || !XmlGetValue(time, "hour", hour) ||
        !XmlGetValue(time, "minute", minute) || !XmlGetValue(time, "second", second))
        return Fail(_("the header's date or time is incomplete"));
    tm bt{};
    bt.tm_year = year - 1900;
    bt.tm_mon = month;
    bt.tm_mday = day;
    bt.tm_hour = hour;
    bt.tm_min = minute;
    bt.tm_sec = second;
    // The text was written from local time with its summer-time rule; reading it back as
    // standard time would put every summer recording an hour late.
    bt.tm_isdst = -1;
    m_date = static_cast<int64_t>(mktime(&bt));

    const TiXmlElement* comment = head->FirstChildElement("comment");
    if (!comment)
        return Fail(_("the header has no comment element"));
    m_comment = FromLatin1(comment->Attribute("text"));

    return ReadBody(head);
}

} // namespace ovk
