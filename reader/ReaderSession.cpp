/*
 * Manages the one card connection and context kept in KovalenShared for the dialog.
 * EnumerateReaders makes the context and picks a first reader, SelectReader changes the name, and
 * ConnectCard opens a fresh connection from both, repairing a lost context on the way. The context
 * and reader name are replaced under m_lock, as the worker copies them; m_hCard is used here
 * without it. A card is disconnected before its context is released.
 */
#include "reader/ReaderSession.h"

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

#include <algorithm>
#include <mutex>

namespace {

// Size of the reader name list; longer lists are refused by the service.
constexpr DWORD kReaderListCapacity = 1024;

// Zeroing the handle makes a second call harmless and marks the session as not connected.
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
    PcscRenewContext(&shared.m_hContext);
    return shared.m_hContext;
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
    // Emptied first, so that each early return below leaves an empty list.
    view.ComboResetContent(IDC_READER_LIST);
    DisconnectCard(shared);
    const SCARDCONTEXT context = RenewContext(shared);
    if (!context)
        return;
    DWORD length = sizeof names;
    if (SCardListReaders(context, nullptr, names, &length) != SCARD_S_SUCCESS)
        return;
    for (const std::string& name : PcscReaderNames(names, std::min<DWORD>(length, sizeof names)))
        view.ComboAddString(IDC_READER_LIST, name);
    view.ComboSetCurSel(IDC_READER_LIST, 0);
    // Read back because an empty list has no entry 0 to select; the reader name then stays. The
    // name comes from the combo, whose order may differ from the service's.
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

LONG ConnectCard(CKovalenView& view)
{
    KovalenShared& shared = view.Shared();
    DisconnectCard(shared);
    // Takes a new snapshot on each call, so that the second attempt uses the context RenewContext
    // has just made.
    auto connect = [&shared](SCARDHANDLE* card) {
        const auto [context, reader] = shared.ReaderSnapshot();
        DWORD protocol = 0;
        return SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, card, &protocol);
    };
    SCARDHANDLE card = 0;
    LONG rc = connect(&card);
    // One retry at most. If the renewal fails, rc keeps the first error, which is the one logged;
    // it cannot enter the other branch, as the two groups of codes do not overlap.
    if (IsContextLost(rc) && RenewContext(shared) != 0)
        rc = connect(&card);
    else if (IsConnectionLost(rc))
        rc = connect(&card);
    if (rc != SCARD_S_SUCCESS) {
        view.AppendLog(FormatText("SCardConnect Error 0x%X\r\n", static_cast<unsigned>(rc)).c_str());
        return rc;
    }
    // Stored only on success, so after a failed connect m_hCard stays 0 from DisconnectCard.
    shared.m_hCard = card;
    return SCARD_S_SUCCESS;
}

void ReleaseReaderSession(CKovalenView& view)
{
    KovalenShared& shared = view.Shared();
    DisconnectCard(shared);
    // Taken after the disconnect, so the worker is held up only while the context is released and
    // set to 0.
    std::lock_guard<std::mutex> guard(shared.m_lock);
    PcscReleaseContext(&shared.m_hContext);
}
