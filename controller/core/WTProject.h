#pragma once

#include "core/WTVersion.h"
#include "instrument/io/DeviceData.h"
#include "instrument/catalogue/KMXConfigValueList.h"
#include "recording/triggers/RecordingTriggerList.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TiXmlElement;

namespace ovk {

// One open plug-in as a project keeps it: the program that ran and the configuration document
// it handed over when the project was saved.
struct WTProjectPlugin
{
    // Only stored: which program runs is decided by the plug-in scan, never by a project file.
    wxString exec;
    // The plug-in's own XML document, kept byte for byte (as ISO-8859-1).
    wxString config;
    // Load order, 0 first.
    int number = 0;

    bool operator==(const WTProjectPlugin& other) const = default;
};

// Bounds on what a project file may make the loader read: one archive member, and all members
// together. A file beyond them is refused as damaged (a hand-made or hostile archive could
// otherwise inflate to any size).
struct WTProjectLimits
{
    static constexpr std::size_t kMaxMemberBytes = 16u * 1024u * 1024u;
    static constexpr std::size_t kMaxTotalBytes = 64u * 1024u * 1024u;
    // Each one is a program the controller starts.
    static constexpr std::size_t kMaxPlugins = 256;
    static std::size_t GetMaxMemberBytes();
    static std::size_t GetMaxTotalBytes();
    // Tests: smaller bounds (0 restores the default).
    static void SetMaxMemberBytes(std::size_t bytes);
    static void SetMaxTotalBytes(std::size_t bytes);
};

// The saved working set of the controller: the instrument, its settings, the trigger program,
// the window geometry and the open plug-ins with their configurations. Stored as a ".wtp" zip
// archive holding "project.xml" and one "plugin_%d.xml" per plug-in.
//
// Save writes through a temporary file that replaces the target only when complete; Load reads
// into a fresh project and takes it over only when the whole file has been read, so a failed
// save or load leaves both the file on disk and this project as they were.
class WTProject
{
public:
    // Seconds since 1970 "now"; Save stamps the document and the archive entries with it.
    using Clock = std::function<std::int64_t()>;

    WTProject();

    // path := path; name := the file name of path without folder and extension.
    void SetPath(const wxString& path);
    const wxString& GetPath() const { return m_path; }
    const wxString& GetName() const { return m_name; }
    // The first four characters of the loaded file's "software_version"; empty for a project
    // that was never loaded.
    wxString GetVersion() const { return m_version; }

    // An empty path saves to the project's own path; false when both are empty or the file
    // cannot be written (an existing file then stays as it was). A project without a path
    // takes the given one (SetPath).
    bool Save(const wxString& path = wxString());
    // Reads the archive at path; false (and this project unchanged) on any failure.
    bool Load(const wxString& path);
    // Why the last Save or Load failed, in English, for the log; empty after success.
    const wxString& GetLastError() const { return m_error; }
    // What the last successful Load left out without failing (incomplete settings), one
    // translated line each, for the controller to warn about.
    const wxArrayString& GetLoadWarnings() const { return m_warnings; }

    void ClearPlugins() { m_plugins.clear(); }
    // Appends a plug-in with the next number (the count so far).
    void AddPlugin(const wxString& exec, const wxString& config);
    const std::vector<WTProjectPlugin>& GetPlugins() const { return m_plugins; }

    // When the document was saved, as the file's "date" and "time" give it (local time);
    // unset for a project that was never loaded.
    bool HasSavedAt() const { return m_savedAt.has_value(); }
    std::int64_t GetSavedAt() const { return m_savedAt.value_or(0); }

    bool HasDevice() const { return m_hasDevice; }
    const DeviceData& GetDevice() const { return m_device; }
    // Names the instrument (has device := true).
    void SetDevice(const DeviceData& device);
    // The project names no instrument (the description stays, unused).
    void ClearDevice() { m_hasDevice = false; }

    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    void SetGeometry(int x, int y, int width, int height);

    // Stored inverted in the file's "plugins_hidden" attribute name (1 = shown).
    bool IsPluginPanelExpanded() const { return m_pluginPanelExpanded; }
    void SetPluginPanelExpanded(bool expanded) { m_pluginPanelExpanded = expanded; }

    RecordingTriggerList& GetTriggerProgram() { return m_triggers; }
    const RecordingTriggerList& GetTriggerProgram() const { return m_triggers; }
    KMXConfigValueList& GetConfiguration() { return m_configuration; }
    const KMXConfigValueList& GetConfiguration() const { return m_configuration; }

    // The "device" element: written from this project's device; the reader sets the device
    // (and has device) and is false, changing nothing, for a missing "idn", a missing baud
    // rate or GPIB address, or an unknown interface type.
    void WriteDevice(TiXmlElement* element) const;
    bool ReadDevice(const TiXmlElement* element);
    // The "date" and "time" elements into a broken-down time (year - 1900, month 0 to 11); false
    // when an attribute is missing, not a number or out of its range (the time then unchanged).
    static bool ReadDate(const TiXmlElement* element, std::tm& time);
    static bool ReadTime(const TiXmlElement* element, std::tm& time);

    // Tests: a fixed "now" for Save (an empty clock restores the system's).
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // A member name that Load accepts for a plug-in's configuration: a plain name inside the
    // archive such as "plugin_0.xml" (letters, digits, '_' and '-', then ".xml"), so that a
    // project file cannot point the loader at another place.
    static bool IsPlainMemberName(const wxString& name);

private:
    // The document "project.xml" stamped with `now`, printed.
    std::string BuildDocument(std::int64_t now) const;
    // Reads the archive at path into this (fresh) project; false with m_error set.
    bool LoadFrom(const wxString& path);
    bool Fail(const wxString& why);
    std::int64_t Now() const;

    std::vector<WTProjectPlugin> m_plugins;
    std::optional<std::int64_t> m_savedAt;
    wxString m_path;
    wxString m_name;
    wxString m_version;
    bool m_hasDevice = false;
    DeviceData m_device;
    int m_x = 0;
    int m_y = 0;
    int m_width = 800;
    int m_height = 600;
    RecordingTriggerList m_triggers;
    KMXConfigValueList m_configuration;
    bool m_pluginPanelExpanded = false;

    Clock m_clock;
    wxString m_error;
    wxArrayString m_warnings;
};

} // namespace ovk
