#include "controller/core/WTProject.h"

#include <wx/filename.h>
#include <wx/intl.h>

namespace ovk {

WTProject::WTProject() : m_name(_("no project")) {}

void WTProject::SetPath(const wxString& path)
{
    m_path = path;
    m_name = wxFileName(path).GetName();
}

bool WTProject::Save(const wxString&)
{
    return Fail("not written yet");
}

bool WTProject::Load(const wxString&)
{
    return Fail("not written yet");
}

void WTProject::AddPlugin(const wxString& exec, const wxString& config)
{
    m_plugins.push_back({exec, config, int(m_plugins.size())});
}

void WTProject::SetDevice(const DeviceData& device)
{
    m_device = device;
    m_hasDevice = true;
}

void WTProject::SetGeometry(int x, int y, int width, int height)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
}

void WTProject::WriteDevice(TiXmlElement*) const {}
bool WTProject::ReadDevice(const TiXmlElement*) { return false; }
bool WTProject::ReadDate(const TiXmlElement*, std::tm&) { return false; }
bool WTProject::ReadTime(const TiXmlElement*, std::tm&) { return false; }
bool WTProject::IsPlainMemberName(const wxString&) { return false; }

bool WTProject::Fail(const wxString& why)
{
    m_error = why;
    return false;
}

} // namespace ovk
