#include "reader/ReaderSession.h"

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Size of the reader name list; longer lists are refused by the service.
constexpr DWORD kReaderListCapacity = 1024;

void DisconnectCard(KovalenShared& shared)
{
    if (shared.m_hCard)
        SCardDisconnect(shared.m_hCard, SCARD_EJECT_CARD);
    shared.m_hCard = 0;
}

// Replaces the context under the lock, so that the worker never copies a
// context that is being released.
SCARDCONTEXT RenewContext(KovalenShared& shared)
{
    std::lock_guard<std::mutex> guard(shared.m_lock);
    if (shared.m_hContext)
        SCardReleaseContext(shared.m_hContext);
    shared.m_hContext = 0;
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return 0;
    shared.m_hContext = context;
    return context;
}

// Adds every name of the multi-string to the list, never reading past the
// length the service reported.
void AddReaderNames(CKovalenView& view, const char* names, DWORD length)
{
    std::size_t pos = 0;
    while (pos < length && names[pos] != '\0') {
        const std::size_t size = strnlen(names + pos, length - pos);
        if (pos + size >= length)
            break;   // unterminated tail
        view.ComboAddString(IDC_READER_LIST, std::string(names + pos, size));
        pos += size + 1;
    }
}

void SetReader(KovalenShared& shared, const std::string& name)
{
    std::lock_guard<std::mutex> guard(shared.m_lock);
    shared.m_strReader = name;
}

} // namespace

void EnumerateReaders(CKovalenView& view)
{
    char names[kReaderListCapacity];
    KovalenShared& shared = view.Shared();
    view.ComboResetContent(IDC_READER_LIST);
    DisconnectCard(shared);
    const SCARDCONTEXT context = RenewContext(shared);
    if (!context)
        return;
    DWORD length = sizeof names;
    if (SCardListReaders(context, nullptr, names, &length) != SCARD_S_SUCCESS)
        return;
    AddReaderNames(view, names, std::min<DWORD>(length, sizeof names));
    view.ComboSetCurSel(IDC_READER_LIST, 0);
    if (view.ComboGetCurSel(IDC_READER_LIST) == 0)
        SetReader(shared, view.ComboGetLBText(IDC_READER_LIST, 0));
}

void SelectReader(CKovalenView& view)
{
    const int index = view.ComboGetCurSel(IDC_READER_LIST);
    if (index < 0)
        return;
    const std::string name = view.ComboGetLBText(IDC_READER_LIST, index);
    // The description came from the reader chosen before: it goes with it.
    if (name != view.Shared().ReaderSnapshot().second && !view.GetItemText(IDC_READER_DESC).empty())
        view.SetItemText(IDC_READER_DESC, "");
    SetReader(view.Shared(), name);
    view.AppendLog(name.c_str());
}

bool IsContextLost(LONG rc)
{
    switch (rc) {
    case SCARD_E_NO_SERVICE:
    case SCARD_E_SERVICE_STOPPED:
    case SCARD_E_INVALID_HANDLE:
    case SCARD_F_COMM_ERROR:   // the service went away in the middle of a call
        return true;
    default:
        return false;
    }
}

bool IsConnectionLost(LONG rc)
{
    return rc == SCARD_W_RESET_CARD || rc == SCARD_W_REMOVED_CARD;
}

LONG ConnectCard(CKovalenView& view)
{
    KovalenShared& shared = view.Shared();
    DisconnectCard(shared);
    auto connect = [&shared](SCARDHANDLE* card) {
        const auto [context, reader] = shared.ReaderSnapshot();
        DWORD protocol = 0;
        return SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, card, &protocol);
    };
    SCARDHANDLE card = 0;
    LONG rc = connect(&card);
    if (IsContextLost(rc) && RenewContext(shared) != 0)
        rc = connect(&card);
    else if (IsConnectionLost(rc))
        rc = connect(&card);
    if (rc != SCARD_S_SUCCESS) {
        view.AppendLog(FormatText("SCardConnect Error 0x%X\r\n", static_cast<unsigned>(rc)).c_str());
        return rc;
    }
    shared.m_hCard = card;
    return SCARD_S_SUCCESS;
}

void ReleaseReaderSession(CKovalenView& view)
{
    KovalenShared& shared = view.Shared();
    DisconnectCard(shared);
    std::lock_guard<std::mutex> guard(shared.m_lock);
    if (shared.m_hContext)
        SCardReleaseContext(shared.m_hContext);
    shared.m_hContext = 0;
}

LONG ReaderTransmit(SCARDHANDLE card, const unsigned char* command, DWORD commandLength,
                    unsigned char* reply, DWORD* replyLength)
{
    return SCardTransmit(card, SCARD_PCI_T1, command, commandLength, nullptr, reply, replyLength);
}
