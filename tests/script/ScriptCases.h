// Scripts with the log they must post and the result Run must give. Cases
// without card traffic run in the unit test as well; the end-to-end test runs
// them all on the virtual reader's CPU card answering kCardApduTable, and
// also checks the commands the card received.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The CPU card's answers (lines "COMMAND = RESPONSE").
inline const char* const kCardApduTable =
    "00A4040007A0000000031010 = 6F038401AA9000\n"
    "00B0000002 = 6A82\n";

struct ScriptCase {
    const char* name;
    std::string script;               // the file's bytes
    std::vector<std::string> log;     // posted texts, in order
    int result;
    bool usesCard;
    std::vector<std::string> sent;    // commands the card received, hex
    bool missingFile = false;         // run a path that does not exist
};

inline void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

inline const std::vector<ScriptCase>& ScriptCases()
{
    static const std::vector<ScriptCase> cases = {
        {"LowerCaseWithBlanksAndExpectation", "00 a4 04 00 07 a0 00 00 00 03 10 10 sw: 90 00\r\n",
         {"-> 00A4040007A0000000031010", "<- 6F038401AA9000"}, 0, true, {"00A4040007A0000000031010"}},
        {"StatusNotMetStopsTheRun", "00B0000002 SW:9000\r\n00A4040007A0000000031010\r\n",
         {"-> 00B0000002", "<- 6A82", "SW error, is not 9000"}, 1, true, {"00B0000002"}},
        {"NoExpectationAcceptsAnyStatusAndOnlyTheStartIsCompared",
         "00B0000002\r\n00B0000002 SW:6A82 then text\r\n",
         {"-> 00B0000002", "<- 6A82", "-> 00B0000002", "<- 6A82"}, 0, true, {"00B0000002", "00B0000002"}},
        {"BareLineFeedLineEnds", "00B0000002\n00A4040007A0000000031010\n",
         {"-> 00B0000002", "<- 6A82", "-> 00A4040007A0000000031010", "<- 6F038401AA9000"}, 0, true,
         {"00B0000002", "00A4040007A0000000031010"}},
        {"CarriageReturnOnlyLineEndsKeepEveryCharacter", "00B0000002\r00A4040007A0000000031010\r",
         {"-> 00B0000002", "<- 6A82", "-> 00A4040007A0000000031010", "<- 6F038401AA9000"}, 0, true,
         {"00B0000002", "00A4040007A0000000031010"}},
        {"CommentsAndBlankLinesBetweenCommands",
         "   // three blanks\r\n \t \r\n00B0000002\r\n\r\n// done\r\n",
         {"   // three blanks", "-> 00B0000002", "<- 6A82", "// done"}, 0, true, {"00B0000002"}},

        {"ExpectationAlone", "SW:9000\r\n", {"-> "}, 1, false, {}},
        {"ResetLineIsNoStatement", "_Reset\r\n00B0000002\r\n", {"-> _RESET"}, 1, false, {}},
        {"RecvLineIsNoStatement", "Recv: 90 00\r\n", {"-> RECV:9000"}, 1, false, {}},
        {"CommentAfterCommand", "00A4040007A0000000031010 // select\r\n",
         {"-> 00A4040007A0000000031010//SELECT"}, 1, false, {}},
        {"OddDigitCount", "00A4040\r\n", {"-> 00A4040"}, 1, false, {}},
        {"CommandLongerThanBuffer", std::string(2050, '0') + "\r\n", {"-> " + std::string(2050, '0')}, 1, false, {}},
        {"StatementNamesAreCaseSensitive", "_in_auth(0102030405060708)\r\n",
         {"-> _IN_AUTH(0102030405060708)"}, 1, false, {}},
        {"InternalAuthenticateSevenBytes", "_In_auth(01 02 03 04 05 06 07)\r\n", {}, 2, false, {}},
        {"InternalAuthenticateNineBytes", "_In_auth(010203040506070809)\r\n", {}, 2, false, {}},
        {"CommentWithLeadingBlanks", "   // three blanks\r\n", {"   // three blanks"}, 0, false, {}},
        {"BlankAndTabLinesOnly", " \t \r\n\t\r\n", {}, 0, false, {}},
        {"EmptyFile", "", {}, 0, false, {}},
        {"CarriageReturnOnlyComments", "// a\r// b\r_Reset\r// c", {"// a", "// b", "-> _RESET"}, 1, false, {}},
        {"Gb18030Comment", "// \xB2\xE2\xCA\xD4\xBD\xC5\xB1\xBE\r\n", {"// 测试脚本"}, 0, false, {}},
        {"MissingFile", "", {"文件打开失败，重新选择脚本文件。"}, 0x1100, false, {}, true},
    };
    return cases;
}
