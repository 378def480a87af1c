// Outcome of one reader command, for callers that need more than the log
// (the command line turns it into its exit status; the dialog ignores it).
#pragma once

enum ReaderResult : int {
    kReaderOk = 0,            // the command ran; its result is in the log
    kReaderFailed = 1,        // the reader refused or a field was not accepted
    kReaderNoConnection = 2,  // no context, no reader or no card to connect to
};
