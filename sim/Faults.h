// Fault injection shared by the reader and the card: status-word overrides,
// MAC corruption, empty reads and over-long announced lengths.
#pragma once

#include "sim/Options.h"

class CFaults {
public:
    explicit CFaults(const VOptions& options) : m_options(options) {}

    // True and the status word when a --sw rule's prefix starts the command.
    bool SwFor(const Bytes& command, std::uint16_t* sw) const;
    // Counts protected responses; true for the one --corrupt-mac names.
    bool NextProtectedResponseCorrupt();
    // True and the status word when --sw-at names this command's index.
    bool SwAt(long commandIndex, std::uint16_t* sw) const;
    bool EmptyRead() const { return m_options.emptyRead; }
    // The length a file's header must announce, or -1 to leave it alone.
    long AnnouncedLength(int fileId) const;
    SmErrorForm SmErrors() const { return m_options.smErrors; }

private:
    const VOptions& m_options;
    long m_protectedResponses = 0;
};
