/*
 * Keeps a controller project in memory and moves it to and from a zip archive that holds
 * "project.xml" and one configuration member per plug-in. Save builds the document and the whole
 * archive in memory, then passes the bytes to WTSafeOutputFile. Load fills a separate WTProject
 * through LoadFrom and takes it over only when everything was read, so a failed load leaves the
 * present project as it was except for its error text. All members read in one load draw on a
 * shared byte budget. The writing and reading halves must agree on element names, attribute names
 * and Latin-1 text.
 */
#include "controller/core/WTProject.h"

#include "core/WTSafeOutputFile.h"
#include "core/WTXmlValue.h"

#include <tinyxml.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

namespace ovk {

namespace {

// Zero means that no override is set and the built-in bound applies. Atomic, so the bounds can be
// set and read from different threads.
std::atomic<std::size_t> g_maxMemberBytes{0};
std::atomic<std::size_t> g_maxTotalBytes{0};

const char* const kProjectMember = "project.xml";

// Reads one archive member whole. `budget` is what all members of the file may still take;
// a member beyond it or beyond the member bound is refused, however large its header says
// it is (decompression stops at the bound). A member that ends early or fails its checksum
// is a read error.
//
// The archive is read with the zip stream itself rather than through the toolkit's
// "<path>#zip:<member>" locations: that syntax splits a path at ':' and '#', so a project
// saved under such a name could not be opened again.
bool ReadMember(const wxString& path, const wxString& member, std::string& out,
                std::size_t& budget, wxString& why)
{
    // Bytes of the name as the saving side created it (WTSafeOutputFile takes UTF-8).
    std::FILE* fp = std::fopen(path.utf8_string().c_str(), "rb");
    if (!fp) {
        why = wxString::Format("\"%s\" cannot be opened", path);
        return false;
    }
    // The stream takes over fp and closes it on every return below.
    wxFFileInputStream file(fp);
    wxZipInputStream zip(file);
    std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
    while (entry && entry->GetInternalName() != member)
        entry.reset(zip.GetNextEntry());
    if (!entry) {
        why = wxString::Format("\"%s\" is no project archive holding the member \"%s\"", path, member);
        return false;
    }
    // The tighter of the two bounds holds. With the budget used up the limit is 0, and only an
    // empty member still passes.
    const std::size_t limit = std::min(WTProjectLimits::GetMaxMemberBytes(), budget);
    out.clear();
    char buffer[16384];
    for (;;) {
        zip.Read(buffer, sizeof buffer);
        const std::size_t n = zip.LastRead();
        // out.size() never exceeds limit here, so the subtraction cannot wrap. With a limit of
        // 20000 and one full buffer of 16384 stored, the next read may bring at most 3616 bytes.
        // The test comes before the append, so out never grows past the limit.
        if (n > limit - out.size()) {
            why = wxString::Format("the member \"%s\" is larger than %zu bytes", member, limit);
            return false;
        }
        out.append(buffer, n);
        if (zip.GetLastError() != wxSTREAM_NO_ERROR || n == 0)
            break;
    }
    // Only a clean end of the member counts as success; a stop for another reason is reported as
    // damage.
    if (zip.GetLastError() != wxSTREAM_EOF) {
        why = wxString::Format("the member \"%s\" is damaged", member);
        return false;
    }
    // Charged with the size really read and only on success, so the next member of the same load
    // sees what is left.
    budget -= out.size();
    return true;
}

// Integer attributes of the "date" and "time" elements, each within its range.
struct Field
{
    const char* name;
    int low;
    int high;
};

// Stops at the first attribute that is missing or out of range. The values before it are already
// written by then, so callers use the array only after true.
bool ReadFields(const TiXmlElement* element, const Field (&fields)[3], int (&values)[3])
{
    if (!element)
        return false;
    for (int i = 0; i < 3; ++i) {
        int32_t v = 0;
        if (!XmlGetValue(element, fields[i].name, v) || v < fields[i].low || v > fields[i].high)
            return false;
        values[i] = v;
    }
    return true;
}

// Leaves value untouched when the attribute is missing or unreadable, so the caller's present
// value serves as the default.
void ReadInt(const TiXmlElement* element, const char* name, int& value)
{
    int32_t v = 0;
    if (XmlGetValue(element, name, v))
        value = v;
}

} // namespace

std::size_t WTProjectLimits::GetMaxMemberBytes()
{
    // Loaded once into a local, so the test and the returned value agree even if another thread
    // sets the bound in between.
    const std::size_t v = g_maxMemberBytes.load();
    return v ? v : kMaxMemberBytes;
}

std::size_t WTProjectLimits::GetMaxTotalBytes()
{
    const std::size_t v = g_maxTotalBytes.load();
    return v ? v : kMaxTotalBytes;
}

void WTProjectLimits::SetMaxMemberBytes(std::size_t bytes)
{
    // Setting 0 brings the built-in bound back.
    g_maxMemberBytes = bytes;
}

void WTProjectLimits::SetMaxTotalBytes(std::size_t bytes)
{
    g_maxTotalBytes = bytes;
}

WTProject::WTProject() : m_name(_("no project")) {}

void WTProject::SetPath(const wxString& path)
{
    m_path = path;
    // The name is the file name without directory and last extension: "/data/motor.test.prj" gives
    // "motor.test".
    m_name = wxFileName(path).GetName();
}

void WTProject::AddPlugin(const wxString& exec, const wxString& config)
{
    // The third value is the plug-in's position at the time it is added: 0 for the first, 1 for
    // the second.
    m_plugins.push_back({exec, config, int(m_plugins.size())});
}

void WTProject::SetDevice(const DeviceData& device)
{
    m_device = device;
    // This flag, not the content of m_device, decides whether BuildDocument writes a "device"
    // element.
    m_hasDevice = true;
}

void WTProject::SetGeometry(int x, int y, int width, int height)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
}

std::int64_t WTProject::Now() const
{
    // An injected clock takes precedence over the system's, which makes the saved date and time
    // repeatable.
    return m_clock ? m_clock() : static_cast<std::int64_t>(std::time(nullptr));
}

bool WTProject::Fail(const wxString& why)
{
    // Returns false so that callers can record the reason and leave in one statement.
    m_error = why;
    return false;
}

// ---- saving ----

void WTProject::WriteDevice(TiXmlElement* element) const
{
    const int type = m_device.GetInterfaceType();
    // One parameter serves two purposes: the primary address on GPIB, the baud rate on a serial
    // line. Other interfaces are written without it. ReadDevice needs the matching attribute back
    // for these types; the fixed values written beside it are not read there.
    const int number = static_cast<int>(m_device.GetParameter());
    element->SetAttribute("idn", ToLatin1(m_device.GetIdnString()));
    element->SetAttribute("type", type);
    element->SetAttribute("port", ToLatin1(m_device.GetPort()));
    if (type == KMX_IF_GPIB || type == KMX_IF_GPIB_BUFFERED) {
        element->SetAttribute("primary_address", number);
        element->SetAttribute("timeout", 5);
    } else if (type == KMX_IF_SERIAL) {
        element->SetAttribute("baud", number);
        element->SetAttribute("parity", 0);
        element->SetAttribute("rtscts", 0);
        element->SetAttribute("stopbits", 1);
        element->SetAttribute("wordlen", 8);
        element->SetAttribute("xonxoff", 0);
    }
}

std::string WTProject::BuildDocument(std::int64_t now) const
{
    TiXmlDocument doc;
    doc.InsertEndChild(TiXmlDeclaration("1.0", "iso8859-1", ""));
    TiXmlElement root("project");
    root.SetAttribute("name", ToLatin1(m_name));
    root.SetAttribute("software_version", ToLatin1(GetVersionString()));

    TiXmlElement gui("controllergui");
    gui.SetAttribute("xpos", m_x);
    gui.SetAttribute("ypos", m_y);
    gui.SetAttribute("width", m_width);
    gui.SetAttribute("height", m_height);
    // Holds 1 while m_pluginPanelExpanded is true, and LoadFrom turns a nonzero value back into
    // true. Both sides must change together.
    gui.SetAttribute("plugins_hidden", m_pluginPanelExpanded ? 1 : 0);
    root.InsertEndChild(gui);

    XmlAddDateTime(&root, now);

    // The element is optional when loading, but one that is present must be complete, so it is
    // written only for a device that was set.
    if (m_hasDevice) {
        TiXmlElement device("device");
        WriteDevice(&device);
        root.InsertEndChild(device);
    }
    TiXmlElement triggers("recordingtriggerlist");
    m_triggers.WriteXml(&triggers);
    root.InsertEndChild(triggers);
    TiXmlElement configuration("KMXConfiguration");
    m_configuration.WriteXml(&configuration);
    root.InsertEndChild(configuration);
    for (std::size_t i = 0; i < m_plugins.size(); ++i) {
        TiXmlElement plugin("plugin");
        // The member name comes from the position in the list. Save builds the same name for the
        // configuration it stores, and loading finds the configuration through this attribute.
        plugin.SetAttribute("file", wxString::Format("plugin_%d.xml", int(i)).ToStdString());
        plugin.SetAttribute("exec", ToLatin1(m_plugins[i].exec));
        root.InsertEndChild(plugin);
    }
    doc.InsertEndChild(root);

    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str();
}

bool WTProject::Save(const wxString& path)
{
    m_error.clear();
    // An empty argument means saving to the file the project already has.
    const wxString target = path.empty() ? m_path : path;
    if (target.empty())
        return Fail("the project has no file name");
    // The document carries the name the project has once it lives in that file.
    const wxString oldPath = m_path, oldName = m_name;
    // Only a project without a path adopts the target. One that has a path keeps it and its name,
    // even when it is written somewhere else.
    if (m_path.empty())
        SetPath(target);
    // Each failure after this point must leave through here, or a project that was never written
    // would keep the path and name adopted above.
    const auto restore = [&](const wxString& why) {
        m_path = oldPath;
        m_name = oldName;
        return Fail(why);
    };

    const std::int64_t now = Now();
    // The same moment goes into the document and, as the time stamp, into each archive member.
    const std::string document = BuildDocument(now);
    wxMemoryOutputStream memory;
    bool written = true;
    {
        // The inner block ends the zip stream before the memory behind it is copied out.
        wxZipOutputStream zip(memory);
        const wxDateTime stamp(static_cast<time_t>(now));
        const auto put = [&](const wxString& name, const std::string& bytes) {
            // PutNextEntry takes ownership of the entry, so it is not deleted here.
            return zip.PutNextEntry(new wxZipEntry(name, stamp)) &&
                   zip.Write(bytes.data(), bytes.size()).IsOk();
        };
        written = put(kProjectMember, document);
        for (std::size_t i = 0; written && i < m_plugins.size(); ++i)
            written = put(wxString::Format("plugin_%d.xml", int(i)), ToLatin1(m_plugins[i].config));
        // Close stands first so that it runs even after a failed member; it also writes the
        // archive's directory, so its result counts too.
        written = zip.Close() && written;
    }
    const std::size_t size = memory.GetSize();
    std::string bytes(size, '\0');
    if (!written || (size && memory.CopyTo(bytes.data(), size) != size))
        return restore("the project archive could not be built");

    WTSafeOutputFile out;
    // The target is touched only now, with the complete archive at hand. The chain stops at the
    // first step that fails, and Commit is reached only after a full write.
    if (!out.Open(target.utf8_string()) || !out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
        // The reason is copied before Discard, so it does not depend on what Discard leaves in the
        // object.
        const wxString why = wxString::FromUTF8(out.GetError());
        out.Discard();
        return restore(why);
    }
    return true;
}

// ---- loading ----

bool WTProject::IsPlainMemberName(const wxString& name)
{
    static const wxString suffix = ".xml";
    // The suffix alone is no name, and 64 characters including the suffix is the longest accepted.
    if (name.length() <= suffix.length() || name.length() > 64 || !name.EndsWith(suffix))
        return false;
    // Checks the part before the suffix only. For "plugin_0.xml" these are the 8 characters
    // "plugin_0". A dot or slash there is refused, so neither "a.b.xml" nor "../a.xml" passes.
    for (std::size_t i = 0; i + suffix.length() < name.length(); ++i) {
        const wxUniChar c = name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

bool WTProject::ReadDate(const TiXmlElement* element, std::tm& time)
{
    // Months count from 0 as in std::tm, so 11 is December. The day is not checked against the
    // month: 31 with month 1 of 2023 passes, and mktime in LoadFrom turns it into 3 March.
    static const Field fields[3] = {{"year", 1900, 9999}, {"month", 0, 11}, {"day", 1, 31}};
    int v[3];
    if (!ReadFields(element, fields, v))
        return false;
    // The file holds the full year while std::tm counts from 1900: 2024 becomes 124.
    time.tm_year = v[0] - 1900;
    time.tm_mon = v[1];
    time.tm_mday = v[2];
    return true;
}

bool WTProject::ReadTime(const TiXmlElement* element, std::tm& time)
{
    // 60: a leap second, as a broken-down time allows.
    static const Field fields[3] = {{"hour", 0, 23}, {"minute", 0, 59}, {"second", 0, 60}};
    int v[3];
    if (!ReadFields(element, fields, v))
        return false;
    time.tm_hour = v[0];
    time.tm_min = v[1];
    time.tm_sec = v[2];
    return true;
}

bool WTProject::ReadDevice(const TiXmlElement* element)
{
    const char* idn = element ? element->Attribute("idn") : nullptr;
    if (!idn)
        return false;
    // Filled as a local and stored at the end, so a refused element leaves m_device and
    // m_hasDevice as they were.
    DeviceData device(FromLatin1(idn));
    const wxString port = FromLatin1(element->Attribute("port"));
    int32_t type = KMX_IF_NONE;
    XmlGetValue(element, "type", type);
    int32_t number = -1;
    switch (type) {
    case KMX_IF_SERIAL:
        if (!XmlGetValue(element, "baud", number))
            return false;
        break;
    case KMX_IF_GPIB:
    case KMX_IF_GPIB_BUFFERED:
        if (!XmlGetValue(element, "primary_address", number))
            return false;
        break;
    case KMX_IF_EXTERNAL:
        // Written with the port only; a project saved on such a connection opens again and
        // the connection then looks for a matching instrument.
        break;
    default:
        // An interface type without a case makes the whole load fail, so a newly supported type
        // needs a case here as well as in WriteDevice.
        return false;
    }
    device.SetInterface(type, port, number);
    m_device = device;
    m_hasDevice = true;
    return true;
}

bool WTProject::Load(const wxString& path)
{
    // A fresh object starts from the defaults, so optional parts missing in the file do not keep
    // values of the project loaded before.
    WTProject loaded;
    if (!loaded.LoadFrom(path))
        return Fail(loaded.m_error);
    // The assignment below replaces every member, so the injected clock has to be carried over
    // first.
    loaded.m_clock = m_clock;
    *this = loaded;
    return true;
}

bool WTProject::LoadFrom(const wxString& path)
{
    if (path.empty())
        return Fail("no file name was given");
    // The reasons go to the caller's one message; the zip stream's own error lines would
    // reach the user as boxes of their own.
    wxLogNull quiet;
    // Shared by "project.xml" and all plug-in configurations: each ReadMember call takes its size
    // off, so many members within their own bound can still exceed the total.
    std::size_t budget = WTProjectLimits::GetMaxTotalBytes();
    std::string text;
    wxString why;
    if (!ReadMember(path, kProjectMember, text, budget, why))
        return Fail(why);

    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (doc.Error())
        return Fail(wxString::Format("\"project.xml\" does not parse: %s", doc.ErrorDesc()));
    const TiXmlElement* root = doc.RootElement();
    if (!root || std::string(root->Value()) != "project")
        return Fail("\"project.xml\" has no \"project\" element");

    const char* name = root->Attribute("name");
    // A document without a name falls back to the file name, as SetPath would give it.
    m_name = name ? FromLatin1(name) : wxFileName(path).GetName();
    const char* version = root->Attribute("software_version");
    // Only the first four characters are kept: "2.10.3" becomes "2.10".
    m_version = FromLatin1(version ? std::string(version).substr(0, 4) : std::string());

    const TiXmlElement* gui = root->FirstChildElement("controllergui");
    if (!gui)
        return Fail("the project has no \"controllergui\" element");
    ReadInt(gui, "xpos", m_x);
    ReadInt(gui, "ypos", m_y);
    ReadInt(gui, "width", m_width);
    ReadInt(gui, "height", m_height);
    int hidden = 0;
    ReadInt(gui, "plugins_hidden", hidden);
    m_pluginPanelExpanded = hidden != 0;

    // The fields start at zero; ReadDate and ReadTime each fill three of them, and both must
    // succeed before mktime combines them.
    std::tm saved{};
    if (!ReadDate(root->FirstChildElement("date"), saved))
        return Fail("the project's \"date\" element is missing or incomplete");
    if (!ReadTime(root->FirstChildElement("time"), saved))
        return Fail("the project's \"time\" element is missing or incomplete");
    // Written from local time with its summer-time rule: let the library find which applies.
    saved.tm_isdst = -1;
    m_savedAt = static_cast<std::int64_t>(std::mktime(&saved));

    if (const TiXmlElement* device = root->FirstChildElement("device"))
        if (!ReadDevice(device))
            return Fail("the project's \"device\" element is incomplete or names an unknown interface");

    const TiXmlElement* triggers = root->FirstChildElement("recordingtriggerlist");
    if (!triggers)
        return Fail("the project has no \"recordingtriggerlist\" element");
    if (!m_triggers.ReadXml(triggers))
        return Fail("the project's recording triggers cannot be read");

    // Optional, unlike the triggers above. Its result is not tested; problems can only show up in
    // m_warnings, and the load goes on.
    if (const TiXmlElement* configuration = root->FirstChildElement("KMXConfiguration"))
        m_configuration.ReadXml(configuration, &m_warnings);

    ClearPlugins();
    for (const TiXmlElement* e = root->FirstChildElement("plugin"); e; e = e->NextSiblingElement("plugin")) {
        const char* file = e->Attribute("file");
        const char* exec = e->Attribute("exec");
        if (!file || !exec)
            return Fail(wxString::Format("plug-in %zu of the project has no \"file\" or \"exec\"", m_plugins.size()));
        const wxString member = FromLatin1(file);
        // Checked before the name is used to search the archive. The names Save creates, such as
        // "plugin_0.xml", pass.
        if (!IsPlainMemberName(member))
            return Fail(wxString::Format("plug-in %zu of the project names the member \"%s\", which is no plain member name",
                                         m_plugins.size(), member));
        // Tested before the member is read, so an entry beyond the bound costs no decompression.
        if (m_plugins.size() >= WTProjectLimits::kMaxPlugins)
            return Fail(wxString::Format("the project names more than %zu plug-ins", WTProjectLimits::kMaxPlugins));
        std::string config;
        if (!ReadMember(path, member, config, budget, why))
            return Fail(why);
        AddPlugin(FromLatin1(exec), FromLatin1(config));
    }
    // Assigned directly because SetPath would replace the name read from the document with the
    // file's name.
    m_path = path;
    m_error.clear();
    return true;
}

} // namespace ovk
