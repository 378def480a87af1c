/*
 * Runs the read worker on the calling thread, over a process-wide window and a temporary working
 * directory. EnterScratchDirectory must come before RunOneRead and WriteScratchFile, whose
 * relative paths would otherwise reach into the directory the process was started in.
 */
#include "tests/fuzz/FuzzSession.h"

#include "tests/fuzz/FuzzPassport.h"

#include "session/ReadSession.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

std::string g_scratch;

void RemoveScratch()
{
    std::error_code ignored;
    if (!g_scratch.empty())
        std::filesystem::remove_all(g_scratch, ignored);
}

} // namespace

CMemoryView& FuzzWindow()
{
    static CMemoryView view(CMemoryView::Record::Quiet);
    static std::once_flag once;
    std::call_once(once, [] {
        KovalenShared& shared = view.Shared();
        std::lock_guard<std::mutex> guard(shared.m_lock);
        shared.m_hContext = 1;
        shared.m_strReader = "Fuzz Reader 00";
    });
    return view;
}

void EnterScratchDirectory()
{
    if (!g_scratch.empty())
        return;
    char path[] = "/tmp/kovalen-fuzz-XXXXXX";
    if (::mkdtemp(path) == nullptr || ::chdir(path) != 0) {
        std::perror("kovalen fuzz: scratch directory");
        std::abort();
    }
    // Set only after both calls succeed; the absolute path lets RemoveScratch find the directory
    // from inside it.
    g_scratch = path;
    std::filesystem::create_directory("Logs");
    std::atexit(RemoveScratch);
}

void RunWorkerOnce(CKovalenView& view)
{
    KovalenShared& shared = view.Shared();
    {
        // Released before ReadThreadProc, which runs on this same thread: a std::mutex must not be
        // locked twice by one thread.
        std::lock_guard<std::mutex> guard(shared.m_lock);
        shared.m_hContext = 1;
        shared.m_strReader = "Fuzz Reader 00";
    }
    shared.m_nRunMode = 1;
    ReadRequest request;
    request.key = kFuzzMrzKey;
    ReadThreadProc(view, request);
}

void RunOneRead()
{
    RunWorkerOnce(FuzzWindow());
    std::error_code ignored;
    // A missing Logs only sets the error code and leaves the loop empty.
    for (const auto& entry : std::filesystem::directory_iterator("Logs", ignored))
        std::filesystem::remove(entry.path(), ignored);
}

void WriteScratchFile(const std::string& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
