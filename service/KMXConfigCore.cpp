/*
 * Keeps the services' own instrument link in step with its description: a new description drops a
 * connection still open, and destruction closes the link.
 */
#include "service/KMXConfigCore.h"

namespace ovk {

KMXConfigCore::KMXConfigCore() : m_catalogue("dist/kmxcommands.db"), m_language(kReportLanguage) {}

KMXConfigCore::~KMXConfigCore()
{
    m_link.Close();
}

int KMXConfigCore::SetDevice(const DeviceData& description)
{
    if (m_link.IsOpen())
        m_link.Close();
    device = description;
    return m_link.SetDeviceData(description);
}

int KMXConfigCore::OpenLink()
{
    return m_link.Open();
}

int KMXConfigCore::CloseLink()
{
    return m_link.Close();
}

} // namespace ovk
