#include "controller/core/WTPluginConnection.h"

#include "controller/core/WTCtrlPluginThread.h"
#include "core/WTMessage.h"

namespace ovk {

WTPluginConnection::WTPluginConnection(int32_t number, int fd) : number(number), socket(fd)
{
    name << number;
}

WTPluginConnection::~WTPluginConnection()
{
    Disconnect();
}

void WTPluginConnection::SetName(const wxString& pluginName)
{
    name = pluginName;
    name << " #" << number;
}

bool WTPluginConnection::Send(const WTMessage& message)
{
    return WTSendMessage(socket, message);
}

bool WTPluginConnection::SendType(int32_t type)
{
    return WTSendMessageType(socket, type);
}

bool WTPluginConnection::StartReader(wxEvtHandler* target)
{
    if (readerThread)
        return true;
    readerThread = new WTCtrlPluginThread(*this, target);
    if (readerThread->Run() != wxTHREAD_NO_ERROR) {
        delete readerThread;
        readerThread = nullptr;
        return false;
    }
    return true;
}

void WTPluginConnection::Disconnect()
{
    socket.Shutdown();
    if (readerThread) {
        readerThread->Stop();
        delete readerThread;
        readerThread = nullptr;
    }
    socket.Close();
}

} // namespace ovk
