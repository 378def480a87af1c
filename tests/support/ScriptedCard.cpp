/*
 * Logs each command, passes it to the card function and copies the answer into the caller's
 * buffer; ReplyQueue builds such a function from a fixed list.
 */
#include "tests/support/ScriptedCard.h"

#include <cstring>
#include <memory>

long CScriptedCard::Transmit(const unsigned char* command, unsigned long commandLength,
                             unsigned char* response, unsigned long* responseLength)
{
    m_commands.emplace_back(command, command + commandLength);
    CardReply reply = m_card(m_commands.back());
    if (reply.rv != SCARD_S_SUCCESS)
        return reply.rv;
    // *responseLength is the buffer's capacity on entry and becomes the reply's size only on
    // success.
    if (reply.data.size() > *responseLength)
        return SCARD_E_INSUFFICIENT_BUFFER;
    if (!reply.data.empty())
        std::memcpy(response, reply.data.data(), reply.data.size());
    *responseLength = reply.data.size();
    return SCARD_S_SUCCESS;
}

CardFunction ReplyQueue(std::vector<CardReply> replies)
{
    auto queue = std::make_shared<std::vector<CardReply>>(std::move(replies));
    // Shared because std::function copies its callable: all copies advance one position.
    auto next = std::make_shared<std::size_t>(0);
    return [queue, next](const Bytes&) {
        if (*next >= queue->size())
            return CardReply{static_cast<long>(SCARD_E_NO_SMARTCARD), {}};
        return (*queue)[(*next)++];
    };
}
