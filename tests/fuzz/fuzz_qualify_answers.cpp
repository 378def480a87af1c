// Fuzzes the transport checks of a qualification run with the card's
// answers: the checks send the PC/SC test card's commands in their order,
// and each answer is the next record of the input, a 2-byte big-endian
// header and its bytes:
//   0LLLLLLL LLLLLLLL   an answer of L bytes
//   10LLLLLL LLLLLLLL   the reader refuses (SCardTransmit 0x80100016); L bytes skipped
//   11NNNNNN NNNNNNNN   the next N commands get the virtual test card's right answers
// (so a short input reaches the extended lengths past the 1,536 exchanges
// of the short ones). When the records run out the card is gone. The first
// byte chooses the longest extended length (257 to 1,273) and whether
// extended lengths are required.
#include "qualify/TransportChecks.h"

#include "sim/PcscTestCard.h"

#include <cstddef>
#include <cstdint>

namespace {

class CRecordedCard final : public CCardLink {
public:
    CRecordedCard(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) { m_card.PowerOn(); }

    CardExchange Transmit(const ByteString& command) override
    {
        CardExchange exchange;
        // The virtual card sees every command, so its state follows the run.
        const Bytes right = m_card.Process(Bytes(command.begin(), command.end()));
        if (m_right > 0) {
            --m_right;
            exchange.answer.assign(right.begin(), right.end());
            return exchange;
        }
        if (m_pos + 2 > m_size) {
            exchange.rc = SCARD_W_REMOVED_CARD;
            return exchange;
        }
        const std::size_t header = std::size_t(m_data[m_pos]) << 8 | m_data[m_pos + 1];
        m_pos += 2;
        if ((header & 0xC000) == 0xC000) {
            m_right = header & 0x3FFF;
            return Transmit(command);
        }
        const std::size_t length = std::min(header & (header & 0x8000 ? 0x3FFF : 0x7FFF), m_size - m_pos);
        if (header & 0x8000)
            exchange.rc = SCARD_E_NOT_TRANSACTED;
        else
            exchange.answer.assign(m_data + m_pos, m_data + m_pos + length);
        m_pos += length;
        return exchange;
    }
    bool Reconnect(int) override { return m_right > 0 || m_pos + 2 <= m_size; }

private:
    CPcscTestCard m_card{PcscTestConfig{}};
    std::size_t m_right = 0;
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    TransportOptions options;
    options.extendedMax = 257 + (data[0] & 0x7F) * 8;
    options.extendedStep = 256;
    options.requireExtended = data[0] & 0x80 ? 300 : 0;
    options.waitingCounters = {0, 255};
    CRecordedCard card(data + 1, size - 1);
    std::atomic<int> interrupts{0};
    CTransportChecks checks(card, options, interrupts);
    QualifyResult result;
    checks.Run(&result);
    // Every check gets a verdict, and every verdict but a pass a reason.
    if (result.checks.size() != 8)
        __builtin_trap();
    for (const CheckResult& check : result.checks) {
        if (check.status != CheckStatus::Passed && check.reason.empty())
            __builtin_trap();
    }
    return 0;
}
