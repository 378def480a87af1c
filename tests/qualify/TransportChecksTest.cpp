// The transport checks against the virtual reader's test card with faults
// laid on its answers, where no reader could be made to give them: each
// fault fails the check it belongs to, with a reason that names the length
// and the byte; refusals of extended lengths are a capability, not a fault.
#include "qualify/TransportChecks.h"

#include "qualify/TestCardApplet.h"
#include "sim/PcscTestCard.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

// The card behind the link: the applet as the virtual reader plays it,
// each answer passed through a fault of the test's choosing.
class CFaultyCard final : public CCardLink {
public:
    using Fault = std::function<void(const ByteString& command, CardExchange* exchange)>;

    // Powers the card on so that the first Transmit already finds it ready. Without a fault the
    // applet's answers pass through unchanged.
    explicit CFaultyCard(PcscTestConfig config = {}, Fault fault = nullptr) : m_card(config), m_fault(std::move(fault))
    {
        m_card.PowerOn();
    }

    // The applet handles the command first and the fault sees the finished exchange afterwards, so
    // a fault can spoil the answer or the return code while the applet's own state stays that of a
    // good exchange.
    CardExchange Transmit(const ByteString& command) override
    {
        ++m_commands;
        CardExchange exchange;
        // Once the card is gone the applet no longer sees commands and the fault is not called.
        if (m_gone) {
            exchange.rc = SCARD_W_REMOVED_CARD;
            return exchange;
        }
        const Bytes answer = m_card.Process(Bytes(command.begin(), command.end()));
        exchange.answer.assign(answer.begin(), answer.end());
        // A made-up time that depends only on the byte counts, so runs repeat exactly: 5 bytes out
        // and 258 back give 0.1 + 0.263 = 0.363 ms.
        exchange.ms = 0.1 + 0.001 * static_cast<double>(command.size() + answer.size());
        if (m_fault)
            m_fault(command, &exchange);
        // A removal reported by the fault is remembered, so one such answer is enough to keep the
        // card out for the rest of the test.
        if (exchange.rc == SCARD_W_REMOVED_CARD)
            m_gone = true;
        return exchange;
    }
    // Fails for good after a removal. Otherwise the card is powered on afresh, whatever way of
    // reconnecting is asked for.
    bool Reconnect(int) override
    {
        ++m_reconnects;
        if (m_gone)
            return false;
        m_card.PowerOn();
        return true;
    }

    int m_commands = 0;
    int m_reconnects = 0;

private:
    CPcscTestCard m_card;
    Fault m_fault;
    // Set by Transmit and never cleared: a pulled card does not come back within a test.
    bool m_gone = false;
};

// The size test matters for the faults that remember the previous command, which is still empty
// when the first one arrives.
bool Is(const ByteString& command, unsigned char ins) { return command.size() >= 2 && command[1] == ins; }
// P1 is the high byte: P1 01, P2 00 gives 256. The length is not checked here, so call it only for
// commands that have their four header bytes, after Is has matched the instruction.
std::size_t P1P2(const ByteString& c) { return std::size_t(c[2]) << 8 | c[3]; }

// Small settings that keep the runs short. The fault rows depend on them: lengths 4096 and 8192
// are reached as multiples of the step, and counter 0 is the first waiting time tried.
TransportOptions Quick()
{
    TransportOptions options;
    options.extendedStep = 4096;
    options.extendedMax = 9000;
    options.waitingCounters = {0, 3};
    return options;
}

// Runs the whole set of checks once over the link and returns the results by id. A nonzero
// interrupts value makes the run start with the stop flag already set.
std::map<std::string, CheckResult> RunChecks(CCardLink& link, TransportOptions options = Quick(), int interrupts = 0)
{
    std::atomic<int> stop{interrupts};
    CTransportChecks checks(link, options, stop);
    QualifyResult result;
    checks.Run(&result);
    std::map<std::string, CheckResult> byId;
    for (const CheckResult& check : result.checks)
        byId[check.id] = check;
    // A check that is left out lowers the count, and so does an id used twice, because the later
    // result replaces the earlier one in the map.
    EXPECT_EQ(byId.size(), 8u);
    return byId;
}

// The baseline for the fault rows: with no fault laid on the answers nothing may fail, so a
// failure there comes from the fault itself.
TEST(TransportChecks, ARightCardPassesEveryCheck)
{
    CFaultyCard card;
    for (const auto& [id, check] : RunChecks(card))
        EXPECT_EQ(check.status, CheckStatus::Passed) << id << ": " << check.reason;
}

TEST(TransportChecks, TheOlderAppletIsSelectedWhenTheCurrentOneIsAbsent)
{
    PcscTestConfig older;
    older.appletVersion = 1;
    CFaultyCard card(older);
    const auto checks = RunChecks(card);
    EXPECT_EQ(checks.at("transport.select").status, CheckStatus::Passed);
    // The detail has to tell which applet answered, since the status alone is the same for both.
    EXPECT_NE(checks.at("transport.select").detail.find("B301"), std::string::npos);
    EXPECT_EQ(checks.at("transport.case4").status, CheckStatus::Passed);
}

// One fault, the id of the one check it must fail, and a piece of text that this check's reason
// must contain.
struct FaultCase {
    const char* name;
    CFaultyCard::Fault fault;
    const char* failedCheck;
    const char* reason;
};

// The expected bytes follow one pattern, data byte i holding i mod 256: byte 40 is 28, byte 253 is
// FD, and byte 5000 (1388 in hex) is 88. Each row strikes at a single length or instruction, so
// the reason can be checked to the number.
const FaultCase kFaults[] = {
    {"a wrong byte in one case-2 answer",
     [](const ByteString& c, CardExchange* e) {
         // Flipping the lowest bit turns 28 into 29 and leaves the length and the status word as
         // they were.
         if (Is(c, 0x20) && P1P2(c) == 117)
             e->answer[40] ^= 0x01;
     },
     "transport.case2", "length 117: byte 40 is 29, expected 28"},
    {"a case-2 answer one byte short",
     [](const ByteString& c, CardExchange* e) {
         // Dropping the first byte also shifts the rest, yet the reason must give the count, 255
         // for 256, and not the first byte that differs.
         if (Is(c, 0x20) && P1P2(c) == 256)
             e->answer.erase(e->answer.begin());
     },
     "transport.case2", "length 256: 255 data bytes, expected 256"},
    {"a wrong last Le",
     [last = std::make_shared<ByteString>()](const ByteString& c, CardExchange* e) {
         // The previous command tells which length the 00 56 asks about. Clearing the high byte
         // turns 0100 into 0000, so 256 reads as 0. The shared pointer lets the lambda write to
         // its capture and keeps copies of the fault on the same memory.
         if (Is(c, 0x56) && Is(*last, 0x20) && P1P2(*last) == 256)
             e->answer[0] = 0x00;
         *last = c;
     },
     "transport.case2", "00 56 (the last Le): answered 0 (0000), expected 256"},
    {"a wrong status word to case 3",
     [](const ByteString& c, CardExchange* e) {
         // Byte 4 is Lc, so only the command with 200 data bytes gets the error, in place of its
         // whole answer.
         if (Is(c, 0x30) && c[4] == 200)
             e->answer = {0x6F, 0x00};
     },
     "transport.case3", "length 200: SW 6F00, expected 9000"},
    {"data received lost on the way to the card",
     [last = std::make_shared<ByteString>()](const ByteString& c, CardExchange* e) {
         // The length is picked out by the value at index 255 of the answer. With 254 bytes sent,
         // index 253 is the last of them, so the fault shows that the comparison runs to the very
         // end.
         if (Is(c, 0x51) && Is(*last, 0x30) && e->answer[255] == 254)
             e->answer[253] = 0x00;
         *last = c;
     },
     "transport.case3", "length 254: 00 51 (the data received): byte 253 is 00, expected FD"},
    {"case 4 answer with the wrong length",
     [](const ByteString& c, CardExchange* e) {
         // One byte more in front makes 65 data bytes out of 64, while the status word stays at
         // the end.
         if (Is(c, 0x40) && P1P2(c) == 64)
             e->answer.insert(e->answer.begin(), 0x00);
     },
     "transport.case4", "64 in, 64 out: 65 data bytes, expected 64"},
    {"a wrong byte deep in an extended answer",
     [](const ByteString& c, CardExchange* e) {
         if (Is(c, 0xB0) && P1P2(c) == 8192)
             e->answer[5000] = 0xEE;
     },
     "transport.case2-extended", "length 8192: byte 5000 is EE, expected 88"},
    {"an extended length received wrongly",
     [](const ByteString& c, CardExchange* e) {
         // The first two bytes are the length, high byte first: 10 00 is 4096, and 10 01 reads as
         // 4097.
         if (Is(c, 0x54) && e->answer[0] == 0x10 && e->answer[1] == 0x00)
             e->answer[1] = 0x01;
     },
     "transport.case3-extended", "length 4096: 00 54 (the length received): answered 4097"},
    {"a late answer that never comes right",
     [](const ByteString& c, CardExchange* e) {
         // Every command with this instruction times out, not just the first, so trying again
         // brings no good answer.
         if (Is(c, 0x11))
             e->rc = SCARD_E_TIMEOUT;
     },
     "transport.waiting-time", "counter 0: SCardTransmit 0x8010000A (timeout)"},
};

class TransportFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TransportFaults, FailTheirCheckWithAReason)
{
    CFaultyCard card({}, GetParam().fault);
    const auto checks = RunChecks(card);
    // The other checks must still pass, which shows that a fault neither spreads to its neighbours
    // nor leaves the card in a bad state for the checks that follow.
    for (const auto& [id, check] : checks) {
        if (id == GetParam().failedCheck) {
            EXPECT_EQ(check.status, CheckStatus::Failed) << id;
            EXPECT_NE(check.reason.find(GetParam().reason), std::string::npos) << check.reason;
        } else {
            EXPECT_EQ(check.status, CheckStatus::Passed) << id << ": " << check.reason;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TransportFaults, ::testing::ValuesIn(kFaults), RowName());

// The same refusal is judged in two ways. Without a required length it is a missing capability;
// with requireExtended set it becomes a failure.
TEST(TransportChecks, ExtendedLengthsRefusedAreNotSupportedUnlessRequired)
{
    PcscTestConfig shortOnly;
    shortOnly.shortOnly = true;
    {
        CFaultyCard card(shortOnly);
        const auto checks = RunChecks(card);
        for (const char* id : {"transport.case2-extended", "transport.case3-extended"}) {
            EXPECT_EQ(checks.at(id).status, CheckStatus::NotSupported) << id;
            EXPECT_EQ(checks.at(id).reason, "the first extended length (1) was refused: SW 6700");
        }
        // The refusal must not touch the checks that use short lengths only.
        EXPECT_EQ(checks.at("transport.case2").status, CheckStatus::Passed);
        EXPECT_EQ(checks.at("transport.waiting-time").status, CheckStatus::Passed);
    }
    TransportOptions required = Quick();
    required.requireExtended = 4096;
    CFaultyCard card(shortOnly);
    const auto checks = RunChecks(card, required);
    EXPECT_EQ(checks.at("transport.case2-extended").status, CheckStatus::Failed);
    EXPECT_EQ(checks.at("transport.case3-extended").status, CheckStatus::Failed);
}

TEST(TransportChecks, AReaderThatTakesExtendedLengthsUpToALimitPassesWithTheLimitFound)
{
    // A reader whose frames hold 5,000 bytes: longer ones it refuses, and
    // drops the card with them (as vpcd does), so the applet is selected again.
    CFaultyCard card({}, [](const ByteString& c, CardExchange* e) {
        // The limit counts whole frames. An answer carries two status bytes, so 4998 data bytes
        // fit; an extended case-3 command has 4 header and 3 length bytes, so 4993 fit. The return
        // code is not a removal, so Reconnect still works afterwards.
        if (c.size() > 5000 || e->answer.size() > 5000) {
            e->rc = SCARD_E_NOT_TRANSACTED;
            e->answer.clear();
        }
    });
    const auto checks = RunChecks(card);
    EXPECT_EQ(checks.at("transport.case2-extended").status, CheckStatus::Passed);
    // The limit lies between two steps, 4096 and 8192, and still has to be found to the byte.
    EXPECT_EQ(checks.at("transport.case2-extended").detail,
              "up to 4998 bytes; 4999 refused (SCardTransmit 0x80100016 (not transacted))");
    EXPECT_EQ(checks.at("transport.case3-extended").detail,
              "up to 4993 bytes; 4994 refused (SCardTransmit 0x80100016 (not transacted))");
    // With 8192 bytes required, the same reader limit of 4998 turns the pass into a failure, and
    // the reason names both numbers.
    TransportOptions required = Quick();
    required.requireExtended = 8192;
    CFaultyCard strict({}, [](const ByteString& c, CardExchange* e) {
        if (c.size() > 5000 || e->answer.size() > 5000)
            *e = {SCARD_E_NOT_TRANSACTED, {}, 0};
    });
    const auto requiredChecks = RunChecks(strict, required);
    EXPECT_EQ(requiredChecks.at("transport.case2-extended").status, CheckStatus::Failed);
    EXPECT_NE(requiredChecks.at("transport.case2-extended").reason.find("up to 8192 required, the reader took up to 4998"),
              std::string::npos);
}

TEST(TransportChecks, ACardWithoutTheAppletSkipsEveryCheckWithTheReason)
{
    CFaultyCard card({}, [](const ByteString& c, CardExchange* e) {
        // Every SELECT is answered 6A 82 (not found), so the older applet is not found either and
        // no check has anything to talk to.
        if (Is(c, 0xA4))
            e->answer = {0x6A, 0x82};
    });
    for (const auto& [id, check] : RunChecks(card)) {
        EXPECT_EQ(check.status, CheckStatus::Skipped) << id;
        EXPECT_NE(check.reason.find("no PC/SC test applet on the card"), std::string::npos) << check.reason;
    }
}

TEST(TransportChecks, ACardPulledMidwayFailsItsCheckAndLeavesTheRestNotRun)
{
    CFaultyCard card({}, [](const ByteString& c, CardExchange* e) {
        // The removal comes in the middle of case 3, at Lc 100, and the card stays away from then
        // on.
        if (Is(c, 0x30) && c[4] == 100)
            *e = {SCARD_W_REMOVED_CARD, {}, 0};
    });
    const auto checks = RunChecks(card);
    EXPECT_EQ(checks.at("transport.case2").status, CheckStatus::Passed);
    EXPECT_EQ(checks.at("transport.case3").status, CheckStatus::Failed);
    EXPECT_NE(checks.at("transport.case3").reason.find("length 100: SCardTransmit 0x80100069 (card removed)"),
              std::string::npos);
    // Checks after the removal are not failures of their own: they are NotRun, and their reason
    // names the check during which the card left.
    for (const char* id : {"transport.case4", "transport.case2-extended", "transport.waiting-time"}) {
        EXPECT_EQ(checks.at(id).status, CheckStatus::NotRun) << id;
        EXPECT_NE(checks.at(id).reason.find("the card left the reader during Case 3"), std::string::npos);
    }
}

// The stop flag is set before the run begins. The applet is still selected, and the checks end
// before case 1.
TEST(TransportChecks, AnInterruptEndsTheChecksAsNotRun)
{
    CFaultyCard card;
    const auto checks = RunChecks(card, Quick(), 1);
    EXPECT_EQ(checks.at("transport.select").status, CheckStatus::Passed);
    EXPECT_EQ(checks.at("transport.case1").status, CheckStatus::NotRun);
    EXPECT_EQ(checks.at("transport.case1").reason, "the run was interrupted");
}

TEST(TransportChecks, ExtendedLengthsCoverTheBoundariesAndTheSteps)
{
    const std::vector<std::size_t> lengths = ExtendedLengths(8192, 65535);
    // With a step of 8192, 32768 and 57344 are multiples (4 and 7 times). 65535 is not, as 8 times
    // 8192 is 65536, so the maximum has to be added by itself. 255 and 256 are the largest short
    // Lc and Le.
    for (const std::size_t expected : {1u, 255u, 256u, 257u, 261u, 262u, 512u, 32768u, 57344u, 65535u})
        EXPECT_NE(std::find(lengths.begin(), lengths.end(), expected), lengths.end()) << expected;
    EXPECT_TRUE(std::is_sorted(lengths.begin(), lengths.end()));
    // The maximum closes the list for an uneven step too: 9000 lies 808 past 8192, the last
    // multiple of 4096.
    EXPECT_EQ(ExtendedLengths(4096, 9000).back(), 9000u);
}

} // namespace
